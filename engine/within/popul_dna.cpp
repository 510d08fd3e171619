/*
 * Turns one sample of DNA sequences into site counts, a pairwise distance matrix and diversity
 * estimates. The arithmetic sits in free functions; the methods here pack member fields into plain
 * structs, call the function and store what comes back. test_methods hands run_driver a set of
 * callbacks that load weights, distance method and gamma value into the members the matrix code
 * reads. evaluate_polymorphism has to run before the matrix if sites are to be masked, because its
 * comparison hands back the usable-site mask and count. compute_molecular_diversity builds the
 * matrix itself when there is none.
 */
#include "engine/within/popul_dna.h"

#include "engine/core/errors.h"
#include "engine/data/nucleotide_distances.h"
#include "engine/core/settings.h"
#include "platform/clock.h"

PopulDNA::PopulDNA() { initialize_DNA(); }

// Only the Population part is taken from the source. Weights, counters and results keep the
// defaults of initialize_DNA, even when the reference points at a PopulDNA.
PopulDNA::PopulDNA(const Population& source) : PopulDNA() {
  if (&source == this) return;
  initialize_DNA();
  Population::operator=(source);
}

PopulDNA::PopulDNA(const PopulDNA& other) : PopulDNA() { *this = other; }

// Leaves the weights, flags, counts and pair results of this object as they were, so values from
// an earlier sample survive the assignment.
PopulDNA& PopulDNA::operator=(const Population& source) {
  Population::operator=(source);
  return *this;
}

// The fields are copied by hand, so a new member has to be added here and in initialize_DNA, or a
// copy will silently lack it. The copy constructor depends on this list too.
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

void PopulDNA::take_weights(const settings& s) {
  transition_weight = s.TransitionWeight;
  transversion_weight = s.TranversionWeight;
  deletion_weight = s.DeletionWeight;
}

// The callbacks capture this and write straight to the members, so the method, gamma and weights
// in force are those of whichever callback ran last.
void PopulDNA::test_methods(settings& s) {
  DriverTraits traits;
  traits.kind = DriverKind::DNA;
  traits.prepass_before_examination = [this](const settings& r) {
    gamma_a = r.GammaAValue;
    distance_method = 0;
    take_weights(r);
  };
  traits.matrix_parameters = [this](const settings& r) {
    take_weights(r);
    distance_method = r.DistanceMethodAMOVA;
    gamma_a = r.GammaAValueAMOVA;
    // Gives 0 for method 0 and 1 for any other, so a setting of 3 returns 1. The mismatch callback
    // returns 1 even for method 0.
    return r.DistanceMethodAMOVA != 0 ? 1 : 0;
  };
  // Distance method and gamma are left as an earlier callback set them.
  traits.standard_parameters = [this](const settings& r) { take_weights(r); };
  traits.molecular_diversity = [this](DriverSteps& st) { molecular_diversity_block(st); };
  traits.mismatch_parameters = [this](const settings& r) {
    distance_method = r.MismatchDistanceMethod;
    gamma_a = r.MismatchGammaAValue;
    take_weights(r);
    return 1;
  };
  traits.mismatch_method = [this](std::ostream& out) { mismatch_method_line(out); };
  run_driver(s, traits);
}

int PopulDNA::check_data() {
  return check_data_frame("PopulDNA::check_data()", "PopulDNA::check_data()", WARNING, true, Msg::dna_lengths_differ);
}

// Returns 0 only for an empty haplotype list. A reference that already has data is kept, so
// haplotypes changed since then do not alter it until ReferenceHaplotype.data is cleared.
int PopulDNA::build_arbitrary_haplotype() {
  if (haplo_list.empty()) return 0;
  if (!ReferenceHaplotype.data.empty()) return 1;
  ReferenceHaplotype.id = "Arbitrary reference haplotype";
  ReferenceHaplotype.data =
      build_arbitrary_dna_reference(sequence_entries(), profile.MissingData, profile.LocusSeparator);
  return 1;
}

