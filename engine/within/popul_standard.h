/*
 * Specialises the general within-population statistics for data whose distances come from
 * comparing allele lists. The overrides supply the data check, polymorphism and distance steps,
 * and the diversity step stores its results in the object.
 */
#pragma once
// A sample of standard allelic data or of haplotype frequencies.
#include "engine/within/popgenetics.h"

class PopulStandard : public PopGenetics {
public:
  PopulStandard();
  explicit PopulStandard(const Population& source);
  PopulStandard(const PopulStandard& other);
  PopulStandard& operator=(const Population& source);
  PopulStandard& operator=(const PopulStandard& other);
  ~PopulStandard() override;

  void test_methods(settings& s) override;
  int check_data() override;
  int compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) override;
  int evaluate_polymorphism(const settings& s) override;
  int compute_molecular_diversity(settings& s);
  // Block 0x2 of the driver.
  void molecular_diversity_block(DriverSteps& st);

  // Results of compute_molecular_diversity; they are 0 until it has worked through a matrix.
  float gene_diversity = 0.0f;
  float gene_diversity_sd = 0.0f;
  float mean_pairwise_differences = 0.0f;
  float mean_pairwise_differences_sd = 0.0f;
};
