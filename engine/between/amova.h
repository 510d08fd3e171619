#pragma once
// Analysis of molecular variance: one job, built on the stack, run by its constructor.
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/between/group_pair_sums.h"
#include "engine/core/trimat.h"

class settings;
class Structure;
class Samples;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class Population;
class TPhenotype;

// Results of one design.
class AmovaData {
public:
  AmovaData() = default;

  double SSDAG = 0.0;
  double SSDAP = 0.0;
  double SSDWP = 0.0;
  double SSDWI = 0.0;
  double SSDTotal = 0.0;
  float DF[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  double MS[4] = {0.0, 0.0, 0.0, 0.0};
  float NCoef[3] = {0.0f, 0.0f, 0.0f};
  double Sigma_A = 0.0;
  double Sigma_B = 0.0;
  double Sigma_C = 0.0;
  double Sigma_D = 0.0;
  double SigmaTotal = 0.0;
  double FIS = 0.0;
  double FIT = 0.0;
  double FCT = 0.0;
  double FSC = 0.0;
  double FST = 0.0;
  double TieTolerance = 1e-8;
};

// One permuted value of the test of populations among groups, with the population order that
// gave it. Compared by value alone.
struct FloatsAndPops {
  double value = 0.0;
  std::vector<int> order;
  bool operator<(const FloatsAndPops& o) const { return value < o.value; }
  bool operator==(const FloatsAndPops& o) const { return value == o.value; }
};

// Walk callbacks over the sorted permuted values.
struct FloatTarget {
  std::vector<float>* values;
  std::size_t next = 0;
};
void copy_bcd_el(const double& value, void* target);
void copy_a_el(const FloatsAndPops& rec, void* target);
void print_ZOR_DOUBLE(const double& value, void* stream);
struct PrintPTarget {
  std::ostream* os;
  const Structure* structure;
};
void print_p(const FloatsAndPops& rec, void* target);

// Outcome of one permutation test.
struct AmovaTest {
  enum Tail { Upper, Lower };
  Tail tail = Upper;
  int batches = 0;  // k
  int V = 0;
  int W = 0;
  double p_main = 0.0;  // P(>) or P(<)
  double p_equal = 0.0;
  double p_third = 0.0;  // P(>=) or P(<=)
  float p = 0.0f;        // V / M
  float se = 0.0f;
  bool se_known = false;  // false with a single batch
  long start_ms = 0;
  long end_ms = 0;
  std::vector<double> values;  // sorted after the loop
};

class Amova : public AmovaData {
public:
  explicit Amova(settings& s);
  ~Amova();
  Amova(const Amova&) = delete;
  Amova& operator=(const Amova&) = delete;

  void initialize();
  void clean();

  // Designs: 1 done, 0 failed or stopped.
  int AMOVA_1G_1P_I();
  int AMOVA_1G_P_H();
  int AMOVA_1G_P_I();
  int AMOVA_G_P_H();
  int AMOVA_G_P_I();
  int AMOVA_1G_P_IH();
  int AMOVA_G_P_IH();
  int AMOVA_1G_P_RIH() { return 1; }
  int AMOVA_G_P_RIH() { return 1; }
  // Pairwise F_ST of every pair of the project's samples: 1 written (or refused), 0 stopped or failed.
  int CalcPairDist();

  // Design code from the data and the structure (0 when no design applies).
  int choose_design() const;

  // Gene pool.
  int load_HaplotypeIndexVector();
  void distribute_HaplotypeIndexVector();
  void distribute_populations();

  // Sums of squares.
  void compute_SSDP();
  void compute_total_SSD();
  void compute_SSDWI();
  // From the population SSD matrix and the groups, as the designs with groups form them:
  // SSDWP = sum of SSDWP_i / n_i; GroupSSDMatrix (within a group on its diagonal, between two
  // groups off it), GroupSSD_g = within-group sum / N_g, then SSDAG; SSDAP = sum of GroupSSD - SSDWP.
  void compute_SSDWP();
  void compute_SSDG_SSDAG();
  void compute_SSDAG();
  void compute_SSDAP();

  // Shuffles of the pool (gene copies or pairs of them) and the six schemes.
  void permute_genes(int last, int first, int stop);
  void permute_indiv(int last, int first, int stop);
  void PHAPAG();
  void PHAPWG();
  void PHAIWP();
  void PIAPWG();
  void PIAPAG();
  void PPAG();
  // Pool positions of each group's gene copies (or individuals), wherever they lie.
  void build_group_positions();

  // Phenotype pool of recessive genotypic data (no design uses it): every population's
  // phenotypes repeated by their counts, array order; shuffled whole within each group's own
  // positions or over all populations (Fisher-Yates, the first population's share fixed).
  int Load_Phen_Vector();
  void permute_phenotypes(int last, int first, int stop);
  void PPAPWG();
  void PPAPAG();
  // Standard data only: every population's haplotypes estimated anew by EM from its share of the
  // phenotype pool, into a new project haplotype list, and the project distance matrix computed
  // from them; 0 when the pool is not loaded, an estimation gives no likelihood or no matrix.
  int Calc_new_EM_haplo();

  void print_popvect(std::ostream& os) const;

