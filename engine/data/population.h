#pragma once
// One sample of a project: the base class of every data-type population.
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/profile.h"
#include "engine/data/phen_db.h"
#include "engine/data/pop_haplo_db.h"

class DefinitionIndex;
class DistMat;
class HaploDef;
class Haplo_DB;
class TAlleleDB;
class settings;

// Element of a population's haplotype lists; the definition belongs to the project's Haplo_DB.
class PHaploDef {
public:
  PHaploDef() = default;
  PHaploDef(HaploDef* h, int n) : hapl(h), count(n) {}

  HaploDef* hapl = nullptr;
  int count = 0;
};

using PHaploList = std::vector<PHaploDef>;

// The progress stream _ZOS_, or a stream that drops everything while it is not set.
std::ostream& progress_stream();

// Per-phenotype steps of Population::build_allele_vectors; arg points at a PseudoHaplArgs.
struct PseudoHaplArgs {
  TAlleleDB* allele_db;
  char separator;
};
void build_pseudo_hapl1(TPhenotype& p, void* arg);
void build_pseudo_hapl0(TPhenotype& p, void* arg);
// The non-empty texts of in between separators, each followed by one separator; their number.
int rm_mult_delim(const std::string& in, std::string& out, char separator);
// Appends (h, its total count) to the PHaploList that list points at.
void test_function6(HaploDef& h, void* list);

// A project's haplotype definitions by data text, the last definition of a text winning as in
// Haplo_DB::find, and the identifiers in use: what the conversions of the samples to one list
// look up, made once for all the samples and kept up to date as they add definitions.
class DefinitionIndex {
public:
  explicit DefinitionIndex(Haplo_DB& list);
  HaploDef* find(std::string_view text) const;
  // Names h "h" and the next number, counted from the list's size, that no definition bears;
  // appends it and indexes it. (Counting on across samples skips what counting again from the
  // list's size would skip: the numbers in between are all in use.)
  HaploDef* add(HaploDef& h);

private:
  Haplo_DB& list_;
  int counter_ = 0;
  std::unordered_set<std::string> ids_;
  std::unordered_map<std::string_view, HaploDef*> by_text_;  // views of the definitions' data
};

class Population {
public:
  Population();
  // The copy keeps this object's own haplotype list as the active one.
  Population(const Population& other);
  Population& operator=(const Population& other);
  virtual ~Population();

  virtual void test_methods(settings& s);
  virtual int clean_bnum();

  void initialize();
  void clean();
  // The recessive allele name becomes allele 0 of every locus, once per allele data base.
  void make_all_blanks(const char& separator);

  int read_gametic_data(std::istream& ifs, Haplo_DB& haplo_list);
  int read_genotypic_data(std::istream& ifs);

  // Conversions between the forms of the sample's data.
  int build_allele_vectors(const char& separator);
  // index: the list's index shared with the other samples' conversions; null for one of its own.
  void phen_to_gam(Haplo_DB* haplo_list, ProfileSettings* p, settings* s, DefinitionIndex* index = nullptr);
  void haplotype_transf(Haplo_DB& haplo_list);
  void update_allele_freq();
  void evaluate_work(settings* s);
  void h_pop_db_to_gam(Haplo_DB* haplo_list, PHaploList* list);
  // Cuts the text at its first "#" and drops trailing blanks and tabs, never the first character.
  static void rm_blanks_at_end(std::string& text);
  std::string get_small_name() const;

  void DeletePermutationVectors();
  // Gene-copy counts per distance-matrix index and the list of indices present (AMOVA, F_ST).
  void CreatePermutationVectors(const int& n);
  void SetUpVectorOfExistingHaplotypes();
  // The count of index h as last set up (0 when absent).
  float perm_count(int h) const;
  // Recounts from sample_size entries of genes, each an index below the vector length.
  void SetUpVectorsAfterPermutation(const int* genes);
  // Sum of the distances over the pairs of gene copies; also sets ssd_wp and ssd_wp_per_gene.
  double& ComputeSSDWP(const DistMat& d);
  double& SSDWP_div_freq(const DistMat& d);
  // ComputeSSDWP of each of the count samples, with the same results.
  static void ComputeSSDWP_all(Population* const* pops, std::size_t count, const DistMat& d);
  // Sum of the distances over the pairs made of one gene copy of each sample.
  double ComputeSSDAP(const Population* other, const DistMat& d) const;
  // Number of loci of the first entry of the haplotype list (0 when it is empty).
  int first_entry_loci() const;
  // The pairs of this sample's and other's haplotypes at distance 0 in d; always 1.
  int print_out_redondant(Population* other, std::ostream* out, const DistMat& d);

