// The Markov-chain P values on data simulated under the null hypothesis (Hardy-Weinberg
// proportions, linkage equilibrium, no differentiation) are uniform.
#include <map>
#include <random>

#include "tests/stats/chain_stats.h"

namespace {

using chainstats::Exact;

using chainstats::Case;
using chainstats::Kind;

// Unlike repeated runs on one sample, each run here gets a fresh data set, because P is uniform
// only over samples drawn under the null hypothesis.
class ChainUnderTheNull : public chainstats::Chains, public ::testing::WithParamInterface<Case> {};

constexpr int kDataSets = 200;

// An index drawn from the frequencies f.
int draw(std::mt19937_64& g, const std::vector<double>& f) {
  // u is reduced by each frequency it passes. With f = {0.4, 0.3, 0.2, 0.1} and u = 0.75, it falls
  // to 0.35, then to 0.05, which is below 0.2, so index 2 is returned.
  double u = std::uniform_real_distribution<double>(0.0, 1.0)(g);
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    if (u < f[i]) return static_cast<int>(i);
    u -= f[i];
  }
  // The last index takes whatever is left, so frequencies whose sum is rounded slightly below 1
  // can't lead past the end.
  return static_cast<int>(f.size()) - 1;
}

// 40 individuals of two independent copies of four alleles.
std::vector<exacttest::Genotype> hw_sample(std::mt19937_64& g) {
  const std::vector<double> f = {0.4, 0.3, 0.2, 0.1};
  std::map<std::pair<int, int>, int> n;
  for (int i = 0; i < 40; ++i) {
    const int a = draw(g, f), b = draw(g, f);
    // Ordering the two alleles pools a/b with b/a, as the phase of a genotype is unknown; the
    // counts add up to 40.
    ++n[{std::min(a, b), std::max(a, b)}];
  }
  std::vector<exacttest::Genotype> out;
  for (const auto& [ab, count] : n)
    out.push_back({std::string(1, static_cast<char>('a' + ab.first)), std::string(1, static_cast<char>('a' + ab.second)), count});
  return out;
}

// 80 haplotypes of two independent loci of three alleles.
std::vector<exacttest::Gamete> ld_sample(std::mt19937_64& g) {
  const std::vector<double> fa = {0.5, 0.3, 0.2}, fb = {0.45, 0.35, 0.2};
  std::map<std::string, int> n;
  // Braces evaluate their elements from left to right, so the first locus always takes the first
  // draw and a seed gives the same sample with any compiler's argument order.
  for (int i = 0; i < 80; ++i) ++n[std::string{static_cast<char>('a' + draw(g, fa)), static_cast<char>('a' + draw(g, fb))}];
  std::vector<exacttest::Gamete> out;
  for (const auto& [text, count] : n) out.push_back({text, count});
  return out;
}

// Three populations of 30 copies from one pool of four haplotypes.
std::vector<std::vector<int>> diff_sample(std::mt19937_64& g) {
  const std::vector<double> f = {0.4, 0.3, 0.2, 0.1};
  // Every row is drawn from the same f and sums to 30, so populations differ by sampling alone.
  std::vector<std::vector<int>> counts(3, std::vector<int>(4, 0));
  for (auto& row : counts)
    for (int i = 0; i < 30; ++i) ++row[static_cast<std::size_t>(draw(g, f))];
  return counts;
}

TEST_P(ChainUnderTheNull, PValuesAreUniform) {
  const Case& c = GetParam();
  s.DiffTestSteps = static_cast<int>(c.chain);
  std::vector<double> p;
  for (long set = 1; set <= kDataSets; ++set) {
    // A generator of its own makes each data set independent of how many draws the earlier ones
    // used; the chain is seeded separately, from set.
    std::mt19937_64 g(static_cast<unsigned long>(set) * 104729UL);
    chainstats::ChainRun r;
    switch (c.test) {
      case Kind::Hw:
        r = hw(hw_sample(g), c.chain, set);
        break;
      case Kind::Ld:
        r = ld(ld_sample(g), 0, 1, c.chain, set);
        break;
      case Kind::DiffAll:
        r = diff(diff_sample(g), Exact{-1, -1, 0.0, 0.0}, set);
        break;
      case Kind::DiffPair:
        // a = 0 is not negative, so diff compares populations 0 and 1 only. The zeros for p and se
        // are not read.
        r = diff(diff_sample(g), Exact{0, 1, 0.0, 0.0}, set);
        break;
    }
    // A NaN would break the sorting in ks_uniform_p, so it ends the test at once.
    ASSERT_FALSE(std::isnan(r.p)) << "data set " << set;
    p.push_back(r.p);
  }
  const double ks = chainstats::ks_uniform_p(p);
  std::printf("%-12s Kolmogorov-Smirnov P %.4f over %d data sets\n", c.name, ks, kDataSets);
  // A low bar on purpose of chance: even a correct test falls below it for about one choice of
  // seeds in a thousand, but the fixed seeds make the outcome repeatable.
  EXPECT_GT(ks, 0.001);
}

// The chain length also selects the algorithm: hw changes over at 200001 and ld above 100000, so
// the long cases use the smallest lengths that reach the second one.
INSTANTIATE_TEST_SUITE_P(Chains, ChainUnderTheNull,
                         ::testing::Values(Case{"hw_short", Kind::Hw, 100000}, Case{"hw_long", Kind::Hw, 200001},
                                           Case{"ld_short", Kind::Ld, 100000}, Case{"ld_long", Kind::Ld, 100001},
                                           Case{"diff_all", Kind::DiffAll, 10000},
                                           Case{"diff_pair", Kind::DiffPair, 10000}),
                         chainstats::case_name);

}  // namespace

namespace {

// The uniformity test itself: it accepts an even spread and rejects a skewed one.
TEST(KolmogorovSmirnov, TellsAnEvenSpreadFromASkewedOne) {
  // Midpoints of 200 equal cells are the best possible fit, D = 0.5 / 200 = 0.0025. Squaring them
  // gives D of about 0.25, and t near 3.6 puts P around 1e-11. For the shifted values t = 14.27 *
  // 0.1025 = 1.463, so P = 2 exp(-2 t * t), about 0.0277.
  std::vector<double> even, skewed, shifted;
  for (int i = 0; i < 200; ++i) {
    const double u = (i + 0.5) / 200.0;
    even.push_back(u);
    skewed.push_back(u * u);
    shifted.push_back(std::min(1.0, u + 0.1));  // D = 0.1025; exact P 0.02779 (R ks.test)
  }
  EXPECT_GT(chainstats::ks_uniform_p(even), 0.999);
  EXPECT_LT(chainstats::ks_uniform_p(skewed), 1e-6);
  EXPECT_NEAR(chainstats::ks_uniform_p(shifted), 0.02779, 0.001);
}

}  // namespace