  settings* Settings = nullptr;
  Structure* ProjectStructure = nullptr;
  Samples* ProjectSamples = nullptr;
  DistMat* ProjectDistMat = nullptr;
  Haplo_DB* ProjectHaploDB = nullptr;
  TAlleleDB* ProjectAlleleDB = nullptr;
  int DesignCode = 0;
  int IncludeIndividualLevel = 0;
  int NumPermutations = 0;
  std::string DateStamp;
  double TotalGeneCopies = 0.0;
  double NumGenes = 0.0;
  std::vector<double> GroupGeneCopies;
  std::vector<double> GroupSSD;
  double RawTotalSSD = 0.0;
  TriMat PopSSDMatrix;
  TriMat GroupSSDMatrix;
  std::vector<std::vector<Population*>> GroupPopulations;
  std::vector<Population*> Populations;
  std::vector<int> HaplotypeIndexVector;
  std::vector<TPhenotype*> PhenotypeVector;

  // False when the populations do not carry the numbers 0 .. P - 1 or the pool could not be
  // filled; no design runs then.
  bool Ready = false;

private:
  // The permutation test shared by the designs. permute() applies the scheme and hands the
  // pool back; statistic() gives the permuted value. Returns 0 when stopped or when the null
  // distribution has no file name (reported from `from`).
  template <class Permute, class Statistic>
  int run_test(AmovaTest& t, const char* log_line, const char* from, int file_index,
               double observed, float progress_unit, Permute permute, Statistic statistic,
               std::vector<int>* orders);
  // Rounds NumPermutations up to a multiple of its batch count; returns the batch count.
  int round_permutations();
  int histogram_bins() const;
  void write_p_lines(std::ostream& os, const AmovaTest& t, const char* first_label,
                     bool header) const;
  // Reports ERROR 9 from `from` when the file could not be written.
  void write_null_distribution(const AmovaTest& t, int file_index, const char* name,
                               const std::vector<int>* orders, const char* from) const;
  bool structure_ok(const char* from) const;
  // Designs 3 and 7, 5 and 8: the same analysis; on unphased genotypes whole individuals move.
  int one_group_design(bool unphased);
  int groups_design(bool unphased);
  // What the components of a design leave to its table and its tests.
  struct DesignSums {
    double within = 0.0;         // sum of SSDWP_i / n_i
    double raw = 0.0;            // sum over all pairs of gene copies of the populations
    double sum_group_ssd = 0.0;  // sum over groups of their SSD / gene copies
    bool total_known = false;
    bool fsc_known = false;
    bool fis_known = false;
  };
  // Each design in three steps: its sums and components (0 when refused, reported from `from`),
  // its table in the results, and its permutation tests (0 when stopped or failed).
  int components_1G_P(const char* from, bool unphased, DesignSums& sums);
  void table_1G_P(const DesignSums& sums);
  int tests_1G_P(const char* from, bool unphased, const DesignSums& sums);
  int components_G_P(const char* from, DesignSums& sums);
  void table_G_P(const DesignSums& sums, bool unphased);
  int tests_G_P(const char* from, bool unphased, const DesignSums& sums);
  int components_1G_1P_I(const char* from, DesignSums& sums);
  void table_1G_1P_I(const DesignSums& sums);
  int tests_1G_1P_I(const char* from, const DesignSums& sums);
  int components_1G_P_I(const char* from, DesignSums& sums);
  void table_1G_P_I(const DesignSums& sums);
  int tests_1G_P_I(const char* from, const DesignSums& sums);
  int components_G_P_I(const char* from, DesignSums& sums);
  void table_G_P_I(const DesignSums& sums);
  int tests_G_P_I(const char* from, const DesignSums& sums);
  // Half the distances between the two copies of each individual of the current pool.
  double pool_SSDWI() const;
  // Sum of SSDWP_div_freq over the populations, from their current counts.
  double within_sum();
  // Sum over all pairs of gene copies of the populations; within = sum of SSDWP_i / n_i,
  // sum_n2 = sum of n_i^2.
  double pooled_SSD(double& within, double& sum_n2);
  // Sums of the current grouping from PopSSDMatrix: the groups' gene copies and n, n', n'' in
  // GroupGeneCopies and NCoef; returns the sum over groups of their SSD / gene copies (each
  // also in group_ssd when given).
  double grouping_sums(std::vector<double>* group_ssd);
  // Va of the current grouping; within_pops = sum of SSDWP_i / n_i, below = the sum of squares
  // of the level below populations, with d.f. DF[2].
  double va_of_grouping(double within_pops, double below);

  std::vector<int> group_positions_;  // pool positions, group after group
  std::vector<int> group_offsets_;    // K + 1 starts in group_positions_
  std::vector<int> group_first_;      // gene copies of each group's first population
  std::vector<int> pop_offsets_;      // pool start of each population, array order
  std::vector<int> phen_offsets_;     // phenotype pool start of each population, then the end
  long seed_ = 1;
  // The groups' pair sums of PopSSDMatrix, for the groupings of the permutation test; set up
  // anew whenever compute_SSDP fills the matrix.
  GroupPairSums pair_sums_;
  std::vector<double> group_pairs_;
};

// Name of the AMOVA distance of a data type and method; null when the table has none.
const char* amova_distance_name(int data_type, int method);

// Histogram of sorted values in bins bins: edges, counts and the midpoints printed.
struct AmovaHistogram {
  std::vector<float> edges;
  std::vector<int> counts;
  void build(const std::vector<float>& sorted, int bins);
  float midpoint(int i) const;
};

