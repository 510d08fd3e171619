/*
 * Compares RFLP haplotypes site by site, builds their distance matrix and derives diversity from
 * it. Free functions do the calculation on small structs filled from the members, and their
 * results are copied back. run_driver receives callbacks that set the deletion weight and distance
 * method for the different analyses. The usable-site mask and count come from
 * evaluate_polymorphism, so it must run before distances that are to respect them.
 */
#include "engine/within/popul_rflp.h"

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "platform/clock.h"

PopulRFLP::PopulRFLP() { initialize_RFLP(); }

// Takes over the Population part and nothing more, so the deletion weight is 1 and the method 0
// until a callback or caller sets them.
PopulRFLP::PopulRFLP(const Population& source) : PopulRFLP() {
  if (&source == this) return;
  initialize_RFLP();
  Population::operator=(source);
}

PopulRFLP::PopulRFLP(const PopulRFLP& other) : PopulRFLP() { *this = other; }

// Flags, counts and pair results of the previous sample remain; initialize_RFLP clears them and
// has to be called before this assignment, because it also resets the base class.
PopulRFLP& PopulRFLP::operator=(const Population& source) {
  Population::operator=(source);
  return *this;
}

// Member-by-member list, to be extended together with initialize_RFLP whenever a field is added.
PopulRFLP& PopulRFLP::operator=(const PopulRFLP& o) {
  if (&o == this) return *this;
  PopGenetics::operator=(o);
  nucleotide_diversity = o.nucleotide_diversity;
  nucleotide_diversity_sd = o.nucleotide_diversity_sd;
  mean_pairwise_differences = o.mean_pairwise_differences;
  mean_pairwise_differences_sd = o.mean_pairwise_differences_sd;
  deletion_weight = o.deletion_weight;
  n_observed_sites = o.n_observed_sites;
  n_indel_sites = o.n_indel_sites;
  n_substitution_sites = o.n_substitution_sites;
  substitution_flags = o.substitution_flags;
  indel_flags = o.indel_flags;
  pair_differences = o.pair_differences;
  pair_sites = o.pair_sites;
  pair_distance = o.pair_distance;
  pair_variance = o.pair_variance;
  distance_method = o.distance_method;
  return *this;
}

PopulRFLP::~PopulRFLP() = default;

void PopulRFLP::initialize_RFLP() {
  PopGenetics::initialize();
  nucleotide_diversity = nucleotide_diversity_sd = mean_pairwise_differences = 0.0f;
  mean_pairwise_differences_sd = 0.0f;
  deletion_weight = 1.0f;
  n_observed_sites = n_indel_sites = n_substitution_sites = 0;
  substitution_flags.clear();
  indel_flags.clear();
  pair_differences = pair_sites = 0;
  pair_distance = pair_variance = 0.0f;
  distance_method = 0;
}

// Each parameter callback sets both the deletion weight and the method, so none of them inherits a
// value from an earlier analysis.
void PopulRFLP::test_methods(settings& s) {
  DriverTraits traits;
  traits.kind = DriverKind::RFLP;
  traits.prepass_after_examination = [this](const settings& r) {
    distance_method = 0;
    deletion_weight = r.DeletionWeight;
  };
  traits.matrix_parameters = [this](const settings& r) {
    deletion_weight = r.DeletionWeight;
    distance_method = r.DistanceMethodAMOVA;
    // Any nonzero method is reduced to 1, so 2 returns 1 and 0 returns 0; the mismatch callback
    // returns 1 regardless of its method.
    return r.DistanceMethodAMOVA != 0 ? 1 : 0;
  };
  traits.standard_ending = "\n\n(Standard deviation is for the sampling process)\n";
  traits.molecular_diversity = [this](DriverSteps& st) { molecular_diversity_block(st); };
  traits.mismatch_parameters = [this](const settings& r) {
    deletion_weight = r.DeletionWeight;
    distance_method = r.MismatchDistanceMethod;
    return 1;
  };
  traits.mismatch_method = [this](std::ostream& out) { mismatch_method_line(out); };
  run_driver(s, traits);
}

int PopulRFLP::check_data() {
  return check_data_frame("PopulRFLP::check_data()", "PopulRFLP::check_data", WARNING, true, Msg::rflp_lengths_differ);
}

// Keeps a reference that already has data, so repeated evaluations compare against the same
// haplotype. Only an empty haplotype list gives 0.
int PopulRFLP::build_arbitrary_haplotype() {
  if (haplo_list.empty()) return 0;
  if (!ReferenceHaplotype.data.empty()) return 1;
  ReferenceHaplotype.id = "Arbitrary reference haplotype";
  ReferenceHaplotype.data = build_arbitrary_rflp_reference(sequence_entries(), profile.MissingData);
  return 1;
}

