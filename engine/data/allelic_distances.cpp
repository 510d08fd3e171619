#include "engine/data/allelic_distances.h"

#include <cctype>
#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/data/allele_db.h"
#include "platform/clock.h"
#include "platform/text_number.h"

namespace {

bool usable_locus(const std::vector<char>* mask, std::size_t l) {
  return !mask || (l < mask->size() && (*mask)[l] != 0);
}

bool is_missing(const TAllele* a, char missing) {
  return !a || (a->name.size() == 1 && a->name[0] == missing);
}

using LocusDistance = std::function<bool(const AlleleList&, const AlleleList&, float&)>;

int allelic_matrix(const char* who, const std::vector<const AlleleList*>& haplotypes, const LocusDistance& pair,
                   std::unique_ptr<RectMat>& matrix, int& max_distance, const AlleleRowDone& row_done) {
  matrix.reset();
  if (haplotypes.empty()) {
    E.error(ERROR, std::string(who), 108);
    return 0;
  }
  const int n = static_cast<int>(haplotypes.size());
  auto mat = std::make_unique<RectMat>(n, n);
  max_distance = 0;
  if (_ZOS_) *_ZOS_ << "\t\tBeginning distance computations ...\n";
  const long start = platform::clock_ms();
  if (haplotypes.front() && !haplotypes.front()->empty()) {
    static const AlleleList none;
    for (int i = 0; i < n; ++i) {
      const AlleleList& hi = haplotypes[static_cast<std::size_t>(i)] ? *haplotypes[static_cast<std::size_t>(i)] : none;
      for (int j = 0; j < i; ++j) {
        const AlleleList& hj =
            haplotypes[static_cast<std::size_t>(j)] ? *haplotypes[static_cast<std::size_t>(j)] : none;
        float d = 0.0f;
        if (!pair(hi, hj, d)) return 0;
        (*mat)(i, j) = d;
        if (d > static_cast<float>(max_distance)) max_distance = static_cast<int>(d);
      }
      if (row_done && !row_done()) return 0;
    }
  }
  if (_ZOS_) *_ZOS_ << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n";
  matrix = std::move(mat);
  return 1;
}

}  // namespace

int microsat_allele_size(const std::string& name, float& size) {
  double value = 0.0;
  std::size_t used = platform::parse_leading_double(name, value);
  if (used == 0) return 0;
  while (used < name.size() && std::isspace(static_cast<unsigned char>(name[used]))) ++used;
  if (used != name.size()) return 0;
  size = static_cast<float>(value);
  return std::isfinite(size) ? 1 : 0;
}

bool microsat_distance(const AlleleList& a, const AlleleList& b, const std::vector<char>* usable_mask,
                       char missing, int distance_mode, float& distance) {
  float sum = 0.0f;
  const std::size_t loci = a.size();
  for (std::size_t l = 0; l < loci; ++l) {
    if (!usable_locus(usable_mask, l) || l >= b.size()) continue;
    if (is_missing(a[l], missing) || is_missing(b[l], missing)) continue;
    float x = 0.0f;
    float y = 0.0f;
    if (!microsat_allele_size(a[l]->name, x) || !microsat_allele_size(b[l]->name, y)) {
      E.error(ERROR, "PopulMicrosat::compute_distance_matrix()", 121);
      distance = 0.0f;
      return false;
    }
    const float diff = x - y;
    if (distance_mode == 0) sum += std::fabs(diff) > 0.0f ? 1.0f : 0.0f;
    else if (distance_mode == 1) sum += std::fabs(diff);
    else sum += diff * diff;
  }
  distance = sum;
  return true;
}

float standard_distance(const AlleleList& a, const AlleleList& b, const std::vector<char>* usable_mask,
                        char missing) {
  int k = 0;
  for (std::size_t l = 0; l < a.size(); ++l) {
    if (!usable_locus(usable_mask, l) || l >= b.size() || a[l] == b[l]) continue;
    if (is_missing(a[l], missing) || is_missing(b[l], missing)) continue;
    ++k;
  }
  return static_cast<float>(k);
}

int microsat_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, int distance_mode, std::unique_ptr<RectMat>& matrix, int& max_distance,
                             const AlleleRowDone& row_done) {
  return allelic_matrix(
      "PopulMicrosat::compute_distance_matrix()", haplotypes,
      [&](const AlleleList& a, const AlleleList& b, float& d) {
        return microsat_distance(a, b, usable_mask, missing, distance_mode, d);
      },
      matrix, max_distance, row_done);
}

int standard_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, std::unique_ptr<RectMat>& matrix, int& max_distance,
                             const AlleleRowDone& row_done) {
  return allelic_matrix(
      "PopulStandard::compute_distance_matrix()", haplotypes,
      [&](const AlleleList& a, const AlleleList& b, float& d) {
        d = standard_distance(a, b, usable_mask, missing);
        return true;
      },
      matrix, max_distance, row_done);
}
