// Sums of squared differences of a sample and the count vectors that the permutation tests
// hand it its gene copies through.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/data/population.h"

void Population::CreatePermutationVectors(const int& n) {
  perm_length = n > 0 ? n : 0;
  perm_counts.clear();
  existing_haplo.clear();
  existing_counts.clear();
  nb_existing_haplo = 0;
  perm_vectors = perm_length > 0;
}

void Population::SetUpVectorOfExistingHaplotypes() {
  existing_haplo.clear();
  existing_counts.clear();
  nb_existing_haplo = 0;
  if (!perm_vectors) return;
  const int n = std::min<int>(perm_length, static_cast<int>(perm_counts.size()));
  for (int h = 0; h < n; ++h)
    if (perm_counts[static_cast<std::size_t>(h)] != 0.0f) {
      existing_haplo.push_back(h);
      existing_counts.push_back(perm_counts[static_cast<std::size_t>(h)]);
    }
  nb_existing_haplo = static_cast<int>(existing_haplo.size());
}

float Population::perm_count(int h) const {
  const auto end = existing_haplo.begin() + nb_existing_haplo;
  const auto at = std::lower_bound(existing_haplo.begin(), end, h);
  return at != end && *at == h ? existing_counts[static_cast<std::size_t>(at - existing_haplo.begin())] : 0.0f;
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
  if (!perm_vectors) return;
  // Counts by index and marks of the indices met, shared by the samples of a thread: all 0
  // between calls, so a recount costs the sample size and a pass over the marks.
  thread_local std::vector<float> counts;
  thread_local std::vector<std::uint64_t> seen;
  const std::size_t words = (static_cast<std::size_t>(perm_length) + 63) / 64;
  if (counts.size() < static_cast<std::size_t>(perm_length)) counts.resize(static_cast<std::size_t>(perm_length), 0.0f);
  if (seen.size() < words) seen.resize(words, 0);
  existing_haplo.clear();
  existing_counts.clear();
  nb_existing_haplo = 0;
  const int copies = copies_of(sample_size);
  for (int g = 0; g < copies; ++g) {
    const int h = genes[g];
    if (h < 0 || h >= perm_length) continue;
    counts[static_cast<std::size_t>(h)] += 1.0f;
    seen[static_cast<std::size_t>(h) / 64] |= std::uint64_t{1} << (h % 64);
  }
  // The indices with a count, in increasing order: the bits of the marks, word by word.
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t bits = seen[w]; bits != 0; bits &= bits - 1) {
      const int h = static_cast<int>(w * 64) + std::countr_zero(bits);
      existing_haplo.push_back(h);
      existing_counts.push_back(counts[static_cast<std::size_t>(h)]);
      counts[static_cast<std::size_t>(h)] = 0.0f;
    }
    seen[w] = 0;
  }
  nb_existing_haplo = static_cast<int>(existing_haplo.size());
}

// A sample without gene copies has no pairs: its sum is 0, and so is its share per copy.
static double per_gene(double sum, float sample_size) {
  return sample_size > 0.0f ? sum / static_cast<double>(sample_size) : 0.0;
}

// Vectors freed by DeletePermutationVectors list nothing.
static int listed(const Population& p) { return p.perm_vectors ? p.nb_existing_haplo : 0; }

double& Population::ComputeSSDWP(const DistMat& d) {
  double s = 0.0;
  const int e = listed(*this);
  const int* h = existing_haplo.data();
  const float* n = existing_counts.data();
  if (!d.constant_mode && perm_length <= d.dim) {
    // Every listed index is a row of the triangle; h increases, so (h_k, h_m) is row h_m's column h_k.
    // s starts at +0 and so never becomes -0: adding a term of +-0 leaves it as it is, and the
    // (usually zero) diagonal terms of 0 are skipped.
    for (int k = 0; k < e; ++k) {
      const int hk = h[k];
      const double nk = n[k];
      const double diagonal = static_cast<double>(d.row(hk)[hk]) * (0.5 * nk * (nk - 1.0));
      if (diagonal != 0.0) s += diagonal;
      for (int m = k + 1; m < e; ++m) {
        const int hm = h[m];
        s += static_cast<double>(d.row(hm)[hk]) * nk * static_cast<double>(n[m]);
      }
    }
  } else {
    for (int k = 0; k < e; ++k) {
      const int hk = h[k];
      const double nk = n[k];
      s += static_cast<double>(d(hk, hk)) * (0.5 * nk * (nk - 1.0));
      for (int m = k + 1; m < e; ++m) {
        const int hm = h[m];
        s += static_cast<double>(d(hk, hm)) * nk * static_cast<double>(n[m]);
      }
    }
  }
  ssd_wp = s;
  ssd_wp_per_gene = per_gene(s, sample_size);
  return ssd_wp;
}

namespace {

// One sample's sum of squares as ComputeSSDWP forms it from the triangle's rows (not constant mode,
// every index a row), one k at a time: k's diagonal term, then its pairs (k, m), m > k.
struct Chain {
  std::vector<const float*> rows;  // rows of the listed haplotypes
  std::vector<double> counts;      // their counts
  const int* h = nullptr;
  int e = 0, k = 0;
  double sum = 0.0;
  Population* pop = nullptr;

