/*
 * Keeps the RFLP form of a sample with its settings and results, and directs it to the
 * polymorphism and diversity steps. compute_molecular_diversity asks for a distance matrix when
 * there is none, and compute_distance_matrix puts each requested pair to pair_routine. A pair's
 * results travel through the members pair_distance and pair_variance, not through return values.
 * distance_method affects both the scale of the matrix and the flags given to
 * diversity_from_matrix.
 */
#include "engine/data/popul_rflp.h"

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "platform/clock.h"

PopulRFLP::PopulRFLP() { initialize_RFLP(); }

// Copies the Population part alone: the RFLP members keep the defaults set by initialize_RFLP().
PopulRFLP::PopulRFLP(const Population& source) : PopulRFLP() {
  if (&source == this) return;
  initialize_RFLP();
  Population::operator=(source);
}

PopulRFLP::PopulRFLP(const PopulRFLP& other) : PopulRFLP() { *this = other; }

PopulRFLP& PopulRFLP::operator=(const Population& source) {
  Population::operator=(source);
  return *this;
}

// The copy constructor also goes through this operator, so a new member has to be added here as
// well as to initialize_RFLP(), or copies would carry its default.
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
  // This default holds until compute_molecular_diversity() replaces it with the weight from the
  // settings.
  deletion_weight = 1.0f;
  n_observed_sites = n_indel_sites = n_substitution_sites = 0;
  substitution_flags.clear();
  indel_flags.clear();
  pair_differences = pair_sites = 0;
  pair_distance = pair_variance = 0.0f;
  distance_method = 0;
}

void PopulRFLP::test_methods(settings& s) {
  if (s.TaskNumber == 0x1000) {
    make_all_blanks(profile.LocusSeparator);
    saved_entry_count = entry_count;
  }
}

int PopulRFLP::check_data() {
  return check_data_frame("PopulRFLP::check_data()", "PopulRFLP::check_data", WARNING, true, 139);
}

// Reference haplotype and site classification come with the RFLP site scan.
int PopulRFLP::build_arbitrary_haplotype() { return haplo_list.empty() ? 0 : 1; }

int PopulRFLP::compare_RFLP_haplotypes() { return ReferenceHaplotype.data.empty() || sample_size == 0.0f ? 0 : 1; }

// The RFLP pair distances are not wired in yet: no pair can be computed.
bool PopulRFLP::pair_routine(const std::string&, const std::string&) { return false; }

int PopulRFLP::evaluate_polymorphism(const settings& s) {
  AllowedMissingLevel = s.AllowedLevelOfMissingData;
  if (profile.GenotypicData && profile.GameticPhase == 0 && !converted) {
    compare_phenotypes();
    return 1;
  }
  // An empty haplotype list ends the evaluation with 0. The result of the comparison that follows
  // is not passed on.
  if (!build_arbitrary_haplotype()) return 0;
  compare_RFLP_haplotypes();
  return 1;
}

int PopulRFLP::compute_distance_matrix(std::ostream* out, settings* s, int scale_to_sites) {
  // The first entry stands for the whole list here, while the pair function dereferences hapl of
  // both entries without a test, so the list must hold no null definitions.
  const bool data_present = !haplo_list.empty() && haplo_list.front().hapl && !haplo_list.front().hapl->data.empty();
  // Both conditions are needed for scaling: with 40 usable loci m is 40 when scale_to_sites and
  // distance_method are nonzero, and 1 otherwise. compute_molecular_diversity() passes 0 and so
  // gets 1.
  const double m = scale_to_sites != 0 && distance_method != 0 ? NbUsableLoci : 1;
  return distance_matrix_frame(
      "PopulRFLP::compute_distance_matrix()", true, false, data_present, out, s, true, m,
      [this](int i, int j, double& d, double& v) {
        const auto& a = haplo_list[static_cast<std::size_t>(i)].hapl->data;
        const auto& b = haplo_list[static_cast<std::size_t>(j)].hapl->data;
        // pair_distance and pair_variance are read after a true result; a refused pair raises
        // error 136 and is reported to the frame as false.
        if (!pair_routine(a, b)) {
          E.error(ERROR, "PopulRFLP::compute_distance_matrix(ofstream)", 136);
          return false;
        }
        d = pair_distance;
        v = pair_variance;
        return true;
      });
}

int PopulRFLP::compute_molecular_diversity(settings& s) {
  if (!DistanceMatrix) {
    progress_stream() << "\t\tComputing distance matrix ...\n";
    const long start = platform::clock_ms();
    // The weight is taken over just before a matrix is requested; when a matrix already exists,
    // deletion_weight stays as it was.
    deletion_weight = s.DeletionWeight;
    compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms\n" << std::endl;
  }
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulRFLP::compute_molecular_diversity(settings& www)", 108);
    return 0;
  }
  // The missing matrix gives 1 and leaves the statistics untouched, whereas the empty list above
  // gives 0.
  if (!DistanceMatrix) return 1;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulRFLP::compute_molecular_diversity()", 122);
    return 1;
  }
  return diversity_from_matrix(true, distance_method != 0, false, mean_pairwise_differences,
                               mean_pairwise_differences_sd, nucleotide_diversity, nucleotide_diversity_sd);
}
