/*
 * Measures how far apart the haplotypes of a sample lie when their allele names are read as
 * numbers, and derives diversity statistics from these distances. compute_molecular_diversity
 * calls compute_distance_matrix when DistanceMatrix is not set yet, then hands over to
 * diversity_from_matrix, which receives the four statistics members as its outputs. distance_mode
 * links the two steps: it selects the term a locus adds to a distance and the first flag given to
 * diversity_from_matrix.
 */
#include "engine/data/popul_microsat.h"

#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "platform/clock.h"
#include "platform/text_number.h"

PopulMicrosat::PopulMicrosat() { initialize_own(); }

// Takes the Population part alone; the statistics stay at zero and distance_mode at 2, as
// initialize_own() leaves them.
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

void PopulMicrosat::initialize_own() {
  // Mode 2 selects squared differences in compute_distance_matrix, as does every value other than
  // 0 and 1.
  distance_mode = 2;
  mean_pairwise_differences = mean_pairwise_differences_sd = 0.0f;
  gene_diversity = gene_diversity_sd = 0.0f;
}

void PopulMicrosat::test_methods(settings& s) {
  if (s.TaskNumber == 0x1000) {
    make_all_blanks(profile.LocusSeparator);
    saved_entry_count = entry_count;
  }
}

int PopulMicrosat::check_data() {
  return check_data_frame("PopulMicrosat::check_data()", "PopulMicrosat::check_data()", ERROR, false, 0);
}

int PopulMicrosat::evaluate_polymorphism(const settings& s) {
  AllowedMissingLevel = s.AllowedLevelOfMissingData;
  // Unphased genotypes are compared as phenotypes until phen_to_gam() has set converted; from then
  // on haplo_list holds haplotypes to compare.
  if (profile.GenotypicData && profile.GameticPhase == 0 && !converted) {
    compare_phenotypes();
    return 1;
  }
  compare_haplotypes();
  return 1;
}

int PopulMicrosat::compute_distance_matrix(std::ostream* out, settings* s, int) {
  const int L = first_entry_loci();
  const std::string missing(1, profile.MissingData);
  return distance_matrix_frame(
      "PopulMicrosat::compute_distance_matrix()", false, true, L > 0, out, s, false, 1.0,
      [&](int i, int j, double& d, double& v) {
        const auto& ai = haplo_list[static_cast<std::size_t>(i)].hapl->alleles;
        const auto& aj = haplo_list[static_cast<std::size_t>(j)].hapl->alleles;
        float sum = 0.0f;
        for (int l = 0; l < L; ++l) {
          const std::size_t ul = static_cast<std::size_t>(l);
          // A locus past the end of UsableLocus counts as usable. Skipped loci add nothing, and
          // the sum is not rescaled for them.
          if (ul < UsableLocus.size() && UsableLocus[ul] == 0) continue;
          if (ul >= ai.size() || ul >= aj.size() || !ai[ul] || !aj[ul]) continue;
          if (ai[ul]->name == missing || aj[ul]->name == missing) continue;
          // The sizes are tested for finiteness as floats because the sum is kept in float: 1e300
          // is finite as a double but is refused here.
          double a = 0.0, b = 0.0;
          // An allele size must be a number (a name like "a12" is not one).
          if (platform::parse_leading_double(ai[ul]->name, a) == 0 ||
              platform::parse_leading_double(aj[ul]->name, b) == 0 || !std::isfinite(static_cast<float>(a)) ||
              !std::isfinite(static_cast<float>(b))) {
            E.error(ERROR, "PopulMicrosat::compute_distance_matrix()", 121);
            return false;
          }
          const float diff = static_cast<float>(a) - static_cast<float>(b);
          // For sizes 12 and 15, mode 0 adds 1, mode 1 adds 3 and the last branch adds 9.
          if (distance_mode == 0)
            sum += std::fabs(diff) > 0.0f ? 1.0f : 0.0f;
          else if (distance_mode == 1)
            sum += std::fabs(diff);
          else
            sum += diff * diff;
        }
        d = sum;
        v = 0.0;
        return true;
      });
}

int PopulMicrosat::compute_molecular_diversity(settings& s) {
  // An existing matrix is reused without comparing it with the current distance_mode.
  if (!DistanceMatrix) {
    progress_stream() << "\t\tComputing distance matrix ... \n";
    const long start = platform::clock_ms();
    compute_distance_matrix(nullptr, &s, 0);
    progress_stream() << "\t\tdone in " << platform::clock_ms() - start << " ms\n" << std::endl;
  }
  if (haplo_list.empty()) {
    E.error(ERROR, "PopulMicrosat::compute_molecular_diversity()", 108);
    return 0;
  }
  // Without a matrix the statistics keep their former values and the result is still 1; 0 is kept
  // for an empty haplotype list.
  if (!DistanceMatrix) return 1;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopulMicrosat::compute_molecular_diversity()", 122);
    return 1;
  }
  return diversity_from_matrix(distance_mode == 0, false, false, mean_pairwise_differences,
                               mean_pairwise_differences_sd, gene_diversity, gene_diversity_sd);
}
