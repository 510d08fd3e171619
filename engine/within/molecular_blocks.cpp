// Block 0x2, molecular diversity indices, of each data type, and the distance-method lines of the
// DNA and RFLP mismatch blocks.
#include <ostream>

#include "engine/core/settings.h"
#include "engine/within/driver_steps.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"

namespace {

// The caller chooses the text for a code outside 0 to 6: the diversity block passes "DIFF", the
// mismatch line "Pairwise difference". The range check comes before the table is indexed.
const char* dna_method_label(int code, const char* other) {
  static const char* const labels[] = {"Pairwise difference", "Jukes & Cantor", "Kimura 2P",
                                       "Proportion of difference", "Tajima & Nei", "Tamura", "Tamura & Nei"};
  return code >= 0 && code <= 6 ? labels[code] : other;
}

// Every code other than 1 reads as pairwise difference, so no code is left without a label.
const char* rflp_method_label(int code) { return code == 1 ? "Proportion of difference" : "Pairwise difference"; }

// A value of exactly 0 stands for no correction. The caller supplies the line ending, since the
// diversity block needs one newline and the mismatch line two.
void gamma_text(std::ostream& out, float a, const char* end) {
  if (a != 0.0f)
    out << " (Gamma correction : a=" << a << ")" << end;
  else
    out << " (no Gamma correction)" << end;
}

// True when there are as many entries as gene copies, so that no haplotype occurs twice. The
// microsatellite block then leaves out theta(Hom), which is built on homozygosity.
bool all_copies_different(const PopGenetics& p) { return static_cast<float>(p.entry_count) == p.sample_size; }

// The mean number of pairwise differences and the per-site or per-locus diversity, each with its
// s.d., and the remark on the standard deviations.
void diversity_lines(std::ostream& out, const char* mpd_label, float mpd, float mpd_sd, const char* label, float d,
                     float d_sd, const char* remark) {
  // The labels carry their own leading newline and padding; only the numbers are formatted here,
  // so a new caller has to align its labels itself.
  out << mpd_label << fmt::F(12, 6) << mpd << " +/- " << fmt::F(12, 6) << mpd_sd << "\n"
      << label << fmt::F(12, 6) << d << " +/- " << fmt::F(12, 6) << d_sd << "\n\n"
      << remark << "\n";
}

// Sample size, haplotypes and original haplotypes, with labels of the given width up to ": ".
void sample_head(const PopGenetics& p, const settings& s, std::ostream& out, bool short_labels) {
  // The flag changes only the padding before the colon, to match the narrower column of the
  // microsatellite block.
  out << (short_labels ? "Sample size                         : " : "Sample size                                  : ")
      << p.sample_size << "\n"
      << (short_labels ? "No. of haplotypes                   : " : "No. of haplotypes                            : ")
      << p.entry_count << "\n";
  // This line ends without a newline because each caller goes on with text that starts with one.
  // When the line is left out, that same newline produces a blank line.
  if (p.prints_original_haplotypes(s)) out << "No. of original haplotypes in sample         : " << p.saved_entry_count;
}

}  // namespace

