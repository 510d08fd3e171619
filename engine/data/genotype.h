#pragma once
// Observed multi-locus genotypes of unknown phase (TPhenotype) and their phase resolutions
// (TGenotype), pairs of entries of a population's haplotype data base.
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/data/pop_haplo_db.h"

class TAllele;
class TAlleleDB;

class TGenotype {
public:
  TGenotype() = default;
  TGenotype(TPopHaplotype* a, TPopHaplotype* b) : h1(a), h2(b) {}

  TPopHaplotype* h1 = nullptr;  // side of the first chromosome, not owned
  TPopHaplotype* h2 = nullptr;  // not owned
  float prob = 0.0f;
  float rel_prob = 0.0f;
};

std::ostream& operator<<(std::ostream& os, const TGenotype& g);

class TPhenotype {
public:
  // More combinations than this are refused (ERROR 114): 2^20 combinations are the phases of
  // 21 heterozygous loci, some two million haplotypes of one individual, half a gigabyte
  // and a million products per EM iteration for this phenotype alone.
  static constexpr std::uint64_t max_phase_combinations = std::uint64_t{1} << 20;

  TPhenotype() = default;
  TPhenotype(TPopHaplotype* c1, TPopHaplotype* c2, const int& number);
  TPhenotype(const TPhenotype& other) { *this = other; }
  TPhenotype& operator=(const TPhenotype& other);
  ~TPhenotype();

  void delete_pheno();
  int operator==(const TPhenotype& other) const;
  int count_hetero_loci();
  static void binary_inc(int* bits, const int& n);
  void set_pseudo_hapl(TPopHaplotype h, const int& i);

  // Every phase resolution of the phenotype, as genotypes over entries of db (which receives
  // the haplotypes they need). With recessive set, a homozygous locus whose allele is not
  // allele 0 of its locus may hide the recessive allele on either chromosome.
  void build_genotypes(TPopHaploDB& db, TAlleleDB* alleles, const unsigned char& recessive);
  // The same, with db's entries looked up through index (see TPopHaploDB::insert).
  void build_genotypes(TPopHaploDB& db, TAlleleDB* alleles, const unsigned char& recessive,
                       THaploIndex& index);
  // Number of combinations build_genotypes runs through, saturated at UINT64_MAX; also gives
  // the number of loci, heterozygous loci and hidden loci it found.
  std::uint64_t phase_combinations(TAlleleDB* alleles, const unsigned char& recessive) const;

  TPhenotype& copy_restricted_pheno(const int* selection, const TPhenotype& from);

  // EM steps.
  void update_gen_prob();
  void update_hapl_freq_in_genotypes();
  double link_equil_pheno_prob() const;
  void build_resam_pheno(const int& n, int number, const float* c1, int m1, const float* c2,
                         int m2, TPopHaploDB& db1, TPopHaploDB& db2, long& seed,
                         TAlleleDB* alleles, TAllele* rec1, TAllele* rec2);

  int kill_gen_list();
  int read_data(std::istream& in, DataTypeCode type, char separator);

  int nb_loci() const { return chrom1 ? chrom1->nb_loci() : 0; }

  // The text of chromosome i as read: raw[i], or the equal text that took its place.
  const std::string& text(int i) const { return shared_text[i] != nullptr ? *shared_text[i] : raw[i]; }
  // When *t equals the text of chromosome i, raw[i] is released and *t read in its place; t
  // (the data of a haplotype definition) must outlive the phenotype and keep its text.
  void share_text(int i, const std::string* t);

  std::string id;
  float count = 0.0f;
  float rel_freq = 0.0f;
  double prob = 0.0;
  int n_genotypes = 0;
  std::unique_ptr<TPopHaplotype> chrom1;
  std::unique_ptr<TPopHaplotype> chrom2;
  std::string raw[2];
  const std::string* shared_text[2] = {nullptr, nullptr};  // not owned; set: raw[i] is empty
  std::vector<TGenotype> genotypes;
  char merged = 0;
  int n_hetero = 0;
};

// The genotypic entry of the [[Samples]] section (two lines).
std::ostream& operator<<(std::ostream& os, const TPhenotype& p);

// Per-element steps of the EM.
void phen_prob(TGenotype& g, void* P);
void update_rel_freq(TGenotype& g, void* P);
void update_hapl_freq(TGenotype& g, void* r);