// Vectors are moved into the state to avoid copying them. Until they are moved back the member
// vectors have unspecified contents, so nothing called in between may read them through this
// object. Counters go in as well as out, so the function receives the totals of an earlier run.
int PopulDNA::compare_DNA_sequences() {
  DnaSiteState st;
  st.transition_flags = std::move(transition_flags);
  st.transversion_flags = std::move(transversion_flags);
  st.indel_flags = std::move(indel_flags);
  st.ambiguous_flags = std::move(ambiguous_flags);
  st.missing_fraction = std::move(MissingFraction);
  st.usable_mask = std::move(UsableLocus);
  st.polymorphic = std::move(polymorphic_loci);
  st.n_transitions = n_transitions;
  st.n_transversions = n_transversions;
  st.n_substitutions = n_substitutions;
  st.n_indels = n_indels;
  st.n_transition_sites = n_transition_sites;
  st.n_transversion_sites = n_transversion_sites;
  st.n_substitution_sites = n_substitution_sites;
  st.n_indel_sites = n_indel_sites;
  st.n_observed_sites = n_observed_sites;
  st.usable_count = NbUsableLoci;
  st.polymorphic_count = NbPolymorphicLoci;
  // The leading :: is needed because the plain name would find this method, which takes no
  // arguments.
  const int result = ::compare_DNA_sequences(st, ReferenceHaplotype.data, sequence_entries(), sample_size,
                                             profile.MissingData, profile.LocusSeparator,
                                             DnaWeights{transition_weight, transversion_weight, deletion_weight},
                                             AllowedMissingLevel);
  // A field added to the state needs a line in both halves; a vector not moved back here would be
  // lost with st.
  transition_flags = std::move(st.transition_flags);
  transversion_flags = std::move(st.transversion_flags);
  indel_flags = std::move(st.indel_flags);
  ambiguous_flags = std::move(st.ambiguous_flags);
  MissingFraction = std::move(st.missing_fraction);
  UsableLocus = std::move(st.usable_mask);
  polymorphic_loci = std::move(st.polymorphic);
  n_transitions = st.n_transitions;
  n_transversions = st.n_transversions;
  n_substitutions = st.n_substitutions;
  n_indels = st.n_indels;
  n_transition_sites = st.n_transition_sites;
  n_transversion_sites = st.n_transversion_sites;
  n_substitution_sites = st.n_substitution_sites;
  n_indel_sites = st.n_indel_sites;
  n_observed_sites = st.n_observed_sites;
  NbUsableLoci = st.usable_count;
  NbPolymorphicLoci = st.polymorphic_count;
  return result;
}

BaseComposition PopulDNA::composition() const {
  BaseComposition bc;
  for (int k = 0; k < 4; ++k) bc.freq[k] = base_frequencies[k];
  bc.gc_content = gc_content;
  return bc;
}

void PopulDNA::keep_composition(const BaseComposition& bc) {
  for (int k = 0; k < 4; ++k) base_frequencies[k] = bc.freq[k];
  gc_content = bc.gc_content;
}

void PopulDNA::keep_pair_result(const DnaPairResult& r) {
  pair_distance = r.distance;
  pair_variance = r.variance;
  pair_transitions = r.transitions;
  pair_transversions = r.transversions;
  pair_sites = r.sites;
  pair_differences = r.differences;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pair_table[i][j] = r.pair_table[i][j];
}

// The stored composition goes in, so the function can see an earlier result, and is written back
// whether or not the call succeeds.
bool PopulDNA::comp_nucl_freq() {
  BaseComposition bc = composition();
  const bool ok = ::comp_nucl_freq(bc, sequence_entries());
  keep_composition(bc);
  return ok;
}

