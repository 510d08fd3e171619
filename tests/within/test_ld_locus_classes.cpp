// One locus against the classes of haplotypes identical at every other locus: the table, and the
// short chain's P over repeated runs against R's fisher.test on it
// (tests/fixtures/within/make_ld_table4_fisher.R).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "tests/within/exact_fixture.h"
#include "tests/within/within_test_util.h"

namespace {

using exacttest::Gamete;
using exacttest::Sample;

// Gametes of three loci (A/a, B/b/c, D/d).
std::vector<Gamete> fixture_gametes() {
  std::ifstream in(testsupport::fixture("within/ld_table4_gametes.txt"));
  std::vector<Gamete> g;
  for (Gamete row; in >> row.text >> row.count;) g.push_back(row);
  return g;
}

class LdLocusClasses : public exacttest::Fixture {
protected:
  void SetUp() override {
    exacttest::Fixture::SetUp();
    s.MarkovChainDememorisationStepsLD = 1000;
  }
};

TEST_F(LdLocusClasses, TableOfTheFirstLocusAgainstTheRest) {
  Sample smp;
  // "?" is missing: that entry is left out.
  std::vector<Gamete> g = fixture_gametes();
  g.push_back({"A?D", 5});
  smp.gametes(g);
  int subset[2] = {1, 0};
  ASSERT_EQ(smp.pop.make_all_table4(subset), 1);
  EXPECT_EQ(subset[0], 2);
  EXPECT_EQ(subset[1], 6);
  // Columns BD, Bd, bd, bD, cD, cd in order of first appearance, with two spare cells.
  const std::vector<std::vector<int>> expected = {
      {7, 2, 1, 0, 3, 1, 0, 0}, {1, 3, 6, 2, 0, 4, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(smp.pop.contingency_table, expected);
  smp.pop.clear_table(subset);

  // A locus with one allele, or one class only, gives no table and no report.
  Sample mono;
  mono.gametes({{"AB", 3}, {"Ab", 2}});
  int first[2] = {1, 0}, second[2] = {1, 1};
  EXPECT_EQ(mono.pop.make_all_table4(first), 0);
  EXPECT_EQ(mono.pop.monomorphic, 1);
  EXPECT_EQ(mono.pop.make_all_table4(second), 0);
  EXPECT_EQ(mono.pop.monomorphic, 1);
  long L = 10000, steps = 5;
  second[0] = 1;
  second[1] = 1;
  EXPECT_EQ(mono.pop.calc_gam_des_prob4(second, L, s, steps), 1.0f);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(s.PrecisionOnPValueLD, 0.0f);
  EXPECT_EQ(second[0], 1);
  EXPECT_EQ(second[1], 1);
  E.reset_for_tests();  // closes the log
  EXPECT_EQ(testsupport::read_file("Zorvan.log"), "");
}

TEST_F(LdLocusClasses, ShortChainAgreesWithFisher) {
  Sample smp;
  smp.gametes(fixture_gametes());
  for (const auto& row : withintest::read_csv("within/ld_table4_fisher.csv")) {
    const int locus = std::stoi(row.at("locus"));
    SCOPED_TRACE("locus " + row.at("locus"));
    const double fisher = std::stod(row.at("p"));
    constexpr int R = 10;
    std::vector<double> runs;
    for (long r = 1; r <= R; ++r) {
      initialize_ran3(-r * 7919 - locus);
      int subset[2] = {1, locus};
      long L = 10000, steps = 0;
      runs.push_back(smp.pop.calc_gam_des_prob4(subset, L, s, steps));
      EXPECT_EQ(steps, 100 * 101);
      EXPECT_EQ(subset[0], 1);
      EXPECT_EQ(subset[1], locus);
    }
    const exacttest::Spread sp = exacttest::spread(runs);
    EXPECT_NEAR(sp.mean, fisher, 4.0 * sp.sd / std::sqrt(R) + 1.0 / (100 * 101));
    EXPECT_GT(sp.sd, 0.0);
  }
}

}  // namespace
