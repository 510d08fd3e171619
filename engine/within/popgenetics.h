#pragma once
// The layer between Population and the four data-type classes: what one sample needs for the
// within-population analyses.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/data/haplodef.h"
#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/data/nucleotide_distances.h"
#include "engine/data/population.h"

#include "engine/within/coalescent.h"
#include "engine/within/stirling.h"

class settings;
class AHaplFreqList;
class DriverSteps;
class TriMat;
class AHaplFreq;
struct EwensSimulation;

class PopGenetics : public Population {
public:
  PopGenetics();
  PopGenetics(const PopGenetics& other);
  PopGenetics& operator=(const PopGenetics& other);
  ~PopGenetics() override;

  void test_methods(settings& s) override;
  int clean_bnum() override;
  virtual int check_data();
  virtual int compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites);
  virtual int evaluate_polymorphism(const settings& s);

  void initialize();
  int compare_phenotypes();
  int compare_haplotypes();
  // Polymorphism scan of microsatellite and standard data: phenotypes while the gametic phase is
  // unknown and not yet converted, haplotypes otherwise.
  int evaluate_allelic_polymorphism(const settings& s);
  // Writes the distance matrix in the layout of the data-type classes; RFLP ends it with an empty line.
  void print_matrix_rows(std::ostream& out, bool rflp_layout) const;
  // The matrix with haplotype names and the list of haplotypes, into the result stream.
  void print_out_dist_mat(std::ostream* os);
  // Distinct haplotypes at distance 1 (microsatellites: when a usable locus differs), 0 on the
  // diagonal; FREQUENCY data get the constant 2 x 2 matrix. os, when open, receives the matrix.
  int compute_dist_mat_for_conventional_FST(std::ofstream os, settings* s);
  // One record per group of haplotypes at distance 0; 0 when m is too small or counts do not add up.
  int check_hapl_freqs(const RectMat& m, AHaplFreqList& list);
  // Merges the haplotypes at distance 0 into the earlier one; 0 when m does not fit the list.
  int check_hapl_redond(const RectMat& m);

  // The table of B numbers shared by every sample; built at 200 x 80 on first use.
  static BnumMat BMat;
  static char _B_num_exist;
  int get_B_num_mat();
  // Expected number of alleles in n gene copies (1 when theta <= 0).
  static double k_est(const float& theta, const int& n);
  // Theta from k alleles in n gene copies, with its 1 - alpha interval (NaN limits when it could
  // not be computed: n >= 2000, k >= 1000 or no table).
  float& theta_k(const int& n, const int& k, const float& alpha);
  // Ewens probabilities of fewer than k, or exactly k, alleles; the table must hold row n and
  // columns up to k (NaN otherwise).
  static double proba_less_than_k(const int& k, const int& n, const float& theta);
  static double proba_exactly_k(const int& k, const int& n, const float& theta);

  // Theta from S segregating sites in n gene copies, and from the mean number of pairwise
  // differences, each with its s.d.
  float& theta_S(const int& n, const int& S);
  float& theta_pi(const float& pi);
  // F, the sum of squared frequencies (counts of 1 or more are divided by the sample size).
  float& calc_F();
  double calc_F(AHaplFreqList& list);
  double sum_of_squared_frequencies() const;
  // True when the number of haplotypes before merging is printed.
  bool prints_original_haplotypes(const settings& s) const;
  float& calc_sample_homozygosity();
  float calc_sample_homozygosity(AHaplFreqList& list);
  float& calc_sample_sd_heterozygosity();
  // Theta from the homozygosity; the float maximum when every gene copy differs (not computed).
  float& calc_theta_Hom();
  float calc_theta_Hom(AHaplFreqList& list);

  // Tajima's D of n gene copies into TajimaD, with its beta P value into TajimaP (fast_tajimaD:
  // D only); not computed (NaN) for n < 4 with S > 0; S <= 0 gives D = 0 and P not computed.
  float& tajimaD(const int& n, const float& pi, const float& S);
  float& fast_tajimaD(const int& n, const float& pi, const float& S);
  // Fu's Fs of k alleles in the sample's gene copies; 0 when it could not be computed (Fs is
  // then left as it was after WARNING 179, not computed otherwise).
  int Fu_Fs(const float& theta, const int& k, float& Fs);

  // Mutations on Tree at rate per unit of branch length over sites sites; their number, also in
  // NbMutations. No site: none.
  int& sprinkle_mutations(const float& rate, const int& sites, const Mut_Type& type, const float& gamma_a,
                          const float& class_rate, const float& class_fraction, const float& transition_ratio);
  // The tips of tree as this (scratch) sample's haplotype list, over new definitions; 0 after
  // ERROR 147 when the tip counts do not add up.
  int read_simulated_sample(const TTree& tree, Haplo_DB& definitions, const Mut_Type& type);

  // Ewens-Watterson and Slatkin's tests on the observed list; their text into out.
  int EW_neutrality_tests(settings& s, std::ostream& out, AHaplFreqList& list);
  // One simulated configuration added to sim; counts it against F_obs and Slatkin's statistic.
  float compute_rand_frequencies_and_F(EwensSimulation& sim, const float F_obs, float& count_F, float& count_S);
  int get_first_rand_freq(AHaplFreq& record, const int k, const int n);
  void print_exp_freq(std::ostream& out, AHaplFreqList& expected);
  // Chakraborty's test on the sample's haplotype list, and on a list of merged haplotypes.
  int Chakraborty_neutr_test(std::ostream& out);
  int Chakraborty_neutr_test(std::ostream& out, AHaplFreqList& list);

  // The mismatch distribution, its moments, the sudden-expansion fit and the goodness of fit;
  // 0 when it could not be computed (MismatchComputed false). os, when open, gets the distances.
  int compute_mm_distr(std::ofstream os, settings& s);
  // The mismatch table and its statistics, as every driver prints them.
  void print_mismatch(std::ostream& out) const;
  // Linkage-disequilibrium exact test of known haplotypes (engine/within/ld_exact.cpp). subset is
  // {2, a, b}, a the locus of the rows; a table build writes its rows and columns into subset[0]
  // and subset[1], which the tests put back.
  void calc_all_gam_des(std::ostream& out, long L, settings& s);
  int make_all_table(int* subset);
  // P of one pair (NaN when not computed); its standard error goes to PrecisionOnPValueLD.
  float calc_gam_des_prob2(int* subset, long& L, settings& s, long& steps);
  float calc_gam_des_prob3(int* subset, long& L, settings& s, long& steps);
  double swap_in_table(int* subset, long& seed);
  // One locus against the rest of the haplotype: subset is {1, locus}; the rows are the alleles of
  // the locus, the columns the classes of haplotypes identical at every other locus (entries with
  // a missing allele left out). The build writes rows and columns into subset[0] and subset[1].
  int make_all_table4(int* subset);
  // P of that table on the short chain (NaN when not computed), as calc_gam_des_prob2.
  float calc_gam_des_prob4(int* subset, long& L, settings& s, long& steps);
  // Observed and expected two-locus tables, with D, D', chi-square and P when ComputeDvalues is set.
  int calc_d_sd_values(int* subset, settings& s);
  // Linked loci per locus, into out and the linked-loci file (engine/within/linked_loci.cpp).
  void print_ld_histo(int c, int* loci, TriMat& p, settings& s, std::ostream& out);
  void init_all_min_allele(const int& c, int* loci, int* levels);
  // Haplotype (and, on request, allele) frequencies by counting, into the result stream.
  void calc_hapl_dat_hapl_freq(settings& s);

  std::string DistanceFileName;  // formed by the distance-matrix step, written by nothing
  int NbPolymorphicLoci = 0;
  float TajimaD = 0.0f;
  float TajimaP = 0.0f;
  float FuFs = 0.0f;
  float FuFsP = 0.0f;
  float SampleF = 0.0f;
  float ThetaK = 0.0f;
  float ThetaKLow = 0.0f;
  float ThetaKHigh = 0.0f;
  float ThetaS = 0.0f;
  float SDThetaS = 0.0f;
  float ThetaHom = 0.0f;
  float SDThetaHom = 0.0f;
  float ThetaPi = 0.0f;
  float SDThetaPi = 0.0f;
  char DoSlatkinTest = 1;
  float Homozygosity = 0.0f;
  float GeneDiversity = 0.0f;
  float SDGeneDiversity = 0.0f;
  float SlatkinP = 0.0f;
  float ExpectedF = 0.0f;
  float WattersonP = 0.0f;
  float ChakrabortyP = 0.0f;
  float SlatkinStatistic = 0.0f;
  HaploDef ReferenceHaplotype;
  std::vector<float> MissingFraction;  // empty: none
  float AllowedMissingLevel = 0.0f;
  std::vector<char> UsableLocus;  // empty: none
  int NbUsableLoci = 0;
  int NbLoci = 0;
  int MaxDistance = 0;
  int MaxMismatchClass = 0;
  std::unique_ptr<RectMat> DistanceMatrix;
  TTree Tree;
  // Set by the project's matrix computation: the distance-matrix routines then fill this
  // triangle in place of DistanceMatrix (which stays empty) and set triangle_filled on success.
  TriMat* triangle_target = nullptr;
  bool triangle_filled = false;
  int NbMutations = 0;
  double MismatchMean = 0.0;
  double MismatchVariance = 0.0;
  double MismatchTheta0 = 0.0;
  double MismatchTau = 0.0;
  double Raggedness = 0.0;
  double MismatchChi2 = 0.0;
  double MismatchP = 0.0;
  int MismatchDF = 0;
  bool MismatchComputed = false;
  std::vector<std::int64_t> ObservedMismatch;  // empty: none
  std::vector<float> ExpectedMismatch;  // empty: none

