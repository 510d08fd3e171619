/*
 * Tests distances between restriction site haplotypes, written as strings of 0, 1, gap and missing
 * characters. The path runs from a reference string through the classification of sites, which
 * yields a mask and a count of usable sites, to the distance of a pair and then to the matrix of
 * all pairs. Pairs are measured as a number of differences or as a proportion of sites, each with
 * a binomial variance. Failing input must return 0, release the matrix and leave a fixed message
 * in the log.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/data/rflp_distances.h"
#include "tests/support/test_support.h"

namespace {

std::vector<SequenceEntry> entries_of(const std::vector<const char*>& haps) {
  std::vector<SequenceEntry> e;
  // Each string gets count 1, so a sample of three strings has size 3.
  for (const char* h : haps) e.push_back({h, 1});
  return e;
}

// E is reset before and after each test, which lets the refusal test compare its message numbers
// from 1 on. Here log() reads the file without resetting E first.
class RflpLogTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  std::string log() { return testsupport::read_file("Zorvan.log"); }
};

TEST(RflpPairs, DifferencesAndProportionsWithTheirVariances) {
  struct Case {
    const char* s1;
    const char* s2;
    float wdel;
    int differences, sites;
  };
  const Case cases[] = {
      {"1101", "1001", 1.0f, 1, 4},
      {"11-1", "1101", 1.0f, 1, 4},
      {"11-1", "1101", 0.0f, 0, 4},  // the indel site still counts as a site
      {"1?01", "1101", 1.0f, 0, 4},  // missing: a site, never a difference
      {"0000", "1111", 1.0f, 4, 4},
  };
  for (const Case& c : cases) {
    RflpPairInput in;
    in.usable_count = 4;
    in.deletion_weight = c.wdel;
    RflpPairResult r;
    ASSERT_TRUE(diff_no_weight(c.s1, c.s2, in, r));
    // With p the share of differing sites among n, a count has variance p(1 - p)n and a proportion
    // p(1 - p) / n. One difference in 4 sites gives 0.75 and 0.046875.
    const double p = static_cast<double>(c.differences) / c.sites;
    EXPECT_EQ(r.differences, c.differences) << c.s1 << " " << c.s2;
    EXPECT_EQ(r.sites, c.sites);
    EXPECT_FLOAT_EQ(r.distance, static_cast<float>(c.differences));
    EXPECT_FLOAT_EQ(r.variance, static_cast<float>(p * (1 - p) * c.sites));
    // Method 1 selects proportions; the counts of differences and sites behind them are the same.
    ASSERT_TRUE(rflp_pair_distance(1, c.s1, c.s2, in, r));
    EXPECT_FLOAT_EQ(r.distance, static_cast<float>(p));
    EXPECT_FLOAT_EQ(r.variance, static_cast<float>(p * (1 - p) / c.sites));
  }
  // the worked values
  RflpPairInput in;
  in.usable_count = 4;
  RflpPairResult r;
  ASSERT_TRUE(diff_no_weight("1101", "1001", in, r));
  EXPECT_FLOAT_EQ(r.variance, 0.75f);
  ASSERT_TRUE(p_diff("1101", "1001", in, r));
  EXPECT_FLOAT_EQ(r.distance, 0.25f);
  EXPECT_FLOAT_EQ(r.variance, 0.046875f);

  // The mask leaves only the first and last site. Sites are counted along the mask, so the result
  // is 2 although usable_count still says 4.
  const std::vector<char> mask{1, 0, 0, 1};
  in.usable_mask = &mask;
  ASSERT_TRUE(diff_no_weight("1101", "1000", in, r));
  EXPECT_EQ(r.sites, 2);
  EXPECT_EQ(r.differences, 1);
}

TEST(RflpSites, ReferenceAndClassification) {
  const auto e = entries_of({"?-10.1", "1-01.1", "11?1.1"});
  // Per site the first character that is not missing is taken: site 0 skips "?" and gets 1 from
  // the second string, while the gap at site 1 is accepted as it is.
  const std::string ref = build_arbitrary_rflp_reference(e, '?');
  EXPECT_EQ(ref, "1-10.1");  // the separator gets no exception in the reference
  RflpSiteState st;
  // The separator at site 4 is neither usable nor observed, which leaves 5 of 6 sites. Site 1
  // varies by a gap, sites 2 and 3 by 0 against 1. The missing share at site 0 is 1/3, within the
  // limit of 0.5.
  ASSERT_EQ(compare_RFLP_haplotypes(st, ref, e, 3.0f, '?', '.', 1.0f, 0.5f), 1);
  EXPECT_EQ(st.usable_mask, (std::vector<char>{1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(st.n_observed_sites, 5);
  EXPECT_EQ(st.usable_count, 5);
  EXPECT_EQ(st.n_indel_sites, 1);
  EXPECT_EQ(st.n_substitution_sites, 2);
  EXPECT_EQ(st.polymorphic_count, 3);
  EXPECT_FLOAT_EQ(st.missing_fraction[0], 1.0f / 3);

  // without indels the site whose reference is a gap is dropped
  RflpSiteState no_del;
  ASSERT_EQ(compare_RFLP_haplotypes(no_del, ref, e, 3.0f, '?', '.', 0.0f, 0.5f), 1);
  EXPECT_EQ(no_del.usable_mask[1], 0);
  EXPECT_EQ(no_del.usable_count, 4);
  EXPECT_EQ(no_del.n_observed_sites, 4);
  EXPECT_EQ(no_del.n_indel_sites, 0);

  // too much missing data: unusable but observed
  RflpSiteState strict;
  // The limit of 0.2 is now below the missing share of 1/3, so site 0 drops out of the mask.
  ASSERT_EQ(compare_RFLP_haplotypes(strict, ref, e, 3.0f, '?', '.', 1.0f, 0.2f), 1);
  EXPECT_EQ(strict.usable_mask[0], 0);
  EXPECT_EQ(strict.n_observed_sites, 5);
}

TEST_F(RflpLogTest, RefusalsAndTheirReports) {
  RflpSiteState st;
  EXPECT_EQ(compare_RFLP_haplotypes(st, "11", entries_of({"11", "10"}), 0.0f, '?', '.', 1.0f, 0.0f), 0);
  // The mask already has its full length when the zero sample size is refused.
  EXPECT_EQ(st.usable_mask.size(), 2u);
  // An empty reference is refused without a report: the log below has no line for it.
  EXPECT_EQ(compare_RFLP_haplotypes(st, "", entries_of({"11"}), 1.0f, '?', '.', 1.0f, 0.0f), 0);

  // no usable site: every pair is refused, so is the matrix
  RflpPairInput in;
  in.usable_count = 0;
  RflpPairResult work;
  // A matrix exists beforehand, to show that a failed computation releases it and does not leave
  // old values with the caller.
  auto m = std::make_unique<RectMat>(2, 2);
  int maxd = 0;
  EXPECT_EQ(rflp_distance_matrix(entries_of({"11", "10"}), 0, in, work, 0, m, maxd), 0);
  EXPECT_FALSE(m);
  in.usable_count = 2;
  // Strings of unequal length cannot be compared, so this pair fails even with usable sites.
  EXPECT_EQ(rflp_distance_matrix(entries_of({"11", "1"}), 0, in, work, 0, m, maxd), 0);
  EXPECT_FALSE(m);
  EXPECT_EQ(rflp_distance_matrix({}, 0, in, work, 0, m, maxd), 0);
  EXPECT_EQ(log(),
            "   1 <ERROR # 1> from function \"PopulRFLP::compare_RFLP_haplotypes()\" : sample size is zero\n"
            "   2 <ERROR # 2> from function \"PopulRFLP::compute_distance_matrix(ofstream)\" : distance matrix could "
            "not be computed\n"
            "   3 <ERROR # 3> from function \"PopulRFLP::compute_distance_matrix(ofstream)\" : distance matrix could "
            "not be computed\n"
            "   4 <ERROR # 4> from function \"PopulRFLP::compute_distance_matrix()\" : haplotype list is empty\n");
}

TEST(RflpMatrix, LayoutScalingAndReuse) {
  const auto e = entries_of({"1101", "1001", "0011"});
  RflpPairInput in;
  in.usable_count = 4;
  RflpPairResult work;
  std::unique_ptr<RectMat> m;
  int maxd = 0;
  // Distances go below the diagonal and their standard deviations into the mirrored cells above
  // it, so (0, 2) belongs to the pair (2, 0).
  ASSERT_EQ(rflp_distance_matrix(e, 1, in, work, 1, m, maxd), 1);
  // proportions scaled back to numbers of differences per sequence
  EXPECT_FLOAT_EQ((*m)(1, 0), 1.0);
  EXPECT_FLOAT_EQ((*m)(2, 0), 3.0);
  // That pair differs at 3 of 4 sites; the deviation of the proportion, about 0.217, is scaled by
  // the 4 usable sites like the distance itself, giving about 0.866.
  EXPECT_NEAR((*m)(0, 2), std::sqrt(0.75 * 0.25 / 4) * 4, 1e-6);
  EXPECT_EQ(maxd, 3);
  const RectMat* kept = m.get();
  ASSERT_EQ(rflp_distance_matrix(e, 0, in, work, 1, m, maxd), 1);
  EXPECT_EQ(m.get(), kept);  // an existing matrix of the right size is reused
  EXPECT_FLOAT_EQ((*m)(2, 1), 2.0);
  // A count already has variance 0.5 * 0.5 * 4 = 1, so nothing is scaled afterwards.
  EXPECT_NEAR((*m)(1, 2), std::sqrt(0.5 * 0.5 * 4), 1e-6);
  // any code but 1 counts differences, which are not scaled again
  for (const int method : {2, 9, -1}) {
    ASSERT_EQ(rflp_distance_matrix(e, method, in, work, 1, m, maxd), 1) << method;
    EXPECT_FLOAT_EQ((*m)(2, 1), 2.0) << method;
  }
  // more haplotypes than the kept matrix holds: a new matrix of the new size
  const auto more = entries_of({"1101", "1001", "0011", "0000"});
  ASSERT_EQ(rflp_distance_matrix(more, 0, in, work, 0, m, maxd), 1);
  EXPECT_EQ(m->rows, 4);
  EXPECT_FLOAT_EQ((*m)(3, 0), 3.0);
}

}  // namespace
