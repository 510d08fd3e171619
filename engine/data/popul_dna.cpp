/*
 * Gives a DNA sample its start values, copying, distance matrix and molecular diversity.
 * compute_molecular_diversity takes its weights from the settings and requests a matrix when none
 * is held, then hands it to the shared diversity frame, which receives the result fields by
 * reference. compute_distance_matrix supplies the shared matrix frame with a callback for one pair
 * of sequences. The values of a pair travel through member fields rather than return values, so
 * pairs must be handled one at a time.
 */
#include "engine/data/popul_dna.h"

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "platform/clock.h"

PopulDNA::PopulDNA() { initialize_DNA(); }

// Only the Population part comes from the source; the DNA fields keep the start values set by
// initialize_DNA.
PopulDNA::PopulDNA(const Population& source) : PopulDNA() {
  if (&source == this) return;
  initialize_DNA();
  Population::operator=(source);
}

PopulDNA::PopulDNA(const PopulDNA& other) : PopulDNA() { *this = other; }

// Replaces the Population part only: weights, statistics and distance method stay as they were.
PopulDNA& PopulDNA::operator=(const Population& source) {
  Population::operator=(source);
  return *this;
}

// Copies field by field, and the copy constructor goes through here as well, so a field added to
// the class needs a line here and a start value in initialize_DNA.
PopulDNA& PopulDNA::operator=(const PopulDNA& o) {
  if (&o == this) return *this;
  PopGenetics::operator=(o);
  nucleotide_diversity = o.nucleotide_diversity;
  nucleotide_diversity_sd = o.nucleotide_diversity_sd;
  mean_pairwise_differences = o.mean_pairwise_differences;
  mean_pairwise_differences_sd = o.mean_pairwise_differences_sd;
  deletion_weight = o.deletion_weight;
  transition_weight = o.transition_weight;
  transversion_weight = o.transversion_weight;
  n_transitions = o.n_transitions;
  n_transversions = o.n_transversions;
  n_substitutions = o.n_substitutions;
  n_indels = o.n_indels;
  n_transition_sites = o.n_transition_sites;
  n_transversion_sites = o.n_transversion_sites;
  n_substitution_sites = o.n_substitution_sites;
  n_indel_sites = o.n_indel_sites;
  n_observed_sites = o.n_observed_sites;
  ambiguity_codes = o.ambiguity_codes;
  transition_flags = o.transition_flags;
  transversion_flags = o.transversion_flags;
  indel_flags = o.indel_flags;
  ambiguous_flags = o.ambiguous_flags;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pair_table[r][c] = o.pair_table[r][c];
  for (int k = 0; k < 4; ++k) base_frequencies[k] = o.base_frequencies[k];
  pair_transitions = o.pair_transitions;
  pair_transversions = o.pair_transversions;
  pair_sites = o.pair_sites;
  pair_differences = o.pair_differences;
  pair_distance = o.pair_distance;
  pair_variance = o.pair_variance;
  gc_content = o.gc_content;
  gamma_a = o.gamma_a;
  distance_method = o.distance_method;
  return *this;
}

PopulDNA::~PopulDNA() = default;

// The base part is reset first, then the DNA fields. Weights start at 1 so that each kind of
// change counts equally until compute_molecular_diversity loads others, and distance method 0
// switches off scaling by sites.
void PopulDNA::initialize_DNA() {
  PopGenetics::initialize();
  nucleotide_diversity = nucleotide_diversity_sd = 0.0f;
  mean_pairwise_differences = mean_pairwise_differences_sd = 0.0f;
  deletion_weight = transition_weight = transversion_weight = 1.0f;
  n_transitions = n_transversions = n_substitutions = n_indels = 0;
  n_transition_sites = n_transversion_sites = n_substitution_sites = n_indel_sites = 0;
  n_observed_sites = 0;
  ambiguity_codes = "RYMKSWHBVDN";
  transition_flags.clear();
  transversion_flags.clear();
  indel_flags.clear();
  ambiguous_flags.clear();
  for (auto& row : pair_table)
    for (float& x : row) x = 0.0f;
  for (float& x : base_frequencies) x = 0.0f;
  pair_transitions = pair_transversions = pair_sites = pair_differences = 0;
  pair_distance = pair_variance = gc_content = gamma_a = 0.0f;
  distance_method = 0;
}