protected:
  // True when BMat holds row n and column k, after growing it to n + 10 rows and k + 10 columns
  // when needed; a table that cannot be grown clears _B_num_exist.
  static bool table_for(int n, int k);

  // What the per-sample driver does differently for each data type.
  enum class DriverKind { DNA, RFLP, MICROSAT, STANDARD };
  struct DriverTraits {
    DriverKind kind = DriverKind::STANDARD;
    // Distance parameters of the redundancy pre-pass, set before or after the examination.
    std::function<void(const settings&)> prepass_before_examination;
    std::function<void(const settings&)> prepass_after_examination;
    // Distance parameters of the distance-matrix step; returns the scale of the matrix.
    std::function<int(const settings&)> matrix_parameters;
    // Block 0x1: tabs of its check and examination steps, parameters it sets, its last line.
    int standard_steps = 3;
    std::function<void(const settings&)> standard_parameters;
    const char* standard_ending = "\n";
    // Block 0x2 of the data type.
    std::function<void(DriverSteps&)> molecular_diversity;
    // Block 0x4: distance parameters (returns the scale of the matrix), and the distance-method
    // line before the table.
    std::function<int(const settings&)> mismatch_parameters;
    std::function<void(std::ostream&)> mismatch_method;
  };
  // The data texts and counts of the haplotype list, for the DNA and RFLP routines.
  std::vector<SequenceEntry> sequence_entries() const;
  // The allele lists of the haplotype list, for the microsatellite and standard routines.
  std::vector<const CompactAlleles*> allele_lists() const;
  // Called after each matrix row: progress, then false when a stop is asked.
  static std::function<bool()> row_hook(settings* s);
  // Logs the progress lines around the printing of the matrix when log_progress is set.
  void print_matrix(std::ostream* out, bool rflp_layout, bool log_progress) const;

  // The per-sample analysis driver shared by the four data types.
  void run_driver(settings& s, const DriverTraits& traits);
  // Blocks 0x1 and 0x4, the same in every driver but for their traits.
  void standard_diversity_block(DriverSteps& st, const DriverTraits& traits);
  void mismatch_block(DriverSteps& st, const DriverTraits& traits);
  // Blocks 0x80 and 0x100 of every driver; filled: the list holds the haplotypes merged at
  // distance 0.
  void ewens_watterson_block(DriverSteps& st, DriverKind kind, AHaplFreqList& list, bool& filled);
  void chakraborty_block(DriverSteps& st, DriverKind kind, AHaplFreqList& list, bool& filled);
  // Blocks 0x40 and 0x4000 of the DNA and RFLP drivers; false when a stop was asked during
  // their simulations.
  bool tajima_block(DriverSteps& st, DriverKind kind);
  bool fu_block(DriverSteps& st, DriverKind kind, AHaplFreqList& list, bool& filled);
  // The table of B numbers, timed on the log; false after the failure line.
  bool table_step(DriverSteps& st, int failure_tabs, const char* failure);
  // The matrix of the neutrality tests, then the list of haplotypes merged at distance 0.
  void merge_into_list(DriverSteps& st, DriverKind kind, AHaplFreqList& list, int check_k, int exam_k, int exam_m);
  // Theta lines of the molecular-diversity blocks: theta(Hom) and theta(k) (one refusal line for
  // both, or one each, when every gene copy differs), then theta(S) and theta(Pi) from S and pi,
  // or their refusals for standard data (S < 0).
  void print_theta_estimators(DriverSteps& st, int S, float pi, bool joint_refusal, int limit_width);
  void print_theta_hom(std::ostream& out, const char* lead);
  // theta(k) from the number of haplotypes, after the table of B numbers (timed on the log).
  void print_theta_k(DriverSteps& st, int limit_width);
  void print_theta_S(std::ostream& out, int S);
  void print_theta_pi(std::ostream& out, float pi);
  // Content of the haplotype-frequency block (0x8) after its banner (engine/within/em_freq.cpp).
  void em_frequency_block(settings& s, std::ostream& out, DriverKind kind);

  // Frame of the molecular diversity: P from the matrix, then the four statistics.
  int diversity_from_matrix(bool sum_pairs, bool per_site_matrix, bool clamp_negative, float& mpd,
                            float& mpd_sd, float& per_locus, float& per_locus_sd) const;
  // Shared data check; 0 when a report was made.
  int check_data_frame(const char* who, const char* who_111, ErrorType type_111, bool check_length,
                       Msg length_msg);
};
