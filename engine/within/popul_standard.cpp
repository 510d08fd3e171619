/*
 * Computes within-sample statistics for standard data by handing the driver a few traits and a
 * callback, so that run_driver decides the order of the steps. The pairwise distance matrix is the
 * state the steps share: compute_distance_matrix fills it, and compute_molecular_diversity builds
 * it on demand and turns it into the four diversity results.
 */
#include "engine/within/popul_standard.h"

#include "engine/core/errors.h"
#include "engine/data/allelic_distances.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "platform/clock.h"

PopulStandard::PopulStandard() = default;

// Takes over the Population part alone; the four diversity results stay at 0 until they are
// computed.
PopulStandard::PopulStandard(const Population& source) : PopulStandard() {
  if (&source != this) Population::operator=(source);
}

PopulStandard::PopulStandard(const PopulStandard& other) : PopulStandard() { *this = other; }

PopulStandard& PopulStandard::operator=(const Population& source) {
  Population::operator=(source);
  return *this;
}

// Copies the results one by one, so a field added to the class must be added here too; the copy
// constructor also relies on this operator.
PopulStandard& PopulStandard::operator=(const PopulStandard& o) {
  if (&o == this) return *this;
  PopGenetics::operator=(o);
  gene_diversity = o.gene_diversity;
  gene_diversity_sd = o.gene_diversity_sd;
  mean_pairwise_differences = o.mean_pairwise_differences;
  mean_pairwise_differences_sd = o.mean_pairwise_differences_sd;
  return *this;
}

PopulStandard::~PopulStandard() = default;

void PopulStandard::test_methods(settings& s) {
  DriverTraits traits;
  traits.kind = DriverKind::STANDARD;
  traits.matrix_parameters = [](const settings&) { return 0; };
  traits.standard_steps = 2;
  traits.molecular_diversity = [this](DriverSteps& st) { molecular_diversity_block(st); };
  run_driver(s, traits);
}

int PopulStandard::check_data() {
  return check_data_frame("PopulStandard::check_data()", "PopulStandard::check_data()", WARNING, false, Msg{});
}

int PopulStandard::evaluate_polymorphism(const settings& s) { return evaluate_allelic_polymorphism(s); }

int PopulStandard::compute_distance_matrix(std::ostream* out, settings* s, int) {
  if (!haplo_list.empty()) entry_count = static_cast<int>(haplo_list.size());
  const std::vector<char>* usable = UsableLocus.empty() ? nullptr : &UsableLocus;
  // With triangle_target set, the distances go there and nothing is printed. DistanceMatrix is
  // emptied first, so an older square matrix cannot be taken for the current one.
  if (triangle_target) {
    DistanceMatrix.reset();
    triangle_filled = standard_distance_matrix(allele_lists(), usable, profile.MissingData, *triangle_target,
                                               MaxDistance, row_hook(s)) != 0;
    return triangle_filled ? 1 : 0;
  }
  if (!standard_distance_matrix(allele_lists(), usable, profile.MissingData, DistanceMatrix, MaxDistance,
                                row_hook(s)))
    return 0;
  print_matrix(out, false, true);
  return 1;
}

int PopulStandard::compute_molecular_diversity(settings& s) {
  if (!DistanceMatrix) {
    progress_stream() << "\t\tComputing distance matrix ...\n";
    const long start = platform::clock_ms();
    compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms\n" << std::endl;
  }
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulStandard::compute_molecular_diversity(settings& www)", Msg::haplotype_list_empty);
    return 0;
  }
  // Null here when the distances went to triangle_target, for instance: the call ends with 1 and
  // the four results keep their earlier values.
  if (!DistanceMatrix) return 1;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulStandard::compute_molecular_diversity()", Msg::no_distance_matrix);
    return 1;
  }
  return diversity_from_matrix(true, false, false, mean_pairwise_differences, mean_pairwise_differences_sd,
                               gene_diversity, gene_diversity_sd);
}