void PopulDNA::test_methods(settings& s) {
  // Compares the whole task number, not a single bit: 0x1001 does nothing here.
  if (s.TaskNumber == 0x1000) {
    make_all_blanks(profile.LocusSeparator);
    // Taken after the blanks are made, so it records the entry count that they leave.
    saved_entry_count = entry_count;
  }
}

int PopulDNA::check_data() {
  return check_data_frame("PopulDNA::check_data()", "PopulDNA::check_data()", WARNING, true, 161);
}

// Reference sequence and site classification come with the DNA site scan.
int PopulDNA::build_arbitrary_haplotype() { return haplo_list.empty() ? 0 : 1; }

int PopulDNA::compare_DNA_sequences() { return ReferenceHaplotype.data.empty() || sample_size == 0.0f ? 0 : 1; }

// The nucleotide distances are not wired in yet: no pair can be computed.
bool PopulDNA::pair_routine(const std::string&, const std::string&) { return false; }

int PopulDNA::evaluate_polymorphism(const settings& s) {
  AllowedMissingLevel = s.AllowedLevelOfMissingData;
  // Genotypic data of unknown phase have no settled haplotypes until converted, so phenotypes are
  // compared and the haplotype steps are skipped.
  if (profile.GenotypicData && profile.GameticPhase == 0 && !converted) {
    compare_phenotypes();
    return 1;
  }
  if (!build_arbitrary_haplotype()) return 0;
  compare_DNA_sequences();
  return 1;
}

int PopulDNA::compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) {
  // Looks at the first haplotype only, testing for an empty list and a null pointer before reading
  // its data.
  const bool data_present = !haplo_list.empty() && haplo_list.front().hapl && !haplo_list.front().hapl->data.empty();
  // Scaling needs both the caller's request and a nonzero distance method; otherwise the factor is
  // 1. With 200 usable loci it is 200.
  const double m = scale_to_sites != 0 && distance_method != 0 ? NbUsableLoci : 1;
  return distance_matrix_frame(
      "PopulDNA::compute_distance_matrix()", false, false, data_present, out, s, false, m,
      [this](int i, int j, double& d, double& v) {
        // Both entries must have a haplotype, since the pointers are followed unchecked.
        const auto& a = haplo_list[static_cast<std::size_t>(i)].hapl->data;
        const auto& b = haplo_list[static_cast<std::size_t>(j)].hapl->data;
        if (!pair_routine(a, b)) {
          // A refused pair is reported and passed on as false, leaving d and v unset.
          E.error(ERROR, "PopulDNA::compute_distance_matrix(ofstream)", 136);
          return false;
        }
        d = pair_distance;
        v = pair_variance;
        return true;
      });
}

int PopulDNA::compute_molecular_diversity(settings& s) {
  // An existing matrix is reused as it stands, so changed weights in the settings take effect only
  // when no matrix is held.
  if (!DistanceMatrix) {
    progress_stream() << "\n\t\tComputing distance matrix ... \n";
    const long start = platform::clock_ms();
    transition_weight = s.TransitionWeight;
    transversion_weight = s.TranversionWeight;
    deletion_weight = s.DeletionWeight;
    // Scale 0 asks for distances without the factor for usable sites.
    const int ok = compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms" << std::endl;
    if (!ok) {
      E.error(ERROR, "PopulDNA::compute_molecular_diversity()", 136);
      return 0;
    }
  }
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulDNA::compute_molecular_diversity()", 108);
    return 0;
  }
  // The matrix step can succeed with this still empty, because with triangle_target set the values
  // go into that triangle; there is then nothing to summarise here, and the call still counts as a
  // success.
  if (!DistanceMatrix) return 1;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulDNA::compute_molecular_diversity()", 122);
    return 1;
  }
  // The matrix is declared per site by the same distance_method test that governs scaling in
  // compute_distance_matrix, so the two must change together.
  return diversity_from_matrix(true, distance_method != 0, true, mean_pairwise_differences,
                               mean_pairwise_differences_sd, nucleotide_diversity, nucleotide_diversity_sd);
}
