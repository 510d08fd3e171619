#pragma once
// F_CT of a grouping of the populations, from the per-population sums of squares that the
// first engine run leaves: in full, and incrementally for a move of one population.
#include <vector>

#include "engine/core/distmat.h"

class TFrontier;
class TPopulation;

class TAmovaFCT {
public:
  static constexpr int max_groups = 100;

  TAmovaFCT();

  void reset_sums();
  // Reads "SSDP_matrix.txt" (labels on the first line) into a matrix of P and deletes the
  // file. Returns 1 when the whole matrix was read, else 0 (the matrix keeps what was read).
  int read_ssdp_matrix(const char* file_name = "SSDP_matrix.txt");
  // The population-pair matrix; set_ssdp sizes it to P without reading anything.
  DistMat& ssdp() { return ssdp_; }
  void set_ssdp_size(int P) { ssdp_.set_size(P); }

  void set_sizes(int K, int P) {
    K_ = K;
    P_ = P;
  }
  // The member table of the full computation: the members of each group in population order.
  // n_g and c_g are taken from it.
  void set_group_members(std::vector<std::vector<TPopulation*>> members);
  void free_member_table() { members_.clear(); }

  double compute_fct(int K, int P, int N);
  // With integral SSDP entries (pairwise differences, squared size differences) every sum of the
  // incremental computation is exact, so it may be taken from per-group tables kept up to date by
  // the commits instead of walking the members of the two groups; the result is the same to the
  // last bit. Off: always walk (the tables are set up by compute_fct).
  void use_group_tables(bool on) { tables_allowed_ = on; }
  bool group_tables_in_use() const { return tables_; }
  double update_fct_for_move(const TFrontier& search);
  void commit_fct_move(const TFrontier& search);

  double fct() const { return fct_; }
  double fst() const { return fst_; }
  double fsc() const { return fsc_; }
  double sigma_a() const { return sigma_a_; }
  double sigma_b() const { return sigma_b_; }
  double sigma_c() const { return sigma_c_; }
  double ssd_among_groups() const { return ssd_ag_; }
  double ssd_among_populations() const { return ssd_ap_; }
  double ssd_within() const { return ssd_wp_; }
  int group_gene_copies(int g) const { return g >= 0 && g < max_groups ? n_g_[g] : 0; }
  int group_population_count(int g) const { return g >= 0 && g < max_groups ? c_g_[g] : 0; }
  int df_among_groups() const { return df_[0]; }
  int df_among_populations() const { return df_[1]; }
  int df_within() const { return df_[2]; }

private:
  // Components and F_CT from the SSDs, the degrees of freedom and the coefficient sums.
  void components(double sum_ng2, double sum_qg);
  float pair(int i, int j) const { return ssdp_(i, j); }
  // The tables of the exact sums, when the entries and their sums allow them.
  void set_up_group_tables();
  // Candidate s_q, s_r and the two sums of n_i^2 by walking the two groups' member lists.
  void walk_members(const TFrontier& search, double& sq, double& sr, double& ni2_q, double& ni2_r) const;

  double ssd_ag_ = 0, ssd_ap_ = 0, ssd_wp_ = 0;
  double sigma_c_ = 0, sigma_b_ = 0, sigma_a_ = 0, sigma_total_ = 0;
  int df_[3] = {0, 0, 0};
  double sum_ni2_ = 0;
  double s_g_[max_groups];
  double ng2_[max_groups];
  double q_g_[max_groups];
  double sum_sg_ = 0, sum_ng2_ = 0, sum_qg_ = 0;
  double cand_s_[max_groups];
  double cand_sum_ng2_ = 0, cand_sum_qg_ = 0;
  double cand_ng2_[max_groups];
  double cand_q_[max_groups];
  double cand_ssd_ap_ = 0;
  int cand_n_source_ = 0, cand_n_target_ = 0, count_source_ = 0, count_target_ = 0;
  int K_ = 0, P_ = 0, N_ = 0;
  double fst_ = 0, fct_ = 0, fsc_ = 0;
  int n_g_[max_groups];
  int c_g_[max_groups];
  std::vector<std::vector<TPopulation*>> members_;
  double W_g_[max_groups];
  double cand_W_[max_groups];
  double T_ = 0;
  DistMat ssdp_;
  bool tables_allowed_ = true;
  bool tables_ = false;
  bool squares_ = false;  // square_, group_sq_ and committed_group_ follow the committed groups
  std::vector<float> square_;           // SSDP as P x P
  std::vector<double> group_pairs_;     // K x P: sum of SSDP(i, k) over the members k of group g
  std::vector<long long> group_sq_;     // per group the sum of n_i^2 over its members
  std::vector<int> committed_group_;    // per population number its group in the tables
};
