// Sums of squared differences of a sample and the count vectors that the permutation tests
// hand it its gene copies through.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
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

namespace {

// The number of g = 0, 1, ... with g (as a float) below the sample size.
int copies_of(float size) {
  if (!(size > 0.0f)) return 0;
  if (size <= 16777216.0f) return static_cast<int>(std::ceil(size));  // every g up to it is exact
  int g = 16777216;
  while (g < INT_MAX && static_cast<float>(g) < size) ++g;
  return g;
}

}  // namespace

void Population::SetUpVectorsAfterPermutation(const int* genes) {
  if (perm_counts.empty() || existing_haplo.empty()) return;
  // Counts outside the listed indices are 0: clearing the listed ones clears the vector, so a
  // recount costs the sample size, not the length of the vector.
  for (int k = 0; k < nb_existing_haplo; ++k) perm_counts[static_cast<std::size_t>(existing_haplo[static_cast<std::size_t>(k)])] = 0.0f;
  nb_existing_haplo = 0;
  const std::size_t words = (static_cast<std::size_t>(perm_length) + 63) / 64;
  if (perm_seen.size() != words) perm_seen.assign(words, 0);
  const int copies = copies_of(sample_size);
  for (int g = 0; g < copies; ++g) {
    const int h = genes[g];
    if (h < 0 || h >= perm_length) continue;
    perm_counts[static_cast<std::size_t>(h)] += 1.0f;
    perm_seen[static_cast<std::size_t>(h) / 64] |= std::uint64_t{1} << (h % 64);
  }
  // The haplotypes with a count, in increasing order: the bits of the marks, word by word.
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t bits = perm_seen[w]; bits != 0; bits &= bits - 1)
      existing_haplo[static_cast<std::size_t>(nb_existing_haplo++)] = static_cast<int>(w * 64) + std::countr_zero(bits);
    perm_seen[w] = 0;
  }
}

// Vectors freed by DeletePermutationVectors list nothing.
static int listed(const Population& p) {
  return p.perm_counts.empty() || p.existing_haplo.empty() ? 0 : p.nb_existing_haplo;
}

double& Population::ComputeSSDWP(const DistMat& d) {
  double s = 0.0;
  const int e = listed(*this);
  const int* h = existing_haplo.data();
  const float* n = perm_counts.data();
  if (!d.constant_mode && perm_length <= d.dim) {
    // Every listed index is a row of the triangle; h increases, so (h_k, h_m) is row h_m's column h_k.
    // s starts at +0 and so never becomes -0: adding a term of +-0 leaves it as it is, and the
    // (usually zero) diagonal terms of 0 are skipped.
    for (int k = 0; k < e; ++k) {
      const int hk = h[k];
      const double nk = n[hk];
      const double diagonal = static_cast<double>(d.row(hk)[hk]) * (0.5 * nk * (nk - 1.0));
      if (diagonal != 0.0) s += diagonal;
      for (int m = k + 1; m < e; ++m) {
        const int hm = h[m];
        s += static_cast<double>(d.row(hm)[hk]) * nk * static_cast<double>(n[hm]);
      }
    }
  } else {
    for (int k = 0; k < e; ++k) {
      const int hk = h[k];
      const double nk = n[hk];
      s += static_cast<double>(d(hk, hk)) * (0.5 * nk * (nk - 1.0));
      for (int m = k + 1; m < e; ++m) {
        const int hm = h[m];
        s += static_cast<double>(d(hk, hm)) * nk * static_cast<double>(n[hm]);
      }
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
  const int* h = existing_haplo.data();
  const int* h2 = other->existing_haplo.data();
  const float* n2 = other->perm_counts.data();
  const bool rows = !d.constant_mode && perm_length <= d.dim && other->perm_length <= d.dim;
  for (int k = 0; k < e; ++k) {
    const int hk = h[k];
    const double nk = perm_counts[static_cast<std::size_t>(hk)];
    for (int m = 0; m < f; ++m) {
      const int hm = h2[m];
      const float dist = rows ? (hm < hk ? d.row(hk)[hm] : d.row(hm)[hk]) : d(hk, hm);
      s += static_cast<double>(dist) * nk * static_cast<double>(n2[hm]);
    }
  }
  return s;
}