// Starts from a blank composition and then overwrites base_frequencies and gc_content, so figures
// held for the whole sample are replaced by those of this call.
int PopulDNA::compute_pairwise_nucl_freq(const std::string& s1, const std::string& s2) {
  BaseComposition bc;
  const int r = ::compute_pairwise_nucl_freq(bc, s1, s2, UsableLocus.empty() ? nullptr : &UsableLocus);
  keep_composition(bc);
  return r;
}

// Genotypic data with GameticPhase 0 that has not been converted goes to compare_phenotypes and
// needs no reference haplotype. Otherwise 0 means the haplotype list is empty, and 1 means the
// comparison ran, whatever it returned.
int PopulDNA::evaluate_polymorphism(const settings& s) {
  // Set first because compare_DNA_sequences passes this limit on.
  AllowedMissingLevel = s.AllowedLevelOfMissingData;
  if (profile.GenotypicData && profile.GameticPhase == 0 && !converted) {
    compare_phenotypes();
    return 1;
  }
  if (!build_arbitrary_haplotype()) return 0;
  compare_DNA_sequences();
  return 1;
}

// Writes to the caller's triangle if triangle_target is set, otherwise to DistanceMatrix, and only
// the second case prints. The mask is passed as null when UsableLocus is empty.
int PopulDNA::compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) {
  DnaPairInput in;
  in.usable_mask = UsableLocus.empty() ? nullptr : &UsableLocus;
  in.missing = profile.MissingData;
  in.weights = DnaWeights{transition_weight, transversion_weight, deletion_weight};
  in.gamma_a = gamma_a;
  BaseComposition bc = composition();
  DnaPairResult work;
  if (!haplo_list.empty()) entry_count = static_cast<int>(haplo_list.size());
  if (triangle_target) {
    // Dropping the old matrix keeps compute_molecular_diversity from taking it for the result of
    // this run.
    DistanceMatrix.reset();
    triangle_filled = dna_distance_matrix(sequence_entries(), distance_method, in, bc, work, scale_to_sites,
                                          NbUsableLoci, *triangle_target, MaxDistance, row_hook(s)) != 0;
    keep_composition(bc);
    keep_pair_result(work);
    return triangle_filled ? 1 : 0;
  }
  const int ok = dna_distance_matrix(sequence_entries(), distance_method, in, bc, work, scale_to_sites,
                                     NbUsableLoci, DistanceMatrix, MaxDistance, row_hook(s));
  // Composition and last pair are stored before the success test, so a failed run changes them as
  // well.
  keep_composition(bc);
  keep_pair_result(work);
  if (!ok) return 0;
  // out is null when the call comes from compute_molecular_diversity.
  print_matrix(out, false, false);
  return 1;
}

// An existing matrix is reused as it stands, even if the weights or method have changed since;
// reset DistanceMatrix to force a new one. The weights are read from the settings only when the
// matrix is built here.
int PopulDNA::compute_molecular_diversity(settings& s) {
  if (!DistanceMatrix) {
    progress_stream() << "\n\t\tComputing distance matrix ... \n";
    const long start = platform::clock_ms();
    take_weights(s);
    const int ok = compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms" << std::endl;
    if (!ok) {
      E.error(ERROR, "PopulDNA::compute_molecular_diversity()", Msg::distance_matrix_not_computable);
      return 0;
    }
  }
  // This test has to precede the calls to front(), which is undefined on an empty list.
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulDNA::compute_molecular_diversity()", Msg::haplotype_list_empty);
    return 0;
  }
  // A run that filled triangle_target succeeds without leaving a matrix here, so this counts as
  // success and the diversity fields keep their earlier values.
  if (!DistanceMatrix) return 1;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulDNA::compute_molecular_diversity()", Msg::no_distance_matrix);
    return 1;
  }
  return diversity_from_matrix(true, dna_method_per_site(distance_method), true, mean_pairwise_differences,
                               mean_pairwise_differences_sd, nucleotide_diversity, nucleotide_diversity_sd);
}
