// Sums of squared differences of a sample and the count vectors that the permutation tests
// hand it its gene copies through.
#include <algorithm>
#include <new>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/data/population.h"

void Population::CreatePermutationVectors(const int& n) {
  perm_length = n > 0 ? n : 0;
  try {
    perm_counts.assign(static_cast<std::size_t>(perm_length), 0.0f);
    existing_haplo.assign(static_cast<std::size_t>(perm_length), 0);
  } catch (const std::bad_alloc&) {
    perm_counts.clear();
    existing_haplo.clear();
    nb_existing_haplo = 0;
    E.error(MEMORY, "Population::CreatePermutationVectors()", 0);
    return;
  }
  nb_existing_haplo = 0;
}

void Population::SetUpVectorOfExistingHaplotypes() {
  nb_existing_haplo = 0;
  const int n = std::min<int>(perm_length, static_cast<int>(perm_counts.size()));
  for (int h = 0; h < n; ++h)
    if (perm_counts[static_cast<std::size_t>(h)] != 0.0f)
      existing_haplo[static_cast<std::size_t>(nb_existing_haplo++)] = h;
}

void Population::SetUpVectorsAfterPermutation(const int* genes) {
  if (perm_counts.empty() || existing_haplo.empty()) return;
  // Counts outside the listed indices are 0: clearing the listed ones clears the vector, so a
  // recount costs the sample size, not the length of the vector.
  for (int k = 0; k < nb_existing_haplo; ++k) perm_counts[static_cast<std::size_t>(existing_haplo[static_cast<std::size_t>(k)])] = 0.0f;
  nb_existing_haplo = 0;
  for (int g = 0; static_cast<float>(g) < sample_size; ++g) {
    const int h = genes[g];
    if (h < 0 || h >= perm_length) continue;
    float& c = perm_counts[static_cast<std::size_t>(h)];
    if (c == 0.0f) existing_haplo[static_cast<std::size_t>(nb_existing_haplo++)] = h;
    c += 1.0f;
  }
  std::sort(existing_haplo.begin(), existing_haplo.begin() + nb_existing_haplo);
}

// Vectors freed by DeletePermutationVectors list nothing.
static int listed(const Population& p) {
  return p.perm_counts.empty() || p.existing_haplo.empty() ? 0 : p.nb_existing_haplo;
}

double& Population::ComputeSSDWP(const DistMat& d) {
  double s = 0.0;
  const int e = listed(*this);
  for (int k = 0; k < e; ++k) {
    const int hk = existing_haplo[static_cast<std::size_t>(k)];
    const float nk = perm_counts[static_cast<std::size_t>(hk)];
    s += static_cast<double>(d(hk, hk)) * (0.5 * static_cast<double>(nk) * (static_cast<double>(nk) - 1.0));
    for (int m = k + 1; m < e; ++m) {
      const int hm = existing_haplo[static_cast<std::size_t>(m)];
      s += static_cast<double>(d(hk, hm)) * static_cast<double>(nk) *
           static_cast<double>(perm_counts[static_cast<std::size_t>(hm)]);
    }
  }
  ssd_wp = s;
  ssd_wp_per_gene = s / static_cast<double>(sample_size);
  return ssd_wp;
}

double& Population::SSDWP_div_freq(const DistMat& d) {
  ComputeSSDWP(d);
  return ssd_wp_per_gene;
}

double Population::ComputeSSDAP(const Population* other, const DistMat& d) const {
  double s = 0.0;
  if (other == nullptr) return s;
  const int e = listed(*this);
  const int f = listed(*other);
  for (int k = 0; k < e; ++k) {
    const int hk = existing_haplo[static_cast<std::size_t>(k)];
    const double nk = perm_counts[static_cast<std::size_t>(hk)];
    for (int m = 0; m < f; ++m) {
      const int hm = other->existing_haplo[static_cast<std::size_t>(m)];
      s += static_cast<double>(d(hk, hm)) * nk *
           static_cast<double>(other->perm_counts[static_cast<std::size_t>(hm)]);
    }
  }
  return s;
}
