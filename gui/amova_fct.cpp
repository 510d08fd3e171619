#include "gui/amova_fct.h"

#include <cmath>
#include <cstdio>

#include "gui/frontier.h"
#include "platform/input_text.h"

TAmovaFCT::TAmovaFCT() { reset_sums(); }

void TAmovaFCT::reset_sums() {
  for (int g = 0; g < max_groups; ++g) {
    s_g_[g] = ng2_[g] = q_g_[g] = cand_s_[g] = cand_ng2_[g] = cand_q_[g] = W_g_[g] = cand_W_[g] = 0.0;
    n_g_[g] = c_g_[g] = 0;
  }
  cand_n_source_ = cand_n_target_ = count_source_ = count_target_ = 0;
}

int TAmovaFCT::read_ssdp_matrix(const char* file_name) {
  ssdp_.set_size(P_);
  ssdp_.set_label_position(0);
  platform::InputText in;
  int ok = 0;
  if (in.open(file_name)) {
    ok = ssdp_.read_MatrixData(in);
    in.close();
  }
  std::remove(file_name);
  return ok;
}

void TAmovaFCT::set_group_members(std::vector<std::vector<TPopulation*>> members) {
  members_ = std::move(members);
  const int K = static_cast<int>(members_.size());
  for (int g = 0; g < K && g < max_groups; ++g) {
    c_g_[g] = static_cast<int>(members_[static_cast<std::size_t>(g)].size());
    int n = 0;
    for (const TPopulation* p : members_[static_cast<std::size_t>(g)]) n += p->gene_copies();
    n_g_[g] = n;
  }
}

void TAmovaFCT::components(double sum_ng2, double sum_qg) {
  ssd_total_ = ssd_ag_ + ssd_ap_ + ssd_wp_;
  msd_ag_ = ssd_ag_ / df_[0];
  msd_ap_ = ssd_ap_ / df_[1];
  msd_wp_ = ssd_wp_ / df_[2];
  const double N = N_;
  n_ = (N - sum_qg) / (P_ - K_);
  n1_ = (sum_qg - sum_ni2_ / N) / (K_ - 1);
  n2_ = (N - sum_ng2 / N) / (K_ - 1);
  sigma_c_ = msd_wp_;
  sigma_b_ = (msd_ap_ - sigma_c_) / n_;
  sigma_a_ = (msd_ag_ - sigma_c_ - n1_ * sigma_b_) / n2_;
  sigma_total_ = (sigma_a_ + sigma_b_) + sigma_c_;
  fct_ = std::fabs(sigma_total_) > 0 ? sigma_a_ / sigma_total_ : 0.0;
}

double TAmovaFCT::compute_fct(int K, int P, int N) {
  K_ = K;
  P_ = P;
  N_ = N;
  df_[0] = K - 1;
  df_[1] = P - K;
  df_[2] = N - P;
  // The per-group tables hold 100 groups.
  if (K < 1 || K > max_groups || static_cast<int>(members_.size()) < K) {
    fct_ = fst_ = fsc_ = 0.0;
    return fct_;
  }
  T_ = 0.0;
  for (int i = 0; i < P; ++i) {
    T_ += pair(i, i);
    for (int j = i + 1; j < P; ++j) T_ += pair(i, j);
  }
  sum_ni2_ = 0.0;
  ssd_wp_ = 0.0;
  sum_sg_ = sum_ng2_ = sum_qg_ = 0.0;
  double sum_W = 0.0;
  for (int g = 0; g < K; ++g) {
    const std::vector<TPopulation*>& m = members_[static_cast<std::size_t>(g)];
    double group_ni2 = 0.0;
    double s = 0.0;
    for (std::size_t a = 0; a < m.size(); ++a) {
      const int i = m[a]->number();
      const double ni = m[a]->gene_copies();
      group_ni2 += ni * ni;
      s += pair(i, i);
      for (std::size_t b = a + 1; b < m.size(); ++b) s += pair(i, m[b]->number());
      ssd_wp_ += m[a]->ssdwp() / ni;
    }
    sum_ni2_ += group_ni2;
    s_g_[g] = s;
    // In double: the square of a large group's gene copies passes the range of int.
    ng2_[g] = static_cast<double>(n_g_[g]) * n_g_[g];
    q_g_[g] = group_ni2 / n_g_[g];
    W_g_[g] = s / n_g_[g];
    sum_sg_ += s;
    sum_ng2_ += ng2_[g];
    sum_qg_ += q_g_[g];
    sum_W += W_g_[g];
  }
  ssd_ag_ = T_ / N - sum_W;
  ssd_ap_ = sum_W - ssd_wp_;
  components(sum_ng2_, sum_qg_);
  fst_ = std::fabs(sigma_total_) > 0 ? (sigma_a_ + sigma_b_) / sigma_total_ : 0.0;
  fsc_ = std::fabs(sigma_b_ + sigma_c_) > 0 ? sigma_b_ / (sigma_b_ + sigma_c_) : 0.0;
  return fct_;
}