  void start(Population* p, const DistMat& d) {
    pop = p;
    e = listed(*p);
    h = p->existing_haplo.data();
    if (rows.size() < static_cast<std::size_t>(e)) {
      rows.resize(static_cast<std::size_t>(e));
      counts.resize(static_cast<std::size_t>(e));
    }
    for (int j = 0; j < e; ++j) {
      rows[static_cast<std::size_t>(j)] = d.row(h[j]);
      counts[static_cast<std::size_t>(j)] = p->existing_counts[static_cast<std::size_t>(j)];
    }
    k = 0;
    sum = 0.0;
  }
  // Adds k's diagonal term (as ComputeSSDWP does, not when it is 0) and returns k's count.
  double diagonal() {
    const double nk = counts[static_cast<std::size_t>(k)];
    const double t = static_cast<double>(rows[static_cast<std::size_t>(k)][h[k]]) * (0.5 * nk * (nk - 1.0));
    if (t != 0.0) sum += t;
    return nk;
  }
  void finish() const {
    pop->ssd_wp = sum;
    pop->ssd_wp_per_gene = per_gene(sum, pop->sample_size);
  }
};

// The next `steps` values of k of L chains (L <= 4) whose current k have as many pairs left:
// their pairs are added side by side, each chain in its own order. The sums are named scalars,
// so that each stays in a register.
template <int L>
void add_rows(Chain* c, int steps) {
  Chain& c0 = c[0];
  Chain& c1 = c[L > 1 ? 1 : 0];
  Chain& c2 = c[L > 2 ? 2 : 0];
  Chain& c3 = c[L > 3 ? 3 : 0];
  for (int t = 0; t < steps; ++t) {
    const double k0 = c0.diagonal();
    const double k1 = L > 1 ? c1.diagonal() : 0.0;
    const double k2 = L > 2 ? c2.diagonal() : 0.0;
    const double k3 = L > 3 ? c3.diagonal() : 0.0;
    const int len = c0.e - c0.k - 1;
    const float* const* r0 = c0.rows.data() + c0.k + 1;
    const float* const* r1 = c1.rows.data() + c1.k + 1;
    const float* const* r2 = c2.rows.data() + c2.k + 1;
    const float* const* r3 = c3.rows.data() + c3.k + 1;
    const double* n0 = c0.counts.data() + c0.k + 1;
    const double* n1 = c1.counts.data() + c1.k + 1;
    const double* n2 = c2.counts.data() + c2.k + 1;
    const double* n3 = c3.counts.data() + c3.k + 1;
    const int h0 = c0.h[c0.k], h1 = c1.h[c1.k], h2 = c2.h[c2.k], h3 = c3.h[c3.k];
    double s0 = c0.sum, s1 = c1.sum, s2 = c2.sum, s3 = c3.sum;
    for (int i = 0; i < len; ++i) {
      s0 += static_cast<double>(r0[i][h0]) * k0 * n0[i];
      if constexpr (L > 1) s1 += static_cast<double>(r1[i][h1]) * k1 * n1[i];
      if constexpr (L > 2) s2 += static_cast<double>(r2[i][h2]) * k2 * n2[i];
      if constexpr (L > 3) s3 += static_cast<double>(r3[i][h3]) * k3 * n3[i];
    }
    const double s[4] = {s0, s1, s2, s3};
    for (int j = 0; j < L; ++j) {
      c[j].sum = s[j];
      ++c[j].k;
    }
  }
}

constexpr int kChains = 4;

}  // namespace

void Population::ComputeSSDWP_all(Population* const* pops, std::size_t count, const DistMat& d) {
  // Samples in order of their number of listed haplotypes e, kChains at a time. The k of chains with
  // e and e' > e have as many pairs left when the second is e' - e values of k ahead: the chain
  // with the most haplotypes starts alone, the others join it as their counts of pairs match.
  thread_local std::vector<std::pair<int, Population*>> order;
  thread_local Chain chains[kChains];
  order.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Population* p = pops[i];
    if (d.constant_mode || p->perm_length > d.dim)
      p->ComputeSSDWP(d);
    else
      order.emplace_back(listed(*p), p);
  }
  std::sort(order.begin(), order.end(),
            [](const std::pair<int, Population*>& a, const std::pair<int, Population*>& b) { return a.first < b.first; });
  for (std::size_t first = 0; first < order.size(); first += kChains) {
    const int n = static_cast<int>(std::min<std::size_t>(kChains, order.size() - first));
    for (int j = 0; j < n; ++j) chains[j].start(order[first + static_cast<std::size_t>(j)].second, d);
    // Chains n - L .. n - 1 run together while the shorter ones wait.
    for (int L = 1; L <= n; ++L) {
      const int steps = chains[n - L].e - (L < n ? chains[n - L - 1].e : 0);
      Chain* c = chains + (n - L);
      switch (L) {
        case 4: add_rows<4>(c, steps); break;
        case 3: add_rows<3>(c, steps); break;
        case 2: add_rows<2>(c, steps); break;
        default: add_rows<1>(c, steps); break;
      }
    }
    for (int j = 0; j < n; ++j) chains[j].finish();
  }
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
  const float* n2 = other->existing_counts.data();
  const bool rows = !d.constant_mode && perm_length <= d.dim && other->perm_length <= d.dim;
  for (int k = 0; k < e; ++k) {
    const int hk = h[k];
    const double nk = existing_counts[static_cast<std::size_t>(k)];
    for (int m = 0; m < f; ++m) {
      const int hm = h2[m];
      const float dist = rows ? (hm < hk ? d.row(hk)[hm] : d.row(hm)[hk]) : d(hk, hm);
      s += static_cast<double>(dist) * nk * static_cast<double>(n2[m]);
    }
  }
  return s;
}
