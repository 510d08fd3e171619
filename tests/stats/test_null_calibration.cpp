// Null calibration of the permutation and resampling tests: on data sets simulated without the
// effect tested (linkage equilibrium, no population structure), with fixed seeds, the P values
// must be uniform (Kolmogorov-Smirnov).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/between/amova.h"
#include "tests/between/amova_test_util.h"
#include "tests/stats/lr_sample.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kDataSets = 200;
// Lowest Kolmogorov-Smirnov P still accepted as uniform.
constexpr double kLevel = 0.001;

// Kolmogorov-Smirnov P of the sample against the uniform distribution on [0, 1]: the asymptotic
// distribution of sqrt(n) D, with Stephens' correction for small n.
double ks_uniform_p(std::vector<double> p) {
  std::sort(p.begin(), p.end());
  const double n = static_cast<double>(p.size());
  double D = 0.0;
  // The empirical distribution jumps from i / n to (i + 1) / n at the sorted p[i], so the largest
  // gap can lie on either side of the jump and both are tried.
  for (std::size_t i = 0; i < p.size(); ++i)
    D = std::max({D, (static_cast<double>(i) + 1.0) / n - p[i], p[i] - static_cast<double>(i) / n});
  const double lambda = (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n)) * D;
  // For lambda near 0 the 100 alternating terms all approach 2 in size and cancel to 0, which
  // would turn a perfect fit into P = 0. Below 0.3 the true P is 1 to four decimals.
  if (lambda < 0.3) return 1.0;
  double q = 0.0;
  for (int k = 1; k <= 100; ++k) q += (k % 2 ? 2.0 : -2.0) * std::exp(-2.0 * k * k * lambda * lambda);
  return std::clamp(q, 0.0, 1.0);
}

TEST(KolmogorovSmirnov, TellsUniformFromSkewed) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> flat, squared;
  for (int i = 0; i < kDataSets; ++i) {
    flat.push_back(u(rng));
    // The square of a uniform value has distribution function sqrt(x), which departs from x by up
    // to 0.25, far too much for 200 values to pass.
    squared.push_back(flat.back() * flat.back());
  }
  EXPECT_GT(ks_uniform_p(flat), kLevel);
  EXPECT_LT(ks_uniform_p(squared), 1e-6);
  // Evenly spread values shrunk towards 0, against scipy.stats.kstest (exact P).
  const struct {
    int n;
    double scale, scipy;
  } shrunk[] = {{100, 0.9, 0.20966}, {200, 0.85, 0.000166}};
  for (const auto& c : shrunk) {
    std::vector<double> v;
    // The largest gap is at the top. For n = 100 and scale 0.9 the last value is 0.8955, so D =
    // 0.1045, lambda = 10.131 * 0.1045 = 1.059 and P is about 0.212, within 5 % of 0.20966.
    for (int i = 0; i < c.n; ++i) v.push_back((i + 0.5) / c.n * c.scale);
    EXPECT_NEAR(ks_uniform_p(v), c.scipy, 0.05 * c.scipy) << c.n;
  }
}

void expect_uniform(const std::vector<double>& p, const std::string& what) {
  // The mean below divides by kDataSets, so the count must match. A failed ASSERT leaves only this
  // function; the caller carries on.
  ASSERT_EQ(p.size(), static_cast<std::size_t>(kDataSets));
  double mean = 0.0;
  for (double x : p) mean += x;
  mean /= kDataSets;
  const double ks = ks_uniform_p(p);
  std::printf("%s: mean P %.3f, Kolmogorov-Smirnov P %.3g\n", what.c_str(), mean, ks);
  EXPECT_GT(ks, kLevel) << what << ": mean P " << mean;
}

// Linkage disequilibrium ------------------------------------------------------------------------

struct LrCase {
  const char* name;
  bool recessive;
};

class LrNull : public exacttest::Fixture, public ::testing::WithParamInterface<LrCase> {};

TEST_P(LrNull, PValuesUnderLinkageEquilibriumAreUniform) {
  const LrCase c = GetParam();
  lrtest::lr_settings(s, c.recessive);
  // Has to follow lr_settings, which sets 5 starts.
  s.InitialCondEMLD = 3;
  // Nine products with the second locus running fastest, the order simulate decodes with / 3 and %
  // 3: r with r gets 0.2 * 0.3 = 0.06, b with d 0.4 * 0.4 = 0.16.
  const auto freq = lrtest::equilibrium({0.2, 0.4, 0.4}, {0.3, 0.3, 0.4});
  // One generator runs on through all data sets, so changing the sample size or the number of
  // draws alters every later set.
  std::mt19937 rng(c.recessive ? 20 : 10);
  std::vector<double> p;
  for (int d = 0; d < kDataSets; ++d) {
    // The same recessive flag must go to simulate, which hides r in heterozygotes, and to
    // lr_sample, which tells the engine to expect that.
    auto smp = lrtest::lr_sample(lrtest::simulate(rng, 40, freq, c.recessive), s, c.recessive);
    long failures = -1;
    p.push_back(lrtest::pair_p(*smp, s, 100, -1 - 613 * d, &failures));
    EXPECT_EQ(failures, 0);
  }
  expect_uniform(p, c.name);
}

