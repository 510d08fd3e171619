#pragma once
// A sample of DNA sequences.
#include <memory>
#include <string>
#include <vector>

#include "engine/within/popgenetics.h"

class PopulDNA : public PopGenetics {
public:
  PopulDNA();
  explicit PopulDNA(const Population& source);
  PopulDNA(const PopulDNA& other);
  PopulDNA& operator=(const Population& source);
  PopulDNA& operator=(const PopulDNA& other);
  ~PopulDNA() override;

  void test_methods(settings& s) override;
  int check_data() override;
  int compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) override;
  int evaluate_polymorphism(const settings& s) override;
  virtual int build_arbitrary_haplotype();

  void initialize_DNA();
  int compare_DNA_sequences();
  // Nucleotide composition of the sample, computed once.
  bool comp_nucl_freq();
  int compute_pairwise_nucl_freq(const std::string& s1, const std::string& s2);
  int compute_molecular_diversity(settings& s);
  // Block 0x2 of the driver, and the distance-method line of block 0x4.
  void molecular_diversity_block(DriverSteps& st);
  void mismatch_method_line(std::ostream& out) const;
  // The three weights from the run settings.
  void take_weights(const settings& s);

  float nucleotide_diversity = 0.0f;
  float nucleotide_diversity_sd = 0.0f;
  float mean_pairwise_differences = 0.0f;
  float mean_pairwise_differences_sd = 0.0f;
  float deletion_weight = 1.0f;
  float transition_weight = 1.0f;
  float transversion_weight = 1.0f;
  int n_transitions = 0;
  int n_transversions = 0;
  int n_substitutions = 0;
  int n_indels = 0;
  int n_transition_sites = 0;
  int n_transversion_sites = 0;
  int n_substitution_sites = 0;
  int n_indel_sites = 0;
  int n_observed_sites = 0;
  std::string ambiguity_codes;
  std::vector<char> transition_flags;    // empty: none
  std::vector<char> transversion_flags;  // empty: none
  std::vector<char> indel_flags;         // empty: none
  std::vector<char> ambiguous_flags;     // empty: none
  float pair_table[4][4] = {};
  float base_frequencies[4] = {};  // C, T, A, G
  int pair_transitions = 0;
  int pair_transversions = 0;
  int pair_sites = 0;
  int pair_differences = 0;
  float pair_distance = 0.0f;
  float pair_variance = 0.0f;
  float gc_content = 0.0f;
  float gamma_a = 0.0f;
  int distance_method = 0;

private:
  BaseComposition composition() const;
  void keep_composition(const BaseComposition& bc);
  void keep_pair_result(const DnaPairResult& r);
};
