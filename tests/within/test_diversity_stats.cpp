// Theta estimators, gene diversity and the mismatch distribution against independent values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/mismatch.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_standard.h"
#include "tests/within/within_test_util.h"

namespace {

using withintest::add;
using withintest::Haplotypes;

class DiversityStats : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  Haplotypes h;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  // The haplotypes share the text "x" and differ only in their ids, because the statistics tested
  // with this helper depend on the counts alone.
  void fill(PopGenetics& p, std::initializer_list<int> counts) {
    int i = 0;
    for (int c : counts) add(p, h.text("h" + std::to_string(i++), "x"), c);
  }
};

TEST_F(DiversityStats, GeneDiversityAndThetaFromHomozygosity) {
  PopulStandard p;
  fill(p, {3, 2, 2, 1, 1, 1});
  // The squared counts add up to 20, so SampleF = 20 / 100 = 0.2. The unbiased homozygosity is (10
  // * 0.2 - 1) / 9 = 0.1111, and the gene diversity is 1 minus that.
  EXPECT_NEAR(p.calc_sample_sd_heterozygosity(), 0.0754247, 1e-7);
  EXPECT_NEAR(p.calc_sample_homozygosity(), 0.1111111111, 1e-7);
  EXPECT_NEAR(p.GeneDiversity, 0.8888888889, 1e-7);
  EXPECT_NEAR(p.SampleF, 0.2, 1e-7);
  EXPECT_NEAR(p.calc_theta_Hom(), 6.772002, 1e-5);
  EXPECT_NEAR(p.SDThetaHom, 5.690143, 1e-5);
  // The list form uses the list's counts and the sample's own s.d.
  AHaplFreqList list(6);
  for (float c : {3.0f, 2.0f, 2.0f, 1.0f, 1.0f, 1.0f}) list.add(AHaplFreq(c, c * c));
  // Cleared so that the value of the call above cannot be taken for a result of the list form.
  p.ThetaHom = 0.0f;
  EXPECT_NEAR(p.calc_theta_Hom(list), 6.772002, 1e-5);
  EXPECT_NEAR(p.calc_F(list), 0.2, 1e-12);

  struct Case {
    std::initializer_list<int> counts;
    float homozygosity, sd, theta;
  };
  // One haplotype; one gene copy; every gene copy different (theta not computed).
  const Case cases[] = {{{5}, 1.0f, 0.0f, 0.0f}, {{1}, 1.0f, 0.0f, FLT_MAX}, {{1, 1, 1}, 0.0f, 0.2721655f, FLT_MAX}};
  // FLT_MAX marks a theta that could not be computed, which keeps it apart from the true 0 of a
  // sample with one haplotype in several copies.
  for (const Case& c : cases) {
    PopulStandard q;
    fill(q, c.counts);
    EXPECT_FLOAT_EQ(q.calc_sample_homozygosity(), c.homozygosity);
    EXPECT_NEAR(q.calc_sample_sd_heterozygosity(), c.sd, 1e-7);
    EXPECT_EQ(q.calc_theta_Hom(), c.theta);
  }
}

TEST_F(DiversityStats, ThetaFromSegregatingSitesAndPairwiseDifferences) {
  PopulDNA p;
  // theta_pi takes the number of copies from sample_size, so it is set by hand, while theta_S gets
  // it as an argument.
  p.sample_size = 10.0f;
  EXPECT_NEAR(p.theta_S(10, 6), 2.120915, 1e-6);
  EXPECT_NEAR(p.SDThetaS, 1.163854, 1e-6);
  EXPECT_NEAR(p.theta_pi(2.0f), 2.0, 1e-7);
  EXPECT_NEAR(p.SDThetaPi, 1.389555, 1e-6);
  EXPECT_NEAR(p.theta_S(2, 1), 1.0, 1e-7);
  EXPECT_NEAR(p.SDThetaS, 1.0, 1e-7);
  // With one copy there is nothing to compare, so both estimators return 0. The s.d. must become 0
  // too and not keep the value of the previous call.
  EXPECT_EQ(p.theta_S(1, 3), 0.0f);
  EXPECT_EQ(p.SDThetaS, 0.0f);
  p.sample_size = 1.0f;
  EXPECT_EQ(p.theta_pi(2.0f), 0.0f);
  EXPECT_EQ(p.SDThetaPi, 0.0f);
}

