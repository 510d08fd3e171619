#pragma once
// The layer between Population and the four data-type classes: what one sample needs for the
// within-population analyses.
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/core/haplodef.h"
#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/data/nucleotide_distances.h"
#include "engine/data/population.h"

class settings;
class TriMat;
class AHaplFreqList;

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
  std::vector<int> ObservedMismatch;    // empty: none
  std::vector<float> ExpectedMismatch;  // empty: none

protected:
  // What the per-sample driver does differently for each data type.
  enum class DriverKind { DNA, RFLP, MICROSAT, STANDARD };
  struct DriverTraits {
    DriverKind kind = DriverKind::STANDARD;
    // Distance parameters of the redundancy pre-pass, set before or after the examination.
    std::function<void(const settings&)> prepass_before_examination;
    std::function<void(const settings&)> prepass_after_examination;
    // Distance parameters of the distance-matrix step; returns the scale of the matrix.
    std::function<int(const settings&)> matrix_parameters;
  };
  // The data texts and counts of the haplotype list, for the DNA and RFLP routines.
  std::vector<SequenceEntry> sequence_entries() const;
  // The allele lists of the haplotype list, for the microsatellite and standard routines.
  std::vector<const std::vector<TAllele*>*> allele_lists() const;
  // Called after each matrix row: progress, then false when a stop is asked.
  static std::function<bool()> row_hook(settings* s);
  // Logs the progress lines around the printing of the matrix when log_progress is set.
  void print_matrix(std::ostream* out, bool rflp_layout, bool log_progress) const;

  // The per-sample analysis driver shared by the four data types.
  void run_driver(settings& s, const DriverTraits& traits);

  // Frame of the molecular diversity: P from the matrix, then the four statistics.
  int diversity_from_matrix(bool sum_pairs, bool per_site_matrix, bool clamp_negative, float& mpd,
                            float& mpd_sd, float& per_locus, float& per_locus_sd) const;
  // Shared data check; 0 when a report was made.
  int check_data_frame(const char* who, const char* who_111, ErrorType type_111, bool check_length,
                       int length_msg);
};