// The gamma value, method and weights are copied from the settings before anything is computed or
// printed. They stay in the members, where mismatch_method_line later reads the method and gamma
// value.
void PopulDNA::molecular_diversity_block(DriverSteps& st) {
  settings& s = st.s;
  std::ostream& out = st.out;
  gamma_a = s.GammaAValue;
  distance_method = s.DistanceMethod;
  take_weights(s);
  st.banner("Molecular diversity indices", 32);
  st.check_step(2);
  st.examination_step(2, 2);
  sample_head(*this, s, out, false);
  out << "\nDeletion weight                              : " << deletion_weight
      << "\nTransition weight                            : " << transition_weight
      << "\nTransversion weight                          : " << transversion_weight
      << "\nAllowed level of missing data                : " << 100.0f * AllowedMissingLevel << " %"
      << "\nNumber of observed transitions               : " << n_transitions
      << "\nNumber of observed transversions             : " << n_transversions
      << "\nNumber of substitutions                      : " << n_substitutions
      << "\nNumber of observed indels                    : " << n_indels
      << "\nNumber of polymorphic sites                  : " << NbPolymorphicLoci
      << "\nNumber of observed sites with transitions    : " << n_transition_sites
      << "\nNumber of observed sites with transversions  : " << n_transversion_sites
      << "\nNumber of observed sites with substitutions  : " << n_substitution_sites
      << "\nNumber of observed sites with indels         : " << n_indel_sites
      << "\nNumber of observed nucleotide sites          : " << n_observed_sites
      << "\nNumber of usable nucleotide sites            : " << NbUsableLoci << "\n";
  comp_nucl_freq();
  out << "\nNucleotide composition (Relative values)";
  // The labels are paired with base_frequencies by index, so their order C, T, A, G must follow
  // the order of that array.
  const char* const bases[] = {"\n   C :", "\n   T :", "\n   A :", "\n   G :"};
  // Adds the unrounded shares, so the printed total can differ from the sum of the printed lines:
  // three shares of one third show as 33.33 each, yet total 100.00.
  float total = 0.0f;
  for (int b = 0; b < 4; ++b) {
    out << bases[b] << fmt::F(6, 2) << 100.0f * base_frequencies[b] << "%";
    total += base_frequencies[b];
  }
  out << "\n   Total :" << fmt::F(6, 2) << 100.0f * total << "%"
      << "\n"
      << "\n";
  out << "\nDistance method                              : " << dna_method_label(distance_method, "DIFF");
  gamma_text(out, gamma_a, "\n");
  st.log << "\t\tComputing molecular diversity...\n";
  st.set_start();
  // Diversity and the optional matrix printout depend on a computed matrix and are skipped without
  // one. The theta estimators after this block are called in either case.
  if (compute_distance_matrix(nullptr, &s, 0)) {
    compute_molecular_diversity(s);
    if (s.PrintPopDistMat) print_out_dist_mat(&out);
    diversity_lines(out, "\nMean number of pairwise differences          : ", mean_pairwise_differences,
                    mean_pairwise_differences_sd, "\nNucleotide diversity                         : ",
                    nucleotide_diversity, nucleotide_diversity_sd,
                    "(Standard deviations are for both the sampling and the stochastic processes)");
  }
  print_theta_estimators(st, n_substitution_sites, mean_pairwise_differences, false, 12);
  st.elapsed(2);
}

// Reads the members and not the settings, so it names the method last stored in this population,
// for instance by the diversity block.
void PopulDNA::mismatch_method_line(std::ostream& out) const {
  out << "Distance method : " << dna_method_label(distance_method, "Pairwise difference");
  gamma_text(out, gamma_a, "\n\n");
}

// Unlike the DNA block, this one computes before it prints the sample head, so the time spent on
// distances comes before any of the counts appear in the results.
void PopulRFLP::molecular_diversity_block(DriverSteps& st) {
  settings& s = st.s;
  std::ostream& out = st.out;
  st.banner("Molecular diversity indices", 32);
  st.check_step(2);
  st.examination_step(2, 2);
  st.log << "\t\tComputing molecular diversity...\n";
  st.set_start();
  // Method and deletion weight must be stored before the matrix is computed; the method label
  // further down reads the same member, so text and computation agree.
  distance_method = s.DistanceMethod;
  deletion_weight = s.DeletionWeight;
  compute_distance_matrix(nullptr, &s, 0);
  compute_molecular_diversity(s);
  sample_head(*this, s, out, false);
  out << "\nAllowed level of missing data                : " << 100.0f * AllowedMissingLevel << " %"
      << "\nNumber of observed indels                    : " << n_indel_sites
      << "\nNumber of polymorphic sites                  : " << NbPolymorphicLoci
      << "\nNumber of usable nucleotide sites            : " << NbUsableLoci << "\n"
      << "\n"
      << "\nDistance method : " << rflp_method_label(distance_method);
  if (s.PrintPopDistMat) print_out_dist_mat(&out);
  // The second figure is nucleotide_diversity, the same member the DNA block prints, although its
  // label here speaks of gene diversity over loci.
  diversity_lines(out, "\nMean number of pairwise differences           : ", mean_pairwise_differences,
                  mean_pairwise_differences_sd, "\nAverage gene diversity over loci              : ",
                  nucleotide_diversity, nucleotide_diversity_sd,
                  "(Standard deviations are for both sampling and stochastic processes)");
  print_theta_estimators(st, n_substitution_sites, mean_pairwise_differences, true, 10);
  st.elapsed(2);
}

// No gamma text follows, as this block takes no gamma value from the settings; the blank line is
// therefore written here.
void PopulRFLP::mismatch_method_line(std::ostream& out) const {
  out << "Distance method : " << rflp_method_label(distance_method) << "\n\n";
}