INSTANTIATE_TEST_SUITE_P(Tests, LrNull,
                         ::testing::Values(LrCase{"Permutation", false}, LrCase{"RecessiveResampling", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// AMOVA and pairwise F_ST -----------------------------------------------------------------------

// Populations of n gene copies drawn from one pool of eight haplotypes at random points of the
// plane (squared distances), grouped as `groups` says.
amovatest::CaseData unstructured(std::mt19937& rng, const std::vector<int>& groups, int n) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  constexpr int H = 8;
  std::vector<std::pair<double, double>> at;
  for (int h = 0; h < H; ++h) at.emplace_back(u(rng), u(rng));
  amovatest::CaseData c;
  c.name = "unstructured";
  c.d.assign(H, std::vector<double>(H, 0.0));
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < H; ++j) {
      // Squared distance in the plane: points (0.1, 0.2) and (0.4, 0.6) give 0.09 + 0.16 = 0.25.
      // The matrix is symmetric with a zero diagonal.
      const double dx = at[i].first - at[j].first, dy = at[i].second - at[j].second;
      c.d[i][j] = dx * dx + dy * dy;
    }
  c.groups = groups;
  std::uniform_int_distribution<int> draw(0, H - 1);
  // The group number plays no part in the draw, which is what makes the data free of structure;
  // each population's counts sum to n.
  for (std::size_t p = 0; p < groups.size(); ++p) {
    std::vector<int> counts(H, 0);
    for (int g = 0; g < n; ++g) ++counts[static_cast<std::size_t>(draw(rng))];
    c.counts.push_back(counts);
  }
  return c;
}

// P(>=) or P(<=) of the test whose first line starts with label.
double amova_p(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  // -1 lies outside [0, 1], so a label absent from the report drives D above 1 and fails the
  // uniformity check.
  if (at == std::string::npos) return -1.0;
  // The equality line also contains "obs. value) = ", so the search resumes 30 characters on, past
  // its 27-character label, and finds the >= or <= line after it. The 14 added below is the length
  // of the text matched here.
  const auto line = text.find("obs. value) = ", text.find("P(rand. value = obs. value)", at) + 30);
  return std::stod(text.substr(line + 14));
}

// tests holds the labels amova_p looks up, which must match the wording of the report.
struct AmovaCase {
  const char* name;
  std::vector<int> groups;
  std::vector<std::string> tests;
};

class AmovaNull : public exacttest::Fixture, public ::testing::WithParamInterface<AmovaCase> {};

TEST_P(AmovaNull, PValuesWithoutStructureAreUniform) {
  const AmovaCase& c = GetParam();
  // Seeding with the number of populations, 4 or 9, gives the two cases different data.
  std::mt19937 rng(static_cast<unsigned>(c.groups.size()));
  std::vector<std::vector<double>> p(c.tests.size());
  for (int d = 0; d < kDataSets; ++d) {
    amovatest::Project pr(unstructured(rng, c.groups, 10));
    // Settings and seeds must be in place before the job is constructed from pr.s.
    pr.s.NumPermutationsAMOVA = 100;
    exacttest::fix_seeds(-1 - 409 * d);
    { Amova job(pr.s); }
    // The job's scope has closed, so anything it writes up to its destruction is in the report.
    // Each test keeps its own vector: P values from one data set are related, and pooling them
    // would break the independence the uniformity test assumes.
    for (std::size_t t = 0; t < c.tests.size(); ++t) p[t].push_back(amova_p(pr.result.str(), c.tests[t]));
  }
  for (std::size_t t = 0; t < c.tests.size(); ++t) expect_uniform(p[t], std::string(c.name) + " " + c.tests[t]);
}

INSTANTIATE_TEST_SUITE_P(
    Tests, AmovaNull,
    ::testing::Values(AmovaCase{"OneGroup", {1, 1, 1, 1}, {"Va and FST"}},
                      AmovaCase{"ThreeGroups", {1, 1, 1, 2, 2, 2, 3, 3, 3}, {"Va and FCT", "Vb and FSC", "Vc and FST"}}),
    [](const auto& info) { return std::string(info.param.name); });

class PairwiseFstNull : public exacttest::Fixture {};

TEST_F(PairwiseFstNull, PValuesWithoutStructureAreUniform) {
  std::mt19937 rng(7);
  std::vector<double> p;
  for (int d = 0; d < kDataSets; ++d) {
    // Two populations make a single pair, hence one P per data set.
    amovatest::Project pr(unstructured(rng, {1, 1}, 12));
    pr.s.TaskNumber = 0x400;
    pr.s.NumPermutationsFST = 100;
    pr.s.TestSignificancePairewiseFST = 1;
    exacttest::fix_seeds(-1 - 211 * d);
    { Amova job(pr.s); }
    // The one cell below the diagonal of the P matrix: "pop2 <P>+-<s.e.>".
    const std::string text = pr.result.str();
    // Searching from the heading skips any pop2 row of an earlier matrix, and the newline ties the
    // match to the start of a line. If the heading is absent, the outer search starts at npos and
    // fails too, which the assertion catches.
    const auto row = text.find("\npop2 ", text.find("FST P values"));
    ASSERT_NE(row, std::string::npos) << text;
    // 6 is the length of "\npop2 "; stod stops at the "+-" that follows P.
    p.push_back(std::stod(text.substr(row + 6)));
  }
  expect_uniform(p, "pairwise FST");
}

}  // namespace
