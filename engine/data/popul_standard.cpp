/*
 * Compares haplotypes by allele identity: the distance between two of them is the number of usable
 * loci at which both alleles are known and differ. compute_molecular_diversity requests the matrix
 * if DistanceMatrix is not set, then lets diversity_from_matrix fill the mean pairwise differences
 * and the gene diversity with their deviations. Genotypes of unknown phase take the phenotype
 * comparison instead, until they have been converted to haplotypes.
 */
#include "engine/data/popul_standard.h"

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "platform/clock.h"

PopulStandard::PopulStandard() = default;

// The statistics are not part of Population and keep their initial values.
PopulStandard::PopulStandard(const Population& source) : PopulStandard() {
  if (&source != this) Population::operator=(source);
}

PopulStandard::PopulStandard(const PopulStandard& other) : PopulStandard() { *this = other; }

PopulStandard& PopulStandard::operator=(const Population& source) {
  Population::operator=(source);
  return *this;
}

// The base assignment covers the sample itself; the four statistics have to be listed here, and
// the copy constructor relies on the same list.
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
  if (s.TaskNumber == 0x1000) {
    make_all_blanks(profile.LocusSeparator);
    saved_entry_count = entry_count;
  }
}

int PopulStandard::check_data() {
  return check_data_frame("PopulStandard::check_data()", "PopulStandard::check_data()", WARNING, false, 0);
}

int PopulStandard::evaluate_polymorphism(const settings& s) {
  AllowedMissingLevel = s.AllowedLevelOfMissingData;
  if (profile.GenotypicData && profile.GameticPhase == 0 && !converted) {
    compare_phenotypes();
    return 1;
  }
  compare_haplotypes();
  return 1;
}

int PopulStandard::compute_distance_matrix(std::ostream* out, settings* s, int) {
  const int L = first_entry_loci();
  // MissingData is a single character; as a string it can be compared with allele names.
  const std::string missing(1, profile.MissingData);
  return distance_matrix_frame(
      "PopulStandard::compute_distance_matrix()", false, true, L > 0, out, s, false, 1.0,
      [&](int i, int j, double& d, double& v) {
        const auto& ai = haplo_list[static_cast<std::size_t>(i)].hapl->alleles;
        const auto& aj = haplo_list[static_cast<std::size_t>(j)].hapl->alleles;
        int k = 0;
        // With "?" as missing data, the haplotypes A B ? D and A C E F get distance 2: the first
        // locus is equal, the third is skipped, and the second and fourth count.
        for (int l = 0; l < L; ++l) {
          const std::size_t ul = static_cast<std::size_t>(l);
          if (ul < UsableLocus.size() && UsableLocus[ul] == 0) continue;
          if (ul >= ai.size() || ul >= aj.size() || !ai[ul] || !aj[ul]) continue;
          // Alleles are compared by address, so equal alleles must be one shared object; two
          // objects with the same name would count as a difference.
          if (ai[ul] == aj[ul] || ai[ul]->name == missing) continue;
          if (aj[ul]->name != missing) ++k;
        }
        d = k;
        v = 0.0;
        return true;
      });
}

int PopulStandard::compute_molecular_diversity(settings& s) {
  if (!DistanceMatrix) {
    progress_stream() << "\t\tComputing distance matrix ...\n";
    const long start = platform::clock_ms();
    compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms\n" << std::endl;
  }
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulStandard::compute_molecular_diversity(settings& www)", 108);
    return 0;
  }
  // No matrix means no new statistics, yet the result is 1, unlike the 0 for an empty list.
  if (!DistanceMatrix) return 1;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulStandard::compute_molecular_diversity()", 122);
    return 1;
  }
  return diversity_from_matrix(true, false, false, mean_pairwise_differences, mean_pairwise_differences_sd,
                               gene_diversity, gene_diversity_sd);
}