TEST_F(DiversityStats, MismatchMomentsFitAndPooledTest) {
  const std::vector<std::int64_t> x = {6, 15, 7, 3, 0, 0, 6, 12, 11, 5, 1};
  // The 66 pairs are those of 12 gene copies. The fit follows from the moments: theta0 =
  // sqrt(variance - mean) = sqrt(10.9270 - 4.5606) = 2.5232, and tau = mean - theta0 = 2.0374.
  const MismatchMoments m = mismatch_moments(x);
  EXPECT_EQ(m.pairs, 66.0);
  EXPECT_NEAR(m.mean, 4.5606060606, 1e-9);
  EXPECT_NEAR(m.variance, 10.9270396270, 1e-9);
  EXPECT_NEAR(m.theta0, 2.5231792577, 1e-9);
  EXPECT_NEAR(m.tau, 2.0374268029, 1e-9);
  EXPECT_NEAR(m.raggedness, 0.0679522498, 1e-9);
  const std::vector<float> e = expected_mismatch(m.theta0, m.tau, m.pairs, 20);
  const double first[] = {2.442, 6.725, 9.885, 10.521, 9.289};
  for (int d = 0; d < 5; ++d) EXPECT_NEAR(e[d], first[d], 0.0006) << d;
  std::vector<std::int64_t> observed = x;
  // The expected counts cover the differences 0 to 20, so the observed ones are extended with
  // zeros to the same 21 classes.
  observed.resize(21, 0);
  const MismatchTest t = mismatch_goodness_of_fit(observed, e, 20);
  EXPECT_NEAR(t.chi2, 70.822656, 1e-4);
  EXPECT_EQ(t.df, 6);
  EXPECT_GT(t.p, 0.0);
  EXPECT_LT(t.p, 1e-12);

  // Counts 3, 4, 2: raggedness 9 / 81; variance below the mean leaves no fit.
  const MismatchMoments small = mismatch_moments({3, 4, 2});
  EXPECT_NEAR(small.mean, 8.0 / 9.0, 1e-12);
  EXPECT_NEAR(small.variance, 11.0 / 18.0, 1e-12);
  // The steps between neighbouring classes are 1, -2 and a final -2 down to zero, whose squares
  // add up to 9. The rise from zero to the first class is not counted.
  EXPECT_NEAR(small.raggedness, 9.0 / 81.0, 1e-12);
  // The variance is below the mean, so variance - mean has no real root and theta0 stays 0. The
  // expected counts are then all 0 and not NaN.
  EXPECT_EQ(small.theta0, 0.0);
  for (float v : expected_mismatch(0.0, 1.0, 9.0, 4)) EXPECT_EQ(v, 0.0f);

  // Large theta0 and tau: finite everywhere, and the counts add up to S0.
  const std::vector<float> wide = expected_mismatch(20.0, 5.0, 1000.0, 1200);
  double sum = 0.0;
  for (float v : wide) {
    ASSERT_TRUE(std::isfinite(v));
    sum += v;
  }
  EXPECT_NEAR(sum, 1000.0, 1e-3);

  // Three pooled classes or fewer: no degrees of freedom left.
  const MismatchTest none = mismatch_goodness_of_fit({10, 20, 10}, {10.0f, 20.0f, 10.0f}, 2);
  // Expected counts of 10, 20 and 10 each stand as a class of their own, and three classes give
  // one degree of freedom.
  EXPECT_EQ(none.df, 1);
  const MismatchTest few = mismatch_goodness_of_fit({10, 20, 1}, {10.0f, 20.0f, 1.0f}, 2);
  EXPECT_EQ(few.df, 0);  // the last class never reaches 5 and is dropped
  // A value outside 0 to 1 marks that no test was made.
  EXPECT_EQ(few.p, -1.0);
}

