// The Ewens-Watterson, Slatkin and Chakraborty tests against exact enumeration of the allele
// configurations, the configuration draw against the Ewens sampling formula, and the texts of
// the blocks in the four drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/within/ewens_watterson.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "platform/format.h"
#include "tests/within/neutrality_test_util.h"

namespace {

using withintest::add;
using withintest::Haplotypes;

// enumerate() supplies the exact values, listing the configurations through partitions() and
// weighing them with ln_weight(); the engine's results must then lie within tolerances derived
// from the number of draws. The fixture serves the test that runs the whole engine block on a
// sample built by fill().
class EwensWatterson : public withintest::NeutralityTest {
protected:
  void SetUp() override {
    NeutralityTest::SetUp();
    s.NumIterationsNeutralityTests = 10000;
  }
  // A standard sample of one allele per count.
  void fill(PopulStandard& p, const std::vector<int>& counts) {
    p.name = "s";
    p.profile.DataType = STANDARD;
    for (std::size_t i = 0; i < counts.size(); ++i)
      add(p, h.alleles("a" + std::to_string(i), "A" + std::to_string(i)), counts[i]);
    p.entry_count = p.saved_entry_count = static_cast<int>(counts.size());
  }
};

// Every configuration of n gene copies in k alleles with its exact Ewens probability given k.
struct Exact {
  std::vector<std::vector<int>> configs;
  std::vector<double> prob;
};

// Appends to out each split of n into k parts of at most max_part, largest first. cur holds the
// parts chosen so far and is restored before returning: partitions(5, 2, 5) gives {4, 1} and {3,
// 2}.
void partitions(int n, int k, int max_part, std::vector<int>& cur, std::vector<std::vector<int>>& out) {
  if (k == 0) {
    if (n == 0) out.push_back(cur);
    return;
  }
  // The start leaves at least one copy for each of the k - 1 other alleles. The cap max_part keeps
  // the parts non-increasing, so no configuration is listed twice in another order.
  for (int c = std::min(n - (k - 1), max_part); c >= 1; --c) {
    // Later parts cannot exceed c, so the sum can no longer reach n, and smaller c fail too. For n
    // = 5, k = 2 the loop ends at c = 2.
    if (c * k < n) break;
    cur.push_back(c);
    partitions(n - c, k - 1, c, cur, out);
    cur.pop_back();
  }
}

// Log weight up to a constant shared by the configurations of the same n and k. {3, 2, 2, 1, 1, 1}
// gives 1 / (12 * 1! 2! 3!) = 1/144.
double ln_weight(const std::vector<int>& c) {
  // 1 / (prod c_i prod a_j!)
  double v = 0.0;
  std::map<int, int> classes;
  for (int x : c) {
    v -= std::log(static_cast<double>(x));
    ++classes[x];
  }
  for (const auto& [size, a] : classes) v -= std::lgamma(a + 1.0);
  return v;
}

Exact enumerate(int n, int k) {
  Exact e;
  std::vector<int> cur;
  partitions(n, k, n, cur, e.configs);
  double total = 0.0;
  for (const auto& c : e.configs) {
    e.prob.push_back(std::exp(ln_weight(c)));
    total += e.prob.back();
  }
  // Supplies the constant left out of ln_weight(). For n = 5, k = 2 the weights 1/4 and 1/6 become
  // 0.6 and 0.4.
  for (double& p : e.prob) p /= total;
  return e;
}

// Kept in integers so that ties between configurations compare exactly. F is this sum over n
// squared: 170 / 400 = 0.425 for {12, 4, 3, 1}.
long long squares(const std::vector<int>& c) {
  long long q = 0;
  for (int x : c) q += static_cast<long long>(x) * x;
  return q;
}

TEST(EwensDraw, ConfigurationsFollowTheEwensSamplingFormula) {
  BnumMat B;
  ASSERT_EQ(B.re_allocate_matrix(30, 10), 1);
  const int n = 20, k = 4;
  const Exact e = enumerate(n, k);
  std::map<std::vector<int>, int> seen;
  long seed = -9157;
  ran3(&seed);
  const int draws = 50000;
  std::vector<int> counts;
  for (int i = 0; i < draws; ++i) {
    draw_ewens_configuration(B, n, k, counts);
    ASSERT_EQ(counts.size(), 4u);
    ++seen[counts];
  }
  // Cells with fewer than 5 expected draws are pooled.
  double chi2 = 0.0, pooled_expected = 0.0, pooled_observed = 0.0;
  int cells = 0;
  for (std::size_t i = 0; i < e.configs.size(); ++i) {
    const double expected = e.prob[i] * draws;
    // The lookup matches only if the draw returns its counts in descending order, as partitions()
    // does. Asking count() first avoids inserting empty cells in seen.
    const double observed = seen.count(e.configs[i]) ? seen[e.configs[i]] : 0;
    if (expected < 5.0) {
      pooled_expected += expected;
      pooled_observed += observed;
      continue;
    }
    chi2 += (observed - expected) * (observed - expected) / expected;
    ++cells;
  }
  if (pooled_expected > 0.0) {
    chi2 += (pooled_observed - pooled_expected) * (pooled_observed - pooled_expected) / pooled_expected;
    ++cells;
  }
  int total = 0;
  for (const auto& [c, m] : seen) total += m;
  EXPECT_EQ(total, draws);
  EXPECT_GT(cells, 20);
  EXPECT_GT(Prob_of_chi_sq(static_cast<float>(cells - 1), static_cast<float>(chi2)), 0.001f) << chi2;
}

// The last argument of ewens_first_count plays the part of the uniform random number, so the
// bounds between counts can be probed without drawing.
TEST(EwensDraw, TwoAllelesFollowTheTableRatios) {
  // k = 2: P(first = c) = B(n - c, 1) / (c B(n, 2)) = 1 / (c (n - c) B(n, 2)).
  BnumMat B;
  ASSERT_EQ(B.re_allocate_matrix(20, 5), 1);
  const int n = 10;
  const double b = std::exp(B.ln_b(n, 2));
  double cumulative = 0.0;
  for (int c = 1; c <= n - 1; ++c) {
    // For n = 10 the first bound is 1 / (9 * 0.5658) = 0.1964: just below it the count is 1, just
    // above it 2. The 1e-9 offset keeps the probe off the bound itself, where rounding would
    // decide.
    cumulative += 1.0 / (c * (n - c) * b);
    EXPECT_EQ(ewens_first_count(B, n, 2, cumulative - 1e-9), c);
    if (c < n - 1) {
      EXPECT_EQ(ewens_first_count(B, n, 2, cumulative + 1e-9), c + 1);
    }
  }
  // At exactly 1 the answer must still be n - 1, leaving one copy for the second allele, even if
  // the summed probabilities round to slightly less than 1.
  EXPECT_EQ(ewens_first_count(B, n, 2, 1.0), n - 1);
}

struct EwCase {
  std::vector<int> counts;
  double F, expected_F, watterson_p, slatkin_p;
  std::vector<double> by_rank;  // expected counts by rank, when given
};

TEST_F(EwensWatterson, TestsAgreeWithExactEnumeration) {
  const std::vector<EwCase> cases = {
      {{3, 2, 2, 1, 1, 1}, 0.2, 0.2226684368, 0.4729505476, 1.0, {}},
      {{12, 4, 3, 1}, 0.425, 0.4414911960, 0.5464003290, 0.5770493, {11.525682, 4.806953, 2.371893, 1.295472}},
      {{15, 6, 5, 3, 1}, 0.3288888889, 0.3953607988, 0.3472618896, 0.3795937, {}},
  };
  for (const EwCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.counts));
    int n = 0;
    for (int x : c.counts) n += x;
    const int k = static_cast<int>(c.counts.size());
    // The enumeration first reproduces the given values.
    const Exact e = enumerate(n, k);
    const long long q_obs = squares(c.counts);
    const double ln_obs = ln_weight(c.counts);
    double mean_F = 0.0, mean_F2 = 0.0, p_w = 0.0, p_s = 0.0;
    std::vector<double> rank(static_cast<std::size_t>(k)), rank2(static_cast<std::size_t>(k));
    for (std::size_t i = 0; i < e.configs.size(); ++i) {
      const double F = static_cast<double>(squares(e.configs[i])) / (static_cast<double>(n) * n);
      mean_F += e.prob[i] * F;
      mean_F2 += e.prob[i] * F * F;
      if (squares(e.configs[i]) <= q_obs) p_w += e.prob[i];
      // Configurations as probable as the observed one belong to the tail; the slack catches those
      // whose log sums differ only by rounding.
      if (ln_weight(e.configs[i]) <= ln_obs + 1e-9) p_s += e.prob[i];
      for (int r = 0; r < k; ++r) {
        // Index r is a rank because the configurations hold their counts in descending order.
        rank[static_cast<std::size_t>(r)] += e.prob[i] * e.configs[i][static_cast<std::size_t>(r)];
        rank2[static_cast<std::size_t>(r)] += e.prob[i] * e.configs[i][static_cast<std::size_t>(r)] *
                                               e.configs[i][static_cast<std::size_t>(r)];
      }
    }
    // The first case is the most probable configuration, so its tail is the whole sum, which
    // rounding may push above 1. The square root of p_s * (1 - p_s) below would then be NaN.
    p_s = std::min(p_s, 1.0);
    EXPECT_NEAR(mean_F, c.expected_F, 1e-9);
    EXPECT_NEAR(p_w, c.watterson_p, 1e-9);
    EXPECT_NEAR(p_s, c.slatkin_p, 1e-6);
    for (std::size_t r = 0; r < c.by_rank.size(); ++r) EXPECT_NEAR(rank[r], c.by_rank[r], 1e-6);

