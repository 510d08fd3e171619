/*
 * Computes pairwise distances and diversity for a microsatellite sample, with distance_mode
 * choosing the distance. Callbacks given to run_driver set that mode before the matrix code reads
 * it. The matrix goes either to a caller's triangle or to DistanceMatrix, and the diversity step
 * reads the latter, building it first if it is absent.
 */
#include "engine/within/popul_microsat.h"

#include <cmath>

#include "engine/core/errors.h"
#include "engine/data/allelic_distances.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "platform/clock.h"
#include "platform/text_number.h"

PopulMicrosat::PopulMicrosat() { initialize_own(); }

// Copies the Population part alone; the mode and the diversity figures stay at their defaults.
PopulMicrosat::PopulMicrosat(const Population& source) : PopulMicrosat() {
  if (&source == this) return;
  initialize_own();
  Population::operator=(source);
}

PopulMicrosat::PopulMicrosat(const PopulMicrosat& other) : PopulMicrosat() { *this = other; }

PopulMicrosat& PopulMicrosat::operator=(const Population& source) {
  Population::operator=(source);
  return *this;
}

// A new member needs a line here and in initialize_own, since the copy constructor also works
// through this list.
PopulMicrosat& PopulMicrosat::operator=(const PopulMicrosat& o) {
  if (&o == this) return *this;
  PopGenetics::operator=(o);
  mean_pairwise_differences = o.mean_pairwise_differences;
  mean_pairwise_differences_sd = o.mean_pairwise_differences_sd;
  gene_diversity = o.gene_diversity;
  gene_diversity_sd = o.gene_diversity_sd;
  distance_mode = o.distance_mode;
  return *this;
}

PopulMicrosat::~PopulMicrosat() = default;

// Resets only the fields this class adds. Base state such as the usable-locus mask is not touched,
// so this alone does not prepare a used object for another sample.
void PopulMicrosat::initialize_own() {
  distance_mode = 2;
  mean_pairwise_differences = mean_pairwise_differences_sd = 0.0f;
  gene_diversity = gene_diversity_sd = 0.0f;
}

void PopulMicrosat::test_methods(settings& s) {
  DriverTraits traits;
  traits.kind = DriverKind::MICROSAT;
  // Replaces the default mode 2 with 0. The mismatch callback does the same, while the matrix
  // callback takes its mode from the settings.
  traits.prepass_after_examination = [this](const settings&) { distance_mode = 0; };
  traits.matrix_parameters = [this](const settings& r) {
    distance_mode = r.DistanceMethodAMOVA;
    return 0;
  };
  traits.molecular_diversity = [this](DriverSteps& st) { molecular_diversity_block(st); };
  traits.mismatch_parameters = [this](const settings&) {
    distance_mode = 0;
    return 0;
  };
  run_driver(s, traits);
}

// Passes ERROR and an empty message, where the DNA and RFLP samples pass WARNING and a message
// about differing lengths.
int PopulMicrosat::check_data() {
  return check_data_frame("PopulMicrosat::check_data()", "PopulMicrosat::check_data()", ERROR, false, Msg{});
}

int PopulMicrosat::evaluate_polymorphism(const settings& s) { return evaluate_allelic_polymorphism(s); }

// The site-scaling argument is unnamed because it has no effect here: distances are the same
// whatever the caller passes.
int PopulMicrosat::compute_distance_matrix(std::ostream* out, settings* s, int) {
  if (!haplo_list.empty()) entry_count = static_cast<int>(haplo_list.size());
  const std::vector<char>* usable = UsableLocus.empty() ? nullptr : &UsableLocus;
  if (triangle_target) {
    // Releases the old matrix so that it cannot be mistaken for this run's result.
    DistanceMatrix.reset();
    triangle_filled = microsat_distance_matrix(allele_lists(), usable, profile.MissingData, distance_mode,
                                               *triangle_target, MaxDistance, row_hook(s)) != 0;
    return triangle_filled ? 1 : 0;
  }
  if (!microsat_distance_matrix(allele_lists(), usable, profile.MissingData, distance_mode, DistanceMatrix,
                                MaxDistance, row_hook(s)))
    return 0;
  print_matrix(out, false, true);
  return 1;
}

int PopulMicrosat::compute_molecular_diversity(settings& s) {
  if (!DistanceMatrix) {
    progress_stream() << "\t\tComputing distance matrix ... \n";
    const long start = platform::clock_ms();
    compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms\n" << std::endl;
  }
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulMicrosat::compute_molecular_diversity()", Msg::haplotype_list_empty);
    return 0;
  }
  // With triangle_target set the distances went elsewhere, so there is nothing to average and the
  // diversity fields stay unchanged.
  if (!DistanceMatrix) return 1;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulMicrosat::compute_molecular_diversity()", Msg::no_distance_matrix);
    return 1;
  }
  // The first flag is true for mode 0 alone; the default mode 2 passes false.
  return diversity_from_matrix(distance_mode == 0, false, false, mean_pairwise_differences,
                               mean_pairwise_differences_sd, gene_diversity, gene_diversity_sd);
}
