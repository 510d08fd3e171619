/*
 * Computes F_CT for a grouping of populations, in full from the SSDP matrix or incrementally when
 * one population changes group. The full path sorts the populations into groups, passes them to
 * the calculator and leaves sums per group. A candidate move is worked out from those committed
 * sums into the cand_ fields, and a commit copies these over the committed ones. A commit must
 * therefore follow the update for the same move, with no other update between them. Where the
 * matrix and the sizes allow, tables per group replace the walks over members.
 */
#include "gui/amova_fct.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/between/amova_components.h"
#include "gui/frontier.h"
#include "platform/input_text.h"

TAmovaFCT::TAmovaFCT() { reset_sums(); }

// Also clears the gene copies per group, by which compute_fct divides, so it has to run before
// set_group_members and not between that call and compute_fct.
void TAmovaFCT::reset_sums() {
  for (int g = 0; g < max_groups; ++g) {
    s_g_[g] = ng2_[g] = q_g_[g] = cand_s_[g] = cand_ng2_[g] = cand_q_[g] = W_g_[g] = cand_W_[g] = 0.0;
    n_g_[g] = c_g_[g] = 0;
  }
  cand_n_source_ = cand_n_target_ = count_source_ = count_target_ = 0;
}

int TAmovaFCT::read_ssdp_matrix(const char* file_name) {
  // The size comes from P_, so set_sizes must have been called before.
  ssdp_.set_size(P_);
  ssdp_.set_label_position(0);
  platform::InputText in;
  int ok = 0;
  if (in.open(file_name)) {
    ok = ssdp_.read_MatrixData(in);
    in.close();
  }
  // The file goes whether or not the reading succeeded, so a second call needs it written anew.
  std::remove(file_name);
  return ok;
}

void TAmovaFCT::set_group_members(std::vector<std::vector<TPopulation*>> members) {
  members_ = std::move(members);
  const int K = static_cast<int>(members_.size());
  // Groups from max_groups on stay in members_ but get no counts; compute_fct turns such a K away
  // before using them.
  for (int g = 0; g < K && g < max_groups; ++g) {
    c_g_[g] = static_cast<int>(members_[static_cast<std::size_t>(g)].size());
    int n = 0;
    for (const TPopulation* p : members_[static_cast<std::size_t>(g)]) n += p->gene_copies();
    n_g_[g] = n;
  }
}

// Reads the three SSDs and the degrees of freedom from the fields, so they must be in place before
// the call. It overwrites the sigmas and fct_, for a candidate as well as for the full
// computation.
void TAmovaFCT::components(double sum_ng2, double sum_qg) {
  const GroupCoefficients n = group_coefficients(N_, sum_qg, sum_ni2_, sum_ng2, K_ - 1, P_ - K_);
  const GroupComponents v = group_components(ssd_ag_, ssd_ap_, ssd_wp_, df_[0], df_[1], df_[2], n);
  sigma_c_ = v.c;
  sigma_b_ = v.b;
  sigma_a_ = v.a;
  sigma_total_ = v.total;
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
  // Adds the diagonal and each unordered pair once, the same convention as the sums per group
  // below, so that the two can be subtracted.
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
  // With T_ = 100, N = 20, sum_W = 3.5 and ssd_wp_ = 2, the among-group part is 5 - 3.5 = 1.5 and
  // the among-population part 3.5 - 2 = 1.5.
  ssd_ag_ = T_ / N - sum_W;
  ssd_ap_ = sum_W - ssd_wp_;
  components(sum_ng2_, sum_qg_);
  fst_ = std::fabs(sigma_total_) > 0 ? (sigma_a_ + sigma_b_) / sigma_total_ : 0.0;
  fsc_ = std::fabs(sigma_b_ + sigma_c_) > 0 ? sigma_b_ / (sigma_b_ + sigma_c_) : 0.0;
  set_up_group_tables();
  return fct_;
}