    // Then the engine's simulation lies within 4 standard errors (+ 1 / I) of the exact values.
    PopulStandard p;
    fill(p, c.counts);
    AHaplFreqList list;
    for (int x : c.counts) list.add(AHaplFreq(static_cast<float>(x), static_cast<float>(x * x)));
    // The stream is shared by the cases; leftover text would let the searches below find the table
    // of an earlier sample.
    result.str("");
    ASSERT_EQ(p.EW_neutrality_tests(s, result, list), 1) << result.str();
    const double I = s.NumIterationsNeutralityTests;
    const double se_F = std::sqrt((mean_F2 - mean_F * mean_F) / I);
    EXPECT_NEAR(p.ExpectedF, mean_F, 4.0 * se_F + 1e-6);
    EXPECT_NEAR(p.WattersonP, p_w, 4.0 * std::sqrt(p_w * (1.0 - p_w) / I) + 1.0 / I);
    EXPECT_NEAR(p.SlatkinP, p_s, 4.0 * std::sqrt(p_s * (1.0 - p_s) / I) + 1.0 / I);
    // The expected table: mean count by rank, and its s.d., rank by rank.
    const std::string text = result.str();
    const std::size_t table = text.find("as predicted by Ewens' (1972) sampling distribution");
    ASSERT_NE(table, std::string::npos);
    // Adding 5 skips "s.d." and its line break, so that reading starts at the dashes.
    std::istringstream rows(text.substr(text.find("s.d.\n---", table) + 5));
    std::string line;
    std::getline(rows, line);  // the rule under the header
    for (int r = 0; r < k; ++r) {
      std::getline(rows, line);
      std::istringstream f(line);
      int index = 0;
      double rel = 0, rel_sd = 0, mean = 0, sd = 0;
      f >> index >> rel >> rel_sd >> mean >> sd;
      const double exact_sd = std::sqrt(std::max(
          0.0, rank2[static_cast<std::size_t>(r)] - rank[static_cast<std::size_t>(r)] * rank[static_cast<std::size_t>(r)]));
      EXPECT_EQ(index, r + 1);
      EXPECT_NEAR(mean, rank[static_cast<std::size_t>(r)], 4.0 * exact_sd / std::sqrt(I) + 1e-4) << line;
      EXPECT_NEAR(sd, exact_sd, 0.05 * exact_sd + 1e-4) << line;
      EXPECT_NEAR(rel, mean / n, 1e-6) << line;
    }
    std::ostringstream F_line;
    F_line << "Observed F value             :" << fmt::F(12, 5) << c.F << "\n";
    EXPECT_NE(text.find(F_line.str()), std::string::npos) << text;
  }
}

}  // namespace
