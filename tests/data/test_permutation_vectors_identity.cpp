// Permutation vectors and sums of squares against the straightforward forms (count, then scan
// every haplotype index; double loops through the checked element access), bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/distmat.h"
#include "engine/data/population.h"

namespace {

// One sample seen two ways: counts is indexed by haplotype and covers the full permutation length,
// while existing holds the indices with a non-zero count in ascending order.
struct Reference {
  std::vector<float> counts;
  std::vector<int> existing;
};

// Reads genes while the index is below the float size, so 10.5 takes eleven genes (0 to 10) and 0
// takes none. The caller must supply that many genes, each below length, because nothing here
// checks the bounds.
Reference reference_vectors(const std::vector<int>& genes, float size, int length) {
  Reference r;
  r.counts.assign(static_cast<std::size_t>(length), 0.0f);
  for (int g = 0; static_cast<float>(g) < size; ++g) r.counts[static_cast<std::size_t>(genes[static_cast<std::size_t>(g)])] += 1.0f;
  for (int h = 0; h < length; ++h)
    if (r.counts[static_cast<std::size_t>(h)] != 0.0f) r.existing.push_back(h);
  return r;
}

// Sums distances over unordered pairs of genes: n(n-1)/2 pairs inside a haplotype, n times m
// across two. Counts 3 and 2 give 3 d(k,k) + 6 d(k,m) + 1 d(m,m). The tests compare with exact
// equality, so the order of the additions, the diagonal term first and then rising m, is part of
// the result.
double reference_within(const Reference& r, const DistMat& d) {
  double s = 0.0;
  const std::size_t E = r.existing.size();
  for (std::size_t k = 0; k < E; ++k) {
    const int hk = r.existing[k];
    const float nk = r.counts[static_cast<std::size_t>(hk)];
    s += static_cast<double>(d(hk, hk)) * (0.5 * static_cast<double>(nk) * (static_cast<double>(nk) - 1.0));
    for (std::size_t m = k + 1; m < E; ++m) {
      const int hm = r.existing[m];
      s += static_cast<double>(d(hk, hm)) * static_cast<double>(nk) * static_cast<double>(r.counts[static_cast<std::size_t>(hm)]);
    }
  }
  return s;
}

// Each gene of a meets each gene of b, so nothing is halved and equal haplotypes contribute the
// diagonal. Swapping a and b changes the order of the additions, which can change the last bits.
double reference_between(const Reference& a, const Reference& b, const DistMat& d) {
  double s = 0.0;
  for (int hk : a.existing)
    for (int hm : b.existing)
      s += static_cast<double>(d(hk, hm)) * static_cast<double>(a.counts[static_cast<std::size_t>(hk)]) *
           static_cast<double>(b.counts[static_cast<std::size_t>(hm)]);
  return s;
}

struct Case {
  const char* name;
  int haplotypes;   // rows of the matrix; genes are drawn below it
  int length;       // permutation length (above the rows: the checked access serves)
  float size;       // sample size of each of the two samples
  bool diagonal;    // a non-zero diagonal
  bool constant;    // constant mode, diagonal 0.5, elsewhere 1.25
};

const Case kCases[] = {
    {"few haplotypes", 5, 5, 12.0f, false, false},
    {"one word of marks", 64, 64, 40.0f, false, false},
    {"just past a word", 65, 65, 40.0f, true, false},
    {"many haplotypes", 300, 300, 200.0f, false, false},
    {"size not whole: one more copy", 300, 300, 10.5f, true, false},
    {"empty sample", 20, 20, 0.0f, false, false},
    {"longer vectors than the matrix", 40, 45, 30.0f, false, false},
    {"constant mode", 2, 50, 30.0f, false, true},
};

TEST(PermutationVectors, CountsListsAndSumsEqualTheStraightforwardForms) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(static_cast<unsigned>(c.haplotypes * 7 + c.length));
    DistMat d;
    d.set_size(c.haplotypes);
    std::uniform_real_distribution<float> u(0.0f, 9.0f);
    for (int i = 0; i < c.haplotypes; ++i)
      for (int j = 0; j <= i; ++j) d(i, j) = j < i ? u(rng) + 0.001f * static_cast<float>(i) : (c.diagonal ? u(rng) : 0.0f);
    if (c.constant) {
      d.constant_mode = 1;
      d.diag_value = 0.5f;
      d.off_value = 1.25f;
    }
    // In constant mode the genes range over all 50 indices although the matrix has two rows.
    // Otherwise they stay below the rows: with 40 rows and length 45, counts 40 to 44 remain zero.
    const int draw_below = c.constant ? c.length : c.haplotypes;
    std::uniform_int_distribution<int> gene(0, draw_below - 1);
    Population a, b;
    a.sample_size = b.sample_size = c.size;
    a.CreatePermutationVectors(c.length);
    b.CreatePermutationVectors(c.length);
    // The extra copy serves sizes that are not whole: 10.5 truncates to 10, yet index 10 is still
    // read. For 12.0 the thirteenth gene is spare and must not be counted.
    const std::size_t copies = static_cast<std::size_t>(c.size) + 1;
    // Several permutations of the same vectors: what one leaves must not show in the next.
    for (int round = 0; round < 4; ++round) {
      std::vector<int> ga(copies), gb(copies);
      for (int& g : ga) g = gene(rng);
      // Odd rounds confine b to haplotypes 0 to 2, so counts left over from the wider round before
      // would show up as extra entries.
      for (int& g : gb) g = round % 2 ? gene(rng) % 3 : gene(rng);
      a.SetUpVectorsAfterPermutation(ga.data());
      b.SetUpVectorsAfterPermutation(gb.data());
      const Reference ra = reference_vectors(ga, c.size, c.length);
      const Reference rb = reference_vectors(gb, c.size, c.length);
      std::vector<float> dense, listed;
      for (int h = 0; h < c.length; ++h) dense.push_back(a.perm_count(h));
      // existing_counts is the compact form: its entry k belongs to haplotype existing[k], unlike
      // perm_count, which is asked by haplotype index.
      for (int h : ra.existing) listed.push_back(ra.counts[static_cast<std::size_t>(h)]);
      ASSERT_EQ(dense, ra.counts);
      ASSERT_EQ(a.existing_counts, listed);
      // Only the first nb_existing_haplo entries are compared; whatever the list holds beyond them
      // is not part of the current permutation.
      ASSERT_EQ(std::vector<int>(a.existing_haplo.begin(), a.existing_haplo.begin() + a.nb_existing_haplo), ra.existing);
      ASSERT_EQ(std::vector<int>(b.existing_haplo.begin(), b.existing_haplo.begin() + b.nb_existing_haplo), rb.existing);
      // Exact comparison of doubles is intended: a faster sum must add the same terms in an order
      // that rounds the same way.
      EXPECT_EQ(a.ComputeSSDWP(d), reference_within(ra, d));
      EXPECT_EQ(b.ComputeSSDWP(d), reference_within(rb, d));
      EXPECT_EQ(a.ComputeSSDAP(&b, d), reference_between(ra, rb, d));
      EXPECT_EQ(b.ComputeSSDAP(&a, d), reference_between(rb, ra, d));
    }
  }
}