void TAmovaFCT::set_up_group_tables() {
  // Both flags drop first, so every early return leaves the walking path in force. squares_ is
  // raised first and needs no integral entries; tables_ comes on top of it.
  tables_ = false;
  squares_ = false;
  const int P = P_;
  const int K = K_;
  // The square copy of the matrix costs 4 P^2 bytes: up to 16 MB.
  if (!tables_allowed_ || ssdp_.constant_mode || ssdp_.dim < P || P <= 0 || P > 2048) return;
  // Sums of integers below 2^53 are exact in any order; 2^50 leaves room for the sums of sums.
  const double limit = 1125899906842624.0;
  long long squares = 0;
  for (int g = 0; g < K; ++g)
    for (const TPopulation* p : members_[static_cast<std::size_t>(g)]) {
      const long long n = p->gene_copies();
      // The bound is 2^24, so one square is at most 2^48 and 2048 of them at most 2^59, within
      // long long.
      if (p->number() < 0 || p->number() >= P || n < 0 || n > 16777216) return;
      squares += n * n;
    }
  if (!(static_cast<double>(squares) < limit)) return;

  const std::size_t PP = static_cast<std::size_t>(P);
  square_.resize(PP * PP);
  bool integral = true;
  double total = 0.0;
  for (int i = 0; i < P; ++i) {
    const float* row = ssdp_.row(i);
    for (int j = 0; j <= i; ++j) {
      square_[i * PP + static_cast<std::size_t>(j)] = square_[j * PP + static_cast<std::size_t>(i)] = row[j];
      if (row[j] != std::trunc(row[j])) integral = false;
      // Absolute values, so that the total also bounds every partial sum when entries have mixed
      // signs.
      total += std::fabs(static_cast<double>(row[j]));
    }
  }
  group_sq_.assign(static_cast<std::size_t>(K), 0);
  committed_group_.assign(PP, -1);
  for (int g = 0; g < K; ++g)
    for (const TPopulation* p : members_[static_cast<std::size_t>(g)]) {
      group_sq_[static_cast<std::size_t>(g)] += static_cast<long long>(p->gene_copies()) * p->gene_copies();
      committed_group_[static_cast<std::size_t>(p->number())] = g;
    }
  // The squares of the gene copies are exact integers in any order: the walks take them from
  // the group sums and read their mover's row from the square copy (same values, same order).
  squares_ = true;
  // Only the lower triangle was added up, hence the factor 2 for the full square. An infinite
  // entry passes the test with trunc but is stopped here.
  if (!integral || !(2.0 * total < limit)) return;

  group_pairs_.assign(static_cast<std::size_t>(K) * PP, 0.0);
  for (int g = 0; g < K; ++g) {
    double* G = group_pairs_.data() + static_cast<std::size_t>(g) * PP;
    for (const TPopulation* p : members_[static_cast<std::size_t>(g)]) {
      const float* row = square_.data() + static_cast<std::size_t>(p->number()) * PP;
      for (std::size_t i = 0; i < PP; ++i) G[i] += row[i];
    }
  }
  tables_ = true;
}

void TAmovaFCT::walk_members(const TFrontier& search, double& sq, double& sr, double& ni2_q, double& ni2_r) const {
  const TPopulation* mover = search.mover();
  const TGroup* source = search.source_group();
  const TGroup* target = search.target_group();
  const int q = source->group_index();
  const int r = target->group_index();
  const int m = mover->number();
  const float mm = pair(m, m);
  // SSDP(m, k) for the members k: row m up to column m, then column m of the later rows.
  const bool rows = !ssdp_.constant_mode && m >= 0 && m < ssdp_.dim;
  const float* row_m = rows ? ssdp_.row(m) : nullptr;
  auto to_mover = [&](int k) {
    // The cast turns a negative k into a large number, so one comparison catches both ends of the
    // range.
    if (!rows || static_cast<unsigned>(k) >= static_cast<unsigned>(ssdp_.dim)) return pair(m, k);
    return k <= m ? row_m[k] : ssdp_.row(k)[m];
  };
  sq = s_g_[q];
  ni2_q = 0.0;
  for (int k = 0; k < count_source_; ++k) {
    const TPopulation* p = source->at(k);
    const double n = p->gene_copies();
    // These sums take the lists as they stand. To agree with the table branch of
    // update_fct_for_move, the source list must already lack the mover and the target list must
    // already hold it. The pair sums skip the mover and work either way.
    ni2_q += n * n;
    if (p != mover) sq -= to_mover(p->number());
  }
  sq -= mm;
  sr = s_g_[r];
  ni2_r = 0.0;
  for (int k = 0; k < count_target_; ++k) {
    const TPopulation* p = target->at(k);
    const double n = p->gene_copies();
    ni2_r += n * n;
    if (p != mover) sr += to_mover(p->number());
  }
  sr += mm;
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
  double sq, sr, ni2_q, ni2_r;
  if (tables_ && m >= 0 && m < P_ && committed_group_[static_cast<std::size_t>(m)] == q && q < K_ && r < K_) {
    // The walks below, summed exactly: the committed members of q (m among them) and of r.
    const std::size_t PP = static_cast<std::size_t>(P_);
    // The mover is a committed member of q, so the table entry of q includes its diagonal term;
    // that of r does not, hence the added mm. If m has pairs summing to 10 in q and mm = 2, the
    // entry is 12 and s_q falls from 30 to 18.
    sq = s_g_[q] - group_pairs_[static_cast<std::size_t>(q) * PP + static_cast<std::size_t>(m)];
    sr = s_g_[r] + group_pairs_[static_cast<std::size_t>(r) * PP + static_cast<std::size_t>(m)] + mm;
    const long long nm2 = static_cast<long long>(nm) * nm;
    ni2_q = static_cast<double>(group_sq_[static_cast<std::size_t>(q)] - nm2);
    ni2_r = static_cast<double>(group_sq_[static_cast<std::size_t>(r)] + nm2);
  } else if (squares_ && m >= 0 && m < P_ && committed_group_[static_cast<std::size_t>(m)] == q && q < K_ &&
             r < K_) {
    // The walk of walk_members, the mover's row read from the square copy.
    const float* __restrict row = square_.data() + static_cast<std::size_t>(m) * static_cast<std::size_t>(P_);
    // Subtracts one entry at a time in list order, as the walk does: with fractional entries
    // another order could round differently.
    sq = s_g_[q];
    for (int k = 0; k < count_source_; ++k) {
      const TPopulation* p = source->at(k);
      if (p != mover) sq -= row[p->number()];
    }
    sq -= mm;
    sr = s_g_[r];
    for (int k = 0; k < count_target_; ++k) {
      const TPopulation* p = target->at(k);
      if (p != mover) sr += row[p->number()];
    }
    sr += mm;
    const long long nm2 = static_cast<long long>(nm) * nm;
    ni2_q = static_cast<double>(group_sq_[static_cast<std::size_t>(q)] - nm2);
    ni2_r = static_cast<double>(group_sq_[static_cast<std::size_t>(r)] + nm2);
  } else {
    walk_members(search, sq, sr, ni2_q, ni2_r);
  }
  cand_s_[q] = sq;
  cand_s_[r] = sr;
  cand_W_[q] = sq / cand_n_source_;
  cand_W_[r] = sr / cand_n_target_;
  // ssd_ap_ + ssd_wp_ is the committed sum_W, in which only two terms change: 10 - 3 - 2 + 2.5 +
  // 2.2 = 9.7.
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
  // A move leaves T_ and N_ as they are; only the split between the levels shifts.
  ssd_ag_ = T_ / N_ - sum_W;
  cand_ssd_ap_ = sum_W - ssd_wp_;
  ssd_ap_ = cand_ssd_ap_;
  components(cand_sum_ng2_, cand_sum_qg_);
  // The next candidate rebuilds sum_W from ssd_ap_, so the committed value must return. fct_, the
  // sigmas and ssd_ag_ keep the candidate's values, committed or not.
  ssd_ap_ = committed_ap;
  return fct_;
}

