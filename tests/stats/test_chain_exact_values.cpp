// The Markov-chain P values on real data against their exact values: the mean of repeated
// runs, and the printed standard error against the spread of the runs.
#include "tests/stats/chain_stats.h"

namespace {

using chainstats::Exact;
using chainstats::ChainRun;

using chainstats::Case;
using chainstats::Kind;

// Joins the chain runners of Chains to a Case parameter. Each case repeats one test on the same
// data, changing only the seed, so the spread of the P values is the error of the chain alone.
class ChainOnRealData : public chainstats::Chains, public ::testing::WithParamInterface<Case> {};

// With 100 runs the mean has a tenth of the runs' sd, so the 4 sd / sqrt(R) of expect_agrees comes
// to 0.4 sd.
constexpr int kRuns = 100;

TEST_P(ChainOnRealData, MeanAndStandardErrorMatchTheExactValue) {
  const Case& c = GetParam();
  const chainstats::Cases& data = chainstats::real_data();
  // The cases index these vectors by item without a further check, so a fixture that was not found
  // or has changed must stop the test here.
  ASSERT_EQ(data.hw.size(), 2u);
  ASSERT_EQ(data.ld.size(), 1u);
  ASSERT_EQ(data.diff.size(), 3u);
  std::vector<ChainRun> runs;
  Exact exact;
  std::string sample;
  // Only diff takes its length from this setting, overriding the 10000 of SetUp; hw and ld get
  // c.chain as an argument.
  s.DiffTestSteps = static_cast<int>(c.chain);
  for (long seed = 1; seed <= kRuns; ++seed) {
    // Seeds run 7919, 15838, ... 791900. They stay positive because the runners negate them for
    // initialize_ran3.
    const long distinct = seed * 7919;
    switch (c.test) {
      case Kind::Hw:
        exact = data.hw[c.item].exact;
        sample = data.hw[c.item].name;
        runs.push_back(hw(data.hw[c.item].genotypes, c.chain, distinct));
        break;
      case Kind::Ld:
        // For LD, item picks the pair of loci, not the sample; the row read from the fixture also
        // carries the locus indices a and b.
        exact = data.ld[0].pairs[c.item];
        sample = data.ld[0].name + "_pair" + std::to_string(c.item);
        runs.push_back(ld(data.ld[0].gametes, exact.a, exact.b, c.chain, distinct));
        break;
      case Kind::DiffAll:
        exact = data.diff[c.item].all;
        sample = data.diff[c.item].name;
        // A negative a makes diff test all populations at once; the reference P stays in exact.
        runs.push_back(diff(data.diff[c.item].counts, Exact{-1, -1, 0.0, 0.0}, distinct));
        break;
      case Kind::DiffPair:
        exact = data.diff[c.item].pairs[0];
        sample = data.diff[c.item].name + "_texas_virginia";
        // Here exact serves twice: its a and b choose the two populations, its p and se are the
        // reference.
        runs.push_back(diff(data.diff[c.item].counts, exact, distinct));
        break;
    }
    // diff leaves NaN in both fields when the engine computed nothing, and a single NaN would
    // spoil the means over all runs.
    ASSERT_FALSE(std::isnan(runs.back().p));
    ASSERT_FALSE(std::isnan(runs.back().se));
  }
  // exact and sample were set to the same values on every pass, so those of the last pass stand
  // for all runs.
  chainstats::expect_agrees(std::string(c.name) + " " + sample, runs, exact);
}

// Defaults: HW and LD chains of 100000 steps (short), one step beyond the short chains' limits
// (long), the differentiation test of 10000 steps.
INSTANTIATE_TEST_SUITE_P(Chains, ChainOnRealData,
                         ::testing::Values(Case{"hw_short_mid", Kind::Hw, 100000, 0},
                                           Case{"hw_short_small", Kind::Hw, 100000, 1},
                                           Case{"hw_long_mid", Kind::Hw, 200001, 0},
                                           Case{"hw_long_small", Kind::Hw, 200001, 1},
                                           Case{"ld_short_mid", Kind::Ld, 100000, 0},
                                           Case{"ld_short_small", Kind::Ld, 100000, 1},
                                           Case{"ld_short_mid2", Kind::Ld, 100000, 2},
                                           Case{"ld_long_mid", Kind::Ld, 100001, 0},
                                           Case{"ld_long_small", Kind::Ld, 100001, 1},
                                           Case{"diff_all_small", Kind::DiffAll, 10000, 0},
                                           Case{"diff_all_mid", Kind::DiffAll, 10000, 1},
                                           Case{"diff_all_small2", Kind::DiffAll, 10000, 2},
                                           Case{"diff_pair_mid", Kind::DiffPair, 10000, 0},
                                           Case{"diff_pair_mid2", Kind::DiffPair, 10000, 1},
                                           Case{"diff_pair_mid3", Kind::DiffPair, 10000, 2}),
                         chainstats::case_name);

}  // namespace