// Several samples' sums at once, against each sample's own ComputeSSDWP.
struct ManyCase {
  const char* name;
  int haplotypes;            // rows of the matrix
  int length;                // permutation length of every sample
  // The length of this list also sets how many samples are summed together.
  std::vector<float> sizes;  // one sample each
  bool diagonal;
  bool constant;
};

const ManyCase kManyCases[] = {
    {"one sample", 50, 50, {30.0f}, true, false},
    {"two samples", 50, 50, {30.0f, 12.0f}, false, false},
    {"odd count, differing haplotype numbers", 120, 120, {3.0f, 60.0f, 25.0f, 1.0f, 90.0f, 25.0f, 40.0f}, true, false},
    {"equal haplotype numbers, past four", 9, 9, {50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f}, false, false},
    {"empty samples among others", 80, 80, {0.0f, 35.0f, 0.0f, 70.0f, 10.5f}, true, false},
    {"many haplotypes", 300, 300, {400.0f, 150.0f, 290.0f, 80.0f, 333.0f}, false, false},
    {"longer vectors than the matrix", 40, 45, {30.0f, 20.0f, 25.0f}, false, false},
    {"constant mode", 2, 50, {30.0f, 7.0f, 44.0f}, false, true},
};

TEST(PermutationVectors, SeveralSamplesSumAsEachAlone) {
  for (const ManyCase& c : kManyCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(static_cast<unsigned>(c.haplotypes * 13 + static_cast<int>(c.sizes.size())));
    DistMat d;
    d.set_size(c.haplotypes);
    // Magnitudes from 1e-6 to 1e6: the sums round, so that they depend on the order of the terms.
    std::uniform_real_distribution<float> u(1.0f, 10.0f);
    std::uniform_int_distribution<int> scale(-6, 6);
    auto value = [&] { return u(rng) * std::pow(10.0f, static_cast<float>(scale(rng))); };
    for (int i = 0; i < c.haplotypes; ++i)
      for (int j = 0; j <= i; ++j) d(i, j) = j < i ? value() : (c.diagonal ? value() : 0.0f);
    if (c.constant) {
      d.constant_mode = 1;
      d.diag_value = 0.5f;
      d.off_value = 1.25f;
    }
    const std::size_t P = c.sizes.size();
    // Sized once before the addresses are taken; growing the vector later would leave the pointers
    // in ptrs dangling.
    std::vector<Population> pops(P);
    std::vector<Population*> ptrs;
    for (std::size_t i = 0; i < P; ++i) {
      pops[i].sample_size = c.sizes[i];
      pops[i].CreatePermutationVectors(c.length);
      ptrs.push_back(&pops[i]);
    }
    const int draw_below = c.constant ? c.length : c.haplotypes;
    for (int round = 0; round < 3; ++round) {
      std::vector<double> wp(P), per_gene(P);
      for (std::size_t i = 0; i < P; ++i) {
        // Samples draw from ranges of different widths, so that their haplotype numbers differ.
        const int below = std::max(1, draw_below - static_cast<int>(i) * draw_below / static_cast<int>(2 * P));
        // With 7 samples and 120 haplotypes, the first sample draws below 120 and the last below
        // 120 - 720 / 14 = 69.
        std::uniform_int_distribution<int> gene(0, below - 1);
        std::vector<int> genes(static_cast<std::size_t>(c.sizes[i]) + 1);
        for (int& g : genes) g = gene(rng);
        pops[i].SetUpVectorsAfterPermutation(genes.data());
        wp[i] = pops[i].ComputeSSDWP(d);
        // ComputeSSDWP also leaves a per-gene value in the object, so it is saved here before
        // being overwritten below.
        per_gene[i] = pops[i].ssd_wp_per_gene;
        EXPECT_EQ(wp[i], reference_within(reference_vectors(genes, c.sizes[i], c.length), d));
        // Both results are replaced by -1 so that the joint call has to write them; otherwise the
        // values from the single calls would pass unnoticed.
        pops[i].ssd_wp = pops[i].ssd_wp_per_gene = -1.0;
      }
      Population::ComputeSSDWP_all(ptrs.data(), P, d);
      for (std::size_t i = 0; i < P; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pops[i].ssd_wp, wp[i]);
        // NaN does not equal itself, so a per-gene value that is NaN has to be matched with isnan
        // instead of EXPECT_EQ.
        if (std::isnan(per_gene[i]))
          EXPECT_TRUE(std::isnan(pops[i].ssd_wp_per_gene));
        else
          EXPECT_EQ(pops[i].ssd_wp_per_gene, per_gene[i]);
      }
    }
  }
}

}  // namespace