// Frequency data skip the distances, the diversity lines and the matrix printout; they get the
// sample head, the locus counts and the theta estimators.
void PopulStandard::molecular_diversity_block(DriverSteps& st) {
  settings& s = st.s;
  std::ostream& out = st.out;
  const bool frequencies = profile.DataType == FREQUENCY;
  st.banner("Molecular diversity indices", 32);
  st.check_step(2);
  st.examination_step(2, 2);
  if (!frequencies) {
    st.log << "\t\tComputing molecular diversity...\n";
    st.set_start();
    compute_distance_matrix(nullptr, &s, 0);
    compute_molecular_diversity(s);
    // Closes the timing inside the branch that started it, so the time covers the computation
    // alone and frequency data report none. The other blocks stop the clock at their end, printing
    // included.
    st.elapsed(2);
  }
  sample_head(*this, s, out, false);
  out << "\nAllowed level of missing data                : " << 100.0f * AllowedMissingLevel << " %"
      << "\nNumber of polymorphic loci                   : " << NbPolymorphicLoci
      << "\nNumber of usable loci                        : " << NbUsableLoci << "\n"
      << std::endl;
  if (!frequencies) {
    diversity_lines(out, "\nMean number of pairwise differences           : ", mean_pairwise_differences,
                    mean_pairwise_differences_sd, "\nAverage gene diversity over loci              : ",
                    gene_diversity, gene_diversity_sd,
                    "(Standard deviations are for both sampling and stochastic processes)");
    // The matrix is computed again with the same arguments just before printing, so the printout
    // does not rely on the state left by the steps in between.
    if (s.PrintPopDistMat) {
      compute_distance_matrix(nullptr, &s, 0);
      print_out_dist_mat(&out);
    }
  }
  // Fixed values take the places where DNA and RFLP pass their substitution sites and mean
  // pairwise differences, so the mean computed above does not reach the estimators.
  print_theta_estimators(st, -1, 0.0f, true, 12);
}

// Works out theta(Hom) itself instead of calling print_theta_estimators, because it reports the
// value under two mutation models and turns the other estimators down.
void PopulMicrosat::molecular_diversity_block(DriverSteps& st) {
  settings& s = st.s;
  std::ostream& out = st.out;
  st.banner("Molecular diversity indices", 32);
  st.check_step(2);
  st.examination_step(2, 2);
  st.log << "\t\tComputing molecular diversity...\n";
  st.set_start();
  // Set before the matrix is computed, so this block always counts different alleles, and
  // distance_label below returns the matching text whatever mode was set earlier.
  distance_mode = 0;
  compute_distance_matrix(nullptr, &s, 0);
  compute_molecular_diversity(s);
  sample_head(*this, s, out, true);
  out << "\nAllowed level of missing data       : " << 100.0f * AllowedMissingLevel << " %"
      << "\nNumber of usable loci               : " << NbUsableLoci << "\n"
      << std::endl
      << "\nDistance method                     : " << distance_label();
  if (s.PrintPopDistMat) print_out_dist_mat(&out);
  diversity_lines(out, "\nMean number of pairwise differences : ", mean_pairwise_differences,
                  mean_pairwise_differences_sd, "\nAverage gene diversity              : ", gene_diversity,
                  gene_diversity_sd, "(Standard deviations are for both the sampling and the stochastic processes)");
  // The setting is a bit mask in which 1 asks for theta(Hom) and 2, 4 and 8 for estimators not
  // offered here. A value of 5 = 4 + 1 prints the refusal and still goes on to theta(Hom).
  const int bits = s.ComputeTheta;
  if (bits & (2 | 4 | 8)) out << "\nUnable to compute some theta values for microsatellite data type\n";
  if (all_copies_different(*this)) {
    if (bits & 1) out << "\nUnable to compute theta(Hom) when all gene copies are different\n";
  } else if (bits & 1) {
    print_theta_hom(out, "\nInfinite allele model:\n\n");
    const float H = calc_sample_homozygosity();
    // The formula divides by H squared, so a homozygosity of 0 prints no stepwise estimate.
    if (H != 0.0f) {
      // Solves H = 1 / sqrt(1 + 2 theta) for theta: H = 0.5 gives 0.5 / 0.25 - 0.5 = 1.5. The
      // member keeps this stepwise value after the block, so the infinite allele result has to be
      // printed first.
      ThetaHom = 0.5f / (H * H) - 0.5f;
      out << "\nPure stepwise mutation model:\n\n" << fmt::T(20) << "Theta(Hom) : " << fmt::F(12, 6) << ThetaHom
          << "\n";
    }
  }
  st.elapsed(2);
}

// Mode 0 and any unlisted mode share the default text, so the result is never null and can go
// straight to a stream.
const char* PopulMicrosat::distance_label() const {
  switch (distance_mode) {
    case 1: return "Sum of size difference";
    case 2: return "Sum of squared size difference";
    default: return "No. of different alleles";
  }
}
