// The likelihood-ratio test of linkage disequilibrium on unphased genotypes, repeated with
// distinct seeds on one fixture: the statistic and the mean P against an EM and a Monte-Carlo P
// of our own (tests/fixtures/stats/make_ld_lr_pvalues.py), the printed s.e. against the runs'
// spread.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/stats/lr_sample.h"
#include "tests/support/test_support.h"

namespace {

using namespace lrtest;

// Reads allele pair and count until a row fails to parse, so the end of the file and a malformed
// row both end the sample.
std::vector<Genotype> fixture_genotypes() {
  std::ifstream in(testsupport::fixture("stats/ld_lr_genotypes.txt"));
  std::vector<Genotype> g;
  for (Genotype row; in >> row.c1 >> row.c2 >> row.count;) g.push_back(row);
  return g;
}

struct Reference {
  double p, se, statistic;
};
// Rows are keyed by kind; a repeated kind keeps its last row, and a missing one makes at() throw
// in the test.
std::map<std::string, Reference> fixture_pvalues() {
  std::ifstream in(testsupport::fixture("stats/ld_lr_pvalues.txt"));
  std::map<std::string, Reference> r;
  std::string kind;
  for (Reference v; in >> kind >> v.p >> v.se >> v.statistic;) r[kind] = v;
  return r;
}

struct Case {
  const char* name;
  bool recessive;
};

class LrRepeatedRuns : public exacttest::Fixture, public ::testing::WithParamInterface<Case> {};

TEST_P(LrRepeatedRuns, MeanPAndPrintedErrorMatchTheSpreadOfRuns) {
  const Case c = GetParam();
  // Each engine path has its own reference, since the recessive case gets its null samples by
  // another scheme than the plain one.
  const Reference ref = fixture_pvalues().at(c.recessive ? "resampling" : "permutation");
  // Near 0 or 1 the runs hardly vary and the factor-2 check of the printed error below would mean
  // little.
  ASSERT_GT(ref.p, 0.02);
  ASSERT_LT(ref.p, 0.98);
  lr_settings(s, c.recessive);
  // One sample serves all runs, so only the seed differs between them and the observed statistic
  // must come out the same each time.
  auto smp = lr_sample(fixture_genotypes(), s, c.recessive);
  constexpr int R = 24;
  constexpr long M = 1000;  // 1023 null samples a run
  std::vector<double> p, se;
  for (int r = 0; r < R; ++r) {
    long failures = -1;
    float statistic = 0.0f;
    // Seeds must be below 0 and distinct: -1, -7920, -15839 and so on.
    p.push_back(pair_p(*smp, s, M, -1 - 7919 * r, &failures, &statistic));
    // pair_p leaves its standard error in the settings, where the next run overwrites it, so it is
    // collected right away.
    se.push_back(s.PrecisionOnPValueLD);
    EXPECT_EQ(failures, 0);
    EXPECT_NEAR(statistic, ref.statistic, 1e-3);
  }
  const auto runs = exacttest::spread(p);
  const auto printed = exacttest::spread(se);
  // With 24 runs the first term is about 0.82 of the runs' sd, widened by the reference's own
  // error; 1 / M = 0.001 allows for the step size of P.
  EXPECT_NEAR(runs.mean, ref.p, 4.0 * std::sqrt(runs.sd * runs.sd / R + ref.se * ref.se) + 1.0 / M)
      << "runs' sd " << runs.sd;
  EXPECT_GT(printed.mean, runs.sd / 2.0);
  EXPECT_LT(printed.mean, runs.sd * 2.0);
  std::printf("%s: mean P %.4f (reference %.4f +- %.4f), runs' sd %.4f, mean printed s.e. %.4f\n", c.name,
              runs.mean, ref.p, ref.se, runs.sd, printed.mean);
}

INSTANTIATE_TEST_SUITE_P(Tests, LrRepeatedRuns,
                         ::testing::Values(Case{"Permutation", false}, Case{"RecessiveResampling", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
