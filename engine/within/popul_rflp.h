#pragma once
// A sample of RFLP haplotypes: one 0/1 character per restriction site.
#include <string>
#include <vector>

#include "engine/data/rflp_distances.h"
#include "engine/within/popgenetics.h"

class PopulRFLP : public PopGenetics {
public:
  PopulRFLP();
  explicit PopulRFLP(const Population& source);
  PopulRFLP(const PopulRFLP& other);
  PopulRFLP& operator=(const Population& source);
  PopulRFLP& operator=(const PopulRFLP& other);
  ~PopulRFLP() override;

  void test_methods(settings& s) override;
  int check_data() override;
  int compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) override;
  int evaluate_polymorphism(const settings& s) override;
  virtual int build_arbitrary_haplotype();

  void initialize_RFLP();
  int compare_RFLP_haplotypes();
  int compute_molecular_diversity(settings& s);
  // Block 0x2 of the driver, and the distance-method line of block 0x4.
  void molecular_diversity_block(DriverSteps& st);
  void mismatch_method_line(std::ostream& out) const;

  float nucleotide_diversity = 0.0f;
  float nucleotide_diversity_sd = 0.0f;
  float mean_pairwise_differences = 0.0f;
  float mean_pairwise_differences_sd = 0.0f;
  float deletion_weight = 1.0f;
  int n_observed_sites = 0;
  int n_indel_sites = 0;
  int n_substitution_sites = 0;
  std::vector<char> substitution_flags;  // empty: none
  std::vector<char> indel_flags;         // empty: none
  int pair_differences = 0;
  int pair_sites = 0;
  float pair_distance = 0.0f;
  float pair_variance = 0.0f;
  int distance_method = 0;
  // The pair routines; s1 is the later haplotype. False when the sample has no usable site.
  bool diff_no_weight(const std::string& s1, const std::string& s2);
  bool p_diff(const std::string& s1, const std::string& s2);

private:
  RflpPairInput pair_input() const;
  void keep_pair_result(const RflpPairResult& r);
};