double TAmovaFCT::update_fct_for_move(const TFrontier& search) {
  const TPopulation* mover = search.mover();
  TGroup* source = search.source_group();
  TGroup* target = search.target_group();
  if (!mover || !source || !target) return fct_;
  const int q = source->group_index();
  const int r = target->group_index();
  if (q < 0 || r < 0 || q >= max_groups || r >= max_groups) return fct_;
  const int m = mover->number();
  const int nm = mover->gene_copies();
  cand_n_source_ = n_g_[q] - nm;
  cand_n_target_ = n_g_[r] + nm;
  count_source_ = source->member_count();
  count_target_ = target->member_count();

  const float mm = pair(m, m);
  double sq = s_g_[q], ni2_q = 0.0;
  for (int k = 0; k < count_source_; ++k) {
    const TPopulation* p = source->at(k);
    const double n = p->gene_copies();
    ni2_q += n * n;
    if (p != mover) sq -= pair(m, p->number());
  }
  sq -= mm;
  double sr = s_g_[r], ni2_r = 0.0;
  for (int k = 0; k < count_target_; ++k) {
    const TPopulation* p = target->at(k);
    const double n = p->gene_copies();
    ni2_r += n * n;
    if (p != mover) sr += pair(m, p->number());
  }
  sr += mm;
  cand_s_[q] = sq;
  cand_s_[r] = sr;
  cand_W_[q] = sq / cand_n_source_;
  cand_W_[r] = sr / cand_n_target_;
  const double sum_W = (ssd_ap_ + ssd_wp_) - W_g_[q] - W_g_[r] + cand_W_[q] + cand_W_[r];

  const double nq = cand_n_source_, nr = cand_n_target_;
  cand_ng2_[q] = nq * nq;
  cand_ng2_[r] = nr * nr;
  cand_sum_ng2_ = sum_ng2_ - ng2_[q] - ng2_[r] + cand_ng2_[q] + cand_ng2_[r];
  cand_q_[q] = ni2_q / nq;
  cand_q_[r] = ni2_r / nr;
  cand_sum_qg_ = sum_qg_ - q_g_[q] - q_g_[r] + cand_q_[q] + cand_q_[r];

  // The committed SSD among populations is kept aside while the candidate's is in use.
  const double committed_ap = ssd_ap_;
  ssd_ag_ = T_ / N_ - sum_W;
  cand_ssd_ap_ = sum_W - ssd_wp_;
  ssd_ap_ = cand_ssd_ap_;
  components(cand_sum_ng2_, cand_sum_qg_);
  ssd_ap_ = committed_ap;
  return fct_;
}

void TAmovaFCT::commit_fct_move(const TFrontier& search) {
  const TGroup* source = search.source_group();
  const TGroup* target = search.target_group();
  if (!source || !target) return;
  const int q = source->group_index();
  const int r = target->group_index();
  if (q < 0 || r < 0 || q >= max_groups || r >= max_groups) return;
  n_g_[q] = cand_n_source_;
  n_g_[r] = cand_n_target_;
  s_g_[q] = cand_s_[q];
  s_g_[r] = cand_s_[r];
  W_g_[q] = cand_W_[q];
  W_g_[r] = cand_W_[r];
  ng2_[q] = cand_ng2_[q];
  ng2_[r] = cand_ng2_[r];
  q_g_[q] = cand_q_[q];
  q_g_[r] = cand_q_[r];
  sum_ng2_ = cand_sum_ng2_;
  sum_qg_ = cand_sum_qg_;
  ssd_ap_ = cand_ssd_ap_;
}

double TFrontier::full_fct() {
  calculator_.reset_sums();
  const int K = nb_groups_;
  const int P = populations_->size();
  std::vector<std::vector<TPopulation*>> members(static_cast<std::size_t>(K > 0 ? K : 0));
  int N = 0;
  for (int i = 0; i < P; ++i) {
    TPopulation* p = populations_->population(i);
    N += p->gene_copies();
    const int g = p->group_index();
    if (g >= 0 && g < K) members[static_cast<std::size_t>(g)].push_back(p);
  }
  calculator_.set_group_members(std::move(members));
  return calculator_.compute_fct(K, P, N);
}
