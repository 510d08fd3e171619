#pragma once
// A population's phenotype data base: its observed genotypes of unknown phase and the steps of
// the EM estimation of haplotype frequencies that work on them.
#include <memory>
#include <ostream>
#include <vector>

#include "engine/data/genotype.h"
#include "engine/data/pop_haplo_db.h"

class TAlleleDB;

// The log-likelihood of a sample holding a phenotype of probability 0.
constexpr double kZeroLikelihood = -3.4028235e38;

class TPhenDB {
public:
  TPhenDB() = default;
  // n random individuals, each of two haplotypes drawn by their frequencies in db from the
  // running stream (the caller seeds once per analysis).
  TPhenDB(const int& n, const TPopHaploDB& db);
  TPhenDB(const TPhenDB& other) { *this = other; }
  TPhenDB& operator=(const TPhenDB& other);

  void destroy() { phenotypes.clear(); }
  int size() const { return static_cast<int>(phenotypes.size()); }
  TPhenotype& operator[](int i) { return *phenotypes[static_cast<std::size_t>(i)]; }
  const TPhenotype& operator[](int i) const { return *phenotypes[static_cast<std::size_t>(i)]; }
  TPhenotype* append(const TPhenotype& p);
  // Deletes phenotype i; the later ones move up.
  void remove(int i);

  int build_all_genotypes(TPopHaploDB& db, TAlleleDB* alleles, const unsigned char& recessive);
  void update_genotypes();
  void update_hapl_freq(TPopHaploDB& db);
  double calc_ln_likelihood();
  void convert_freq_to_real();
  double link_equil_ln_likelihood() const;
  void check_pheno_redundancy();
  int nb_individuals() const;
  TPhenDB& create_temp_PhenDB(const int* selection, const TPhenDB& from);
  void explode_base();
  void permute_alleles(const int* selection, long& seed);
  int get_num_of_deg_freed() const;
  void resample(const int& n, TPopHaploDB& db1, TPopHaploDB& db2, long& seed, TAlleleDB* alleles);
  void resample(const int& n, TPopHaploDB& db, long& seed, TAlleleDB* alleles);
  double hw_chi_stat(TAlleleDB* alleles, int locus, char missing, int& df) const;
  double calc_ln_multinom() const;

  std::vector<std::unique_ptr<TPhenotype>> phenotypes;  // owned, stable addresses
  float lnL = 0.0f;
};

std::ostream& operator<<(std::ostream& os, const TPhenDB& db);

// Per-phenotype steps.
void calc_phen_ln_lhood(TPhenotype& p, void* L);
void update_genot_proba(TPhenotype& p, void*);
void set_phen_rel_freq(TPhenotype& p, void* T);
void update_hapl_freq_in_genot(TPhenotype& p, void*);