// Lends the flag vectors, missing fractions and masks to the state by moving them, then takes them
// back. The members must not be read in between, and a field added to one half must be added to
// the other.
int PopulRFLP::compare_RFLP_haplotypes() {
  RflpSiteState st;
  st.substitution_flags = std::move(substitution_flags);
  st.indel_flags = std::move(indel_flags);
  st.missing_fraction = std::move(MissingFraction);
  st.usable_mask = std::move(UsableLocus);
  st.polymorphic = std::move(polymorphic_loci);
  st.n_observed_sites = n_observed_sites;
  st.n_indel_sites = n_indel_sites;
  st.n_substitution_sites = n_substitution_sites;
  st.usable_count = NbUsableLoci;
  st.polymorphic_count = NbPolymorphicLoci;
  // Without the leading :: the name would resolve to this method and the arguments would not fit.
  const int result =
      ::compare_RFLP_haplotypes(st, ReferenceHaplotype.data, sequence_entries(), sample_size, profile.MissingData,
                                profile.LocusSeparator, deletion_weight, AllowedMissingLevel);
  substitution_flags = std::move(st.substitution_flags);
  indel_flags = std::move(st.indel_flags);
  MissingFraction = std::move(st.missing_fraction);
  UsableLocus = std::move(st.usable_mask);
  polymorphic_loci = std::move(st.polymorphic);
  n_observed_sites = st.n_observed_sites;
  n_indel_sites = st.n_indel_sites;
  n_substitution_sites = st.n_substitution_sites;
  NbUsableLoci = st.usable_count;
  NbPolymorphicLoci = st.polymorphic_count;
  return result;
}

// Built anew for each use so that it carries the current weight, method-independent limits and
// mask. The mask is borrowed, not copied, so the result must not outlive this object; an empty
// mask becomes null.
RflpPairInput PopulRFLP::pair_input() const {
  RflpPairInput in;
  in.usable_mask = UsableLocus.empty() ? nullptr : &UsableLocus;
  in.usable_count = NbUsableLoci;
  in.missing = profile.MissingData;
  in.deletion_weight = deletion_weight;
  return in;
}

void PopulRFLP::keep_pair_result(const RflpPairResult& r) {
  pair_distance = r.distance;
  pair_variance = r.variance;
  pair_differences = r.differences;
  pair_sites = r.sites;
}

// The pair fields are overwritten even when the routine returns false, so check the return value
// before using them. p_diff behaves the same way.
bool PopulRFLP::diff_no_weight(const std::string& s1, const std::string& s2) {
  RflpPairResult r;
  const bool ok = ::diff_no_weight(s1, s2, pair_input(), r);
  keep_pair_result(r);
  return ok;
}

bool PopulRFLP::p_diff(const std::string& s1, const std::string& s2) {
  RflpPairResult r;
  const bool ok = ::p_diff(s1, s2, pair_input(), r);
  keep_pair_result(r);
  return ok;
}

// Unconverted genotypic data with GameticPhase 0 is handled by compare_phenotypes and returns
// before a reference is built. For other data the missing-data limit set on the first line is what
// compare_RFLP_haplotypes applies.
int PopulRFLP::evaluate_polymorphism(const settings& s) {
  AllowedMissingLevel = s.AllowedLevelOfMissingData;
  if (profile.GenotypicData && profile.GameticPhase == 0 && !converted) {
    compare_phenotypes();
    return 1;
  }
  if (!build_arbitrary_haplotype()) return 0;
  compare_RFLP_haplotypes();
  return 1;
}

// The result lands in triangle_target if there is one, without printing, and otherwise in
// DistanceMatrix, which is printed after success.
int PopulRFLP::compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) {
  RflpPairResult work;
  // With an empty list the earlier entry_count is left standing.
  if (!haplo_list.empty()) entry_count = static_cast<int>(haplo_list.size());
  if (triangle_target) {
    // A matrix from a previous run would otherwise still be found by compute_molecular_diversity.
    DistanceMatrix.reset();
    triangle_filled = rflp_distance_matrix(sequence_entries(), distance_method, pair_input(), work, scale_to_sites,
                                           *triangle_target, MaxDistance, row_hook(s)) != 0;
    keep_pair_result(work);
    return triangle_filled ? 1 : 0;
  }
  const int ok = rflp_distance_matrix(sequence_entries(), distance_method, pair_input(), work, scale_to_sites,
                                      DistanceMatrix, MaxDistance, row_hook(s));
  // Stored ahead of the success test, so the pair fields reflect the latest run even if it failed.
  keep_pair_result(work);
  if (!ok) return 0;
  print_matrix(out, true, false);
  return 1;
}

// Builds the matrix only when none exists, with the distance_method already set on the object. A
// changed method or deletion weight therefore has no effect until DistanceMatrix is reset.
int PopulRFLP::compute_molecular_diversity(settings& s) {
  if (!DistanceMatrix) {
    progress_stream() << "\t\tComputing distance matrix ...\n";
    const long start = platform::clock_ms();
    deletion_weight = s.DeletionWeight;
    compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms\n" << std::endl;
  }
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulRFLP::compute_molecular_diversity(settings& www)", Msg::haplotype_list_empty);
    return 0;
  }
  if (!DistanceMatrix) return 1;
  // The null test comes first so that data is never reached through a null hapl.
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulRFLP::compute_molecular_diversity()", Msg::no_distance_matrix);
    return 1;
  }
  // Whether the distances count as per-site is worked out from distance_method, so it must still
  // be the method the matrix was built with.
  return diversity_from_matrix(true, rflp_method_per_site(distance_method), false, mean_pairwise_differences,
                               mean_pairwise_differences_sd, nucleotide_diversity, nucleotide_diversity_sd);
}