TEST_F(DiversityStats, MismatchCountsOf2000GeneCopiesAtDistance33) {
  // Two haplotypes of 1000 copies each, 33 sites apart: squares beyond an int.
  PopulDNA p;
  p.profile.DataType = DNA;
  add(p, h.text("a", std::string(33, 'A')), 1000);
  add(p, h.text("b", std::string(33, 'G')), 1000);
  settings s;
  s.AllowedLevelOfMissingData = 0.0f;
  // The order matters for the setup: polymorphism first, then the distance matrix, then the
  // mismatch distribution that reads it.
  p.evaluate_polymorphism(s);
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  ASSERT_EQ(p.MaxDistance, 33);
  ASSERT_EQ(p.compute_mm_distr(std::ofstream(), s), 1);
  // Pairs within the haplotypes: 2 * 1000 * 999 / 2 = 999000 at distance 0. Pairs between them:
  // 1000 * 1000 at distance 33. In the raggedness x33 is squared twice, for the rise to class 33
  // and the fall after it.
  const double x0 = 999000.0, x33 = 1e6, S0 = x0 + x33, q = x33 / S0;
  EXPECT_EQ(p.ObservedMismatch[0], 999000);
  EXPECT_EQ(p.ObservedMismatch[33], 1000000);
  EXPECT_NEAR(p.MismatchMean, 33 * q, 1e-9);
  EXPECT_NEAR(p.MismatchVariance, 33.0 * 33.0 * q * (1 - q) * S0 / (S0 - 1), 1e-6);
  EXPECT_NEAR(p.Raggedness, (x0 * x0 + 2 * x33 * x33) / (S0 * S0), 1e-12);

  // Results of an earlier call never survive a call that cannot compute.
  p.DistanceMatrix.reset();
  EXPECT_EQ(p.compute_mm_distr(std::ofstream(), s), 0);
  EXPECT_FALSE(p.MismatchComputed);
  EXPECT_TRUE(p.ObservedMismatch.empty());
  EXPECT_EQ(p.MismatchMean, 0.0);
  EXPECT_EQ(p.Raggedness, 0.0);
  // A distance beyond MaxDistance, negative or not a number is refused.
  for (double bad : {40.0, -1.0, std::nan("")}) {
    // MaxDistance is still 33 from the matrix computed above, so 40 lies beyond it. A new matrix
    // each time leaves one bad entry to be found.
    p.DistanceMatrix = std::make_unique<RectMat>(2, 2);
    (*p.DistanceMatrix)(1, 0) = bad;
    EXPECT_EQ(p.compute_mm_distr(std::ofstream(), s), 0) << bad;
  }
  E.reset_for_tests();
  const std::string log = testsupport::read_file("Zorvan.log");
  EXPECT_NE(log.find("from function \"PopGenetics::compute_mm_distr()\" : numerical error"), std::string::npos) << log;
}

TEST_F(DiversityStats, MismatchListingOfEveryGeneCopy) {
  PopulDNA p;
  p.profile.DataType = DNA;
  add(p, h.text("a", "ACGT"), 2);
  add(p, h.text("b", "ACGA"), 1);
  settings s;
  p.evaluate_polymorphism(s);
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  // The temporary stream is closed at the end of this statement, so the listing is complete when
  // the next one reads it.
  ASSERT_EQ(p.compute_mm_distr(std::ofstream("listing.txt"), s), 1);
  EXPECT_EQ(testsupport::read_file("listing.txt"), "   0.0\n   0.0   0.0\n   1.0   1.0   0.0\n");
  // One pair is equal and two differ at one site; the vector runs one class past the largest
  // distance.
  EXPECT_EQ(p.ObservedMismatch, (std::vector<std::int64_t>{1, 2, 0}));
}

}  // namespace
