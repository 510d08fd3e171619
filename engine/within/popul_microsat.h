#pragma once
// A sample of microsatellite data: one allele size per locus.
#include "engine/within/popgenetics.h"

class PopulMicrosat : public PopGenetics {
public:
  PopulMicrosat();
  explicit PopulMicrosat(const Population& source);
  PopulMicrosat(const PopulMicrosat& other);
  PopulMicrosat& operator=(const Population& source);
  PopulMicrosat& operator=(const PopulMicrosat& other);
  ~PopulMicrosat() override;

  void test_methods(settings& s) override;
  int check_data() override;
  int compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) override;
  int evaluate_polymorphism(const settings& s) override;
  int compute_molecular_diversity(settings& s);
  // Block 0x2 of the driver.
  void molecular_diversity_block(DriverSteps& st);
  // The printed name of the distance mode.
  const char* distance_label() const;

  float mean_pairwise_differences = 0.0f;
  float mean_pairwise_differences_sd = 0.0f;
  float gene_diversity = 0.0f;
  float gene_diversity_sd = 0.0f;
  int distance_mode = 2;

private:
  void initialize_own();
};