  // Hardy-Weinberg exact test (engine/within/hardy_weinberg.cpp). subset is {1, locus}, locus -1
  // for whole haplotypes; a table build writes its dimension into subset[0].
  void make_all_hw(std::ostream& out, const TPhenDB& phen, const long& chain, settings& s);
  int make_hw_table(int* subset);
  // P of one test (NaN when not computed); its standard error goes to PrecisionOnPValueHW.
  float make_hw_test2(const long& chain, settings& s, long& steps, int* subset);
  float make_hw_test3(const long& chain, settings& s, long& steps, int* subset);
  double swap_in_table2(int* subset, long& seed);
  // Likelihood-ratio test of Hardy-Weinberg proportions at the locus of subset {1, locus} on the
  // sample's one-locus phenotypes: P from the chi-square distribution (1 for a monomorphic locus,
  // NaN when not computed), with the statistic and its degrees of freedom.
  float make_hw_test1(const int* subset, float& statistic, int& df);
  void compute_locus_heterozygosity(const int& locus, float& observed, float& expected, int& genotypes);
  void clear_table(int* subset);
  // Appends the sample's block of linked-loci counts (n loci) to the linked-loci file.
  void make_xl_file(const std::string& file, int n, const int* linked);

  // EM estimation of haplotype frequencies (engine/within/em_freq.cpp). The log-likelihood of the
  // best start, left in hapl; NaN when no start gave a likelihood or a stop was requested.
  float calc_ML_hapl_freq(TPhenDB& phen, TPopHaploDB& hapl, settings& s, int& improvements, const int& compact,
                          const int& starts, const int& max_steps);
  // Standard deviations of hapl's frequencies by a parametric bootstrap of phen's size.
  void calc_sd_hapl_freq(TPhenDB& phen, TPopHaploDB& hapl, settings& s, const int& replicates, const int& max_steps);
  // subset {2, j, i} or {1, i}: estimate, bootstrap and their section in out.
  void calc_subset_hapl_freq(std::ostream& out, const int* subset, const TPhenDB& phen, settings& s,
                             const int& starts, const int& replicates, const int& max_steps);
  void calc_all_pairs(std::ostream& out, const TPhenDB& phen, settings& s, const int& starts, const int& replicates,
                      const int& max_steps);
  void calc_all_sites(std::ostream& out, const TPhenDB& phen, settings& s, const int& starts, const int& replicates,
                      const int& max_steps);

  // Likelihood-ratio test of linkage disequilibrium for unphased genotypes (engine/within/ld_lr.cpp).
  void calc_all_link_dis(std::ostream& out, const TPhenDB& phen, settings& s, const long& permutations,
                         const int& max_steps);
  // P of a pair (NaN when not computed); 1 for a monomorphic pair. The standard error goes to
  // PrecisionOnPValueLD, the degrees of freedom to link_df, the number of null samples whose
  // likelihood failed (left out of P) to link_failures.
  float calc_link_dis_prob(int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                           const long& permutations, const int& max_steps);
  float calc_link_dis_recess(int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                             const long& permutations, const int& max_steps);

  std::vector<char> polymorphic_loci;  // empty: none
  ProfileSettings profile;
  std::string name;
  int sample_number = -1;
  PHaploList haplo_list;
  PHaploList indiv_haplo_list;
  PHaploList* active_haplo_list = &haplo_list;
  TPhenDB phen_db;
  TAlleleDB* allele_db = nullptr;
  TPopHaploDB hapl_db;
  double ssd_wp = 0.0;
  double ssd_wp_per_gene = 0.0;
  // Counts per distance-matrix index that a caller may fill for SetUpVectorOfExistingHaplotypes;
  // the permutations never use it. A vector of the matrix's size per sample would make the
  // samples' vectors grow as samples x gene copies.
  std::vector<float> perm_counts;
  // The indices present, increasing, and their counts, as last set up.
  std::vector<int> existing_haplo;
  std::vector<float> existing_counts;
  bool perm_vectors = false;  // between CreatePermutationVectors and DeletePermutationVectors
  int nb_existing_haplo = 0;
  int perm_length = 0;
  int entry_count = 0;
  int saved_entry_count = 0;
  float sample_size = 0.0f;
  float inv_sample_size = 0.0f;
  int link_df = 0;
  long link_failures = 0;
  int converted = 0;
  std::vector<std::vector<int>> contingency_table;  // empty: none
  int monomorphic = 0;
  char recessive_em = 0;
};
