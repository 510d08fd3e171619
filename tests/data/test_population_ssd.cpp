/*
 * Checks the sums of distances within and between samples of gene copies, where a sample is an
 * array of haplotype indices. The array is first condensed into counts per index and a list of the
 * indices present, and the sums then work on these counts instead of on single copies. The tests
 * compare them with direct sums over pairs, and check that recounting, deleting and recreating the
 * vectors leaves no stale counts behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/distmat.h"
#include "engine/data/population.h"

namespace {

// Distance matrix of n haplotypes with d(i, j) = |i - j| (zero diagonal), and one override.
DistMat line_matrix(int n) {
  DistMat d;
  d.set_size(n);
  // Only cells with j < i are written, while pair_sum reads indices in either order, so both
  // orders have to reach the same value.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) d(i, j) = static_cast<float>(i - j);
  return d;
}

Population sample_of(const std::vector<int>& genes, int length) {
  Population p;
  // The order matters: the recount receives a bare pointer and takes the number of copies from
  // sample_size, and it needs vectors that already exist. Every index in genes must be below
  // length.
  p.sample_size = static_cast<float>(genes.size());
  p.CreatePermutationVectors(length);
  p.SetUpVectorsAfterPermutation(genes.data());
  return p;
}

// Reference: the sum over unordered pairs of gene copies.
double pair_sum(const std::vector<int>& a, const DistMat& d) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = i + 1; j < a.size(); ++j) s += d(a[i], a[j]);
  return s;
}

}  // namespace

TEST(PopulationSSD, WithinSumsOverPairsOfCopies) {
  // A negative ssd means that the expected value comes from pair_sum; for the mixed row that is
  // 44.
  struct Row {
    const char* name;
    std::vector<int> genes;
    double ssd;
  } rows[] = {
      {"one haplotype", std::vector<int>(10, 1), 0.0},
      {"4 x h0 and 6 x h2 at distance 3", {0, 2, 0, 2, 2, 0, 2, 2, 0, 2}, 72.0},
      {"one copy", {3}, 0.0},
      {"mixed", {4, 0, 1, 1, 3, 4, 0}, -1.0},
  };
  DistMat d = line_matrix(5);
  // line_matrix gives 2 here; with 3 the second row yields 4 * 6 * 3 = 72.
  d(0, 2) = 3.0f;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Population p = sample_of(r.genes, 5);
    const double expected = r.ssd >= 0.0 ? r.ssd : pair_sum(r.genes, d);
    EXPECT_DOUBLE_EQ(p.ComputeSSDWP(d), expected);
    EXPECT_DOUBLE_EQ(p.ssd_wp, expected);
    EXPECT_DOUBLE_EQ(p.ssd_wp_per_gene, expected / static_cast<double>(r.genes.size()));
    EXPECT_DOUBLE_EQ(p.SSDWP_div_freq(d), expected / static_cast<double>(r.genes.size()));
  }
}

TEST(PopulationSSD, ConstantModeCountsTheDiagonal) {
  DistMat d;
  // In this mode two values replace the stored cells: one for equal indices and one for different
  // ones. Only the number of labels is set.
  d.constant_mode = 1;
  d.diag_value = 0.0f;
  d.off_value = 1.0f;
  d.set_label_count(3);
  Population p = sample_of({0, 0, 1, 2, 2, 2}, 3);
  // Pairs with different haplotypes: 6 * 5 / 2 - (1 + 3) = 11.
  EXPECT_DOUBLE_EQ(p.ComputeSSDWP(d), 11.0);
  d.diag_value = 2.0f;
  // Pairs of equal copies weigh 2: 11 + 2 * 4.
  EXPECT_DOUBLE_EQ(p.ComputeSSDWP(d), 19.0);
}

TEST(PopulationSSD, BetweenSamplesIsSymmetric) {
  DistMat d = line_matrix(4);
  Population a = sample_of({0, 0}, 4);
  Population b = sample_of({1, 1, 1}, 4);
  // Every copy of one sample meets every copy of the other: 2 * 3 pairs at distance 1, whichever
  // side makes the call.
  EXPECT_DOUBLE_EQ(a.ComputeSSDAP(&b, d), 6.0);
  EXPECT_DOUBLE_EQ(b.ComputeSSDAP(&a, d), 6.0);
  Population c = sample_of({3, 0, 2}, 4);
  // 2 copies of h0 against h3, h0, h2: 2 * (3 + 0 + 2).
  EXPECT_DOUBLE_EQ(a.ComputeSSDAP(&c, d), 10.0);
  // A null partner contributes 0.
  EXPECT_DOUBLE_EQ(a.ComputeSSDAP(nullptr, d), 0.0);
}

// The counts of indices 0 .. n - 1 as last set up.
std::vector<float> dense_counts(const Population& p, int n) {
  std::vector<float> out;
  for (int h = 0; h < n; ++h) out.push_back(p.perm_count(h));
  return out;
}

TEST(PopulationSSD, RecountReadsSampleSizeEntriesAndListsInOrder) {
  std::vector<int> genes = {4, 1, 4, 0, 1, 4, 2, 2, 2, 2, /* beyond the sample: */ 3, 3};
  Population p;
  // The array has 12 entries but only the first 10 belong to the sample, so index 3 must not be
  // counted.
  p.sample_size = 10.0f;
  p.CreatePermutationVectors(6);
  p.SetUpVectorsAfterPermutation(genes.data());
  ASSERT_EQ(p.nb_existing_haplo, 4);
  // The list may be longer than nb_existing_haplo, so only its first 4 entries are compared. They
  // ascend, and existing_counts runs parallel to them.
  EXPECT_EQ(std::vector<int>(p.existing_haplo.begin(), p.existing_haplo.begin() + 4), (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(p.existing_counts, (std::vector<float>{1, 2, 4, 3}));
  EXPECT_EQ(dense_counts(p, 6), (std::vector<float>{1, 2, 4, 0, 3, 0}));
  // A second recount forgets the first.
  std::vector<int> other(10, 5);
  p.SetUpVectorsAfterPermutation(other.data());
  EXPECT_EQ(p.nb_existing_haplo, 1);
  EXPECT_EQ(p.existing_haplo[0], 5);
  EXPECT_EQ(dense_counts(p, 6), (std::vector<float>{0, 0, 0, 0, 0, 10}));
  // Filled by hand, then listed.
  p.perm_counts = {0, 3, 0, 1, 0, 0};
  p.SetUpVectorOfExistingHaplotypes();
  EXPECT_EQ(p.nb_existing_haplo, 2);
  EXPECT_EQ(p.existing_haplo[0], 1);
  EXPECT_EQ(p.existing_haplo[1], 3);
  // Listing reads the counts given by hand and must not alter them.
  EXPECT_EQ(dense_counts(p, 6), p.perm_counts);
}

TEST(PopulationSSD, DeletedVectorsSumNothing) {
  DistMat d = line_matrix(3);
  Population p = sample_of({0, 2, 2}, 3);
  // Two pairs of h0 with h2 at distance 2 and one pair of equal copies: 2 + 2 + 0.
  EXPECT_DOUBLE_EQ(p.ComputeSSDWP(d), 4.0);
  p.DeletePermutationVectors();
  EXPECT_DOUBLE_EQ(p.ComputeSSDWP(d), 0.0);
  p.CreatePermutationVectors(3);
  EXPECT_EQ(p.nb_existing_haplo, 0);
  EXPECT_EQ(dense_counts(p, 3), (std::vector<float>{0, 0, 0}));
  // A recount after a deletion lists nothing until the vectors are made again.
  std::vector<int> genes = {0, 2, 2};
  p.DeletePermutationVectors();
  p.SetUpVectorsAfterPermutation(genes.data());
  EXPECT_EQ(p.nb_existing_haplo, 0);
}

TEST(PopulationSSD, ASampleWithoutCopiesHasNothingPerCopy) {
  DistMat d = line_matrix(3);
  Population empty = sample_of({}, 3);
  Population other = sample_of({0, 2}, 3);
  // With no copies the mean per copy would be 0 / 0; it is set to 0 instead.
  EXPECT_DOUBLE_EQ(empty.ComputeSSDWP(d), 0.0);
  EXPECT_EQ(empty.ssd_wp_per_gene, 0.0);
  // The batched sums take the same path.
  empty.ssd_wp_per_gene = other.ssd_wp_per_gene = -1.0;
  Population* pops[2] = {&empty, &other};
  // The -1 stored beforehand shows that the batch writes both results, also the 0 of the empty
  // sample. The other sample has one pair at distance 2 over 2 copies, hence 1.
  Population::ComputeSSDWP_all(pops, 2, d);
  EXPECT_EQ(empty.ssd_wp_per_gene, 0.0);
  EXPECT_DOUBLE_EQ(other.ssd_wp_per_gene, 1.0);
}
