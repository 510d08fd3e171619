// The likelihood-ratio test of Hardy-Weinberg proportions at one locus against the chi-square
// distribution: statistic, degrees of freedom and P against scipy
// (tests/fixtures/within/make_hw_lr_chi_square.py) on genotypes of three loci.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/core/errors.h"
#include "tests/within/exact_fixture.h"
#include "tests/within/within_test_util.h"

namespace {

using exacttest::Genotype;
using exacttest::Sample;

class HwChiSquare : public exacttest::Fixture {};

TEST_F(HwChiSquare, StatisticAndPAgreeWithScipy) {
  Sample smp;
  std::ifstream in(testsupport::fixture("within/hw_lr_genotypes.txt"));
  std::vector<Genotype> genotypes;
  for (Genotype g; in >> g.c1 >> g.c2 >> g.count;) genotypes.push_back(g);
  smp.genotypes(genotypes);
  const auto expected = withintest::read_csv("within/hw_lr_chi_square.csv");
  ASSERT_EQ(expected.size(), 3u);
  for (const auto& row : expected) {
    SCOPED_TRACE("locus " + row.at("locus"));
    const int subset[2] = {1, std::stoi(row.at("locus"))};
    float statistic = -1.0f;
    int df = -1;
    const float P = smp.pop.make_hw_test1(subset, statistic, df);
    const double p = std::stod(row.at("p"));
    EXPECT_EQ(df, std::stoi(row.at("df")));
    EXPECT_NEAR(statistic, std::stod(row.at("statistic")), 1e-4);
    EXPECT_NEAR(P, p, 1e-4 * p);
    EXPECT_EQ(smp.pop.monomorphic, df == 0 ? 1 : 0);
  }
  E.reset_for_tests();  // closes the log
  EXPECT_EQ(testsupport::read_file("Zorvan.log"), "");
}

}  // namespace