namespace {

// Gq -= row, Gr += row, four entries at a time; each entry gets the same single operation as one
// at a time.
__attribute__((target_clones("avx2", "default"))) void move_row(const float* __restrict row, double* __restrict Gq,
                                                                double* __restrict Gr, std::size_t n) {
  typedef double v4d __attribute__((vector_size(32)));
  typedef float v4f __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4f f;
    v4d a, b;
    // Copied with memcpy because the rows need not be aligned to the vector size.
    std::memcpy(&f, row + i, sizeof f);
    std::memcpy(&a, Gq + i, sizeof a);
    std::memcpy(&b, Gr + i, sizeof b);
    const v4d d = __builtin_convertvector(f, v4d);
    a -= d;
    b += d;
    std::memcpy(Gq + i, &a, sizeof a);
    std::memcpy(Gr + i, &b, sizeof b);
  }
  // Takes the rest when n is no multiple of 4: for n = 10, entries 8 and 9.
  for (; i < n; ++i) {
    Gq[i] -= row[i];
    Gr[i] += row[i];
  }
}

}  // namespace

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
  // From here on the next update starts from this move's sum_W.
  ssd_ap_ = cand_ssd_ap_;
  const TPopulation* mover = search.mover();
  if (!squares_ || !mover) return;
  const int x = mover->number();
  if (x < 0 || x >= P_ || committed_group_[static_cast<std::size_t>(x)] != q || q >= K_ || r >= K_) {
    tables_ = squares_ = false;  // not the move the tables know: walk from now on
    return;
  }
  if (tables_) {
    const std::size_t PP = static_cast<std::size_t>(P_);
    const float* __restrict row = square_.data() + static_cast<std::size_t>(x) * PP;
    double* __restrict Gq = group_pairs_.data() + static_cast<std::size_t>(q) * PP;
    double* __restrict Gr = group_pairs_.data() + static_cast<std::size_t>(r) * PP;
    // The square copy is symmetric, so row x holds SSDP(i, x) for every i: the amount each entry
    // of q loses and each entry of r gains. The two table rows are declared __restrict, so q and r
    // must differ.
    move_row(row, Gq, Gr, PP);
  }
  const long long n2 = static_cast<long long>(mover->gene_copies()) * mover->gene_copies();
  group_sq_[static_cast<std::size_t>(q)] -= n2;
  group_sq_[static_cast<std::size_t>(r)] += n2;
  // The next move of this population must name r as its source, or the tables are dropped.
  committed_group_[static_cast<std::size_t>(x)] = r;
}

double TFrontier::full_fct() {
  calculator_.reset_sums();
  const int K = nb_groups_;
  const int P = populations_->size();
  std::vector<std::vector<TPopulation*>> members(static_cast<std::size_t>(K > 0 ? K : 0));
  int N = 0;
  // Walking by index keeps each group in population order. A population whose group index is
  // outside 0 to K - 1 still counts in N but joins no group.
  for (int i = 0; i < P; ++i) {
    TPopulation* p = populations_->population(i);
    N += p->gene_copies();
    const int g = p->group_index();
    if (g >= 0 && g < K) members[static_cast<std::size_t>(g)].push_back(p);
  }
  calculator_.set_group_members(std::move(members));
  return calculator_.compute_fct(K, P, N);
}
