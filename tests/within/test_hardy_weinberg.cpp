// Hardy-Weinberg exact test: the chain's P against exact enumeration, heterozygosities, the
// block's text and its edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "platform/format.h"
#include "tests/support/test_support.h"
#include "tests/within/exact_fixture.h"

namespace {

using exacttest::Genotype;
using exacttest::Sample;

// Exact P of a two-allele sample: the sum of the probabilities of the heterozygote counts that
// are at most as probable as the observed one (Levene's distribution).
double exact_two_allele_p(int AA, int Aa, int aa) {
  // A homozygote carries two copies: (10, 2, 8) gives 22 A and 18 a. These totals stay fixed while
  // h varies.
  const int nA = 2 * AA + Aa, na = 2 * aa + Aa;
  // Log of 2^h / (hAA! h! haa!). Factors that depend only on the allele counts are left out, since
  // the division by total cancels them.
  auto lnP = [&](int h) {
    const int hAA = (nA - h) / 2, haa = (na - h) / 2;
    return h * std::log(2.0) - std::lgamma(hAA + 1.0) - std::lgamma(h + 1.0) - std::lgamma(haa + 1.0);
  };
  std::map<int, double> ln;
  // h must have the parity of nA, or the halves above would not be whole numbers. With 22 and 18
  // copies it runs 0, 2, ..., 18.
  for (int h = nA % 2; h <= std::min(nA, na); h += 2) ln[h] = lnP(h);
  double total = 0.0, tail = 0.0;
  for (const auto& [h, l] : ln) {
    total += std::exp(l);
    // The slack keeps equally probable counts in the tail despite rounding. Aa has the right
    // parity and range to be a key already, so ln[Aa] inserts nothing during the loop.
    if (l <= ln[Aa] + 1e-9) tail += std::exp(l);
  }
  return tail / total;
}

std::vector<Genotype> two_alleles(int AA, int Aa, int aa) {
  return {{"A", "A", AA}, {"A", "a", Aa}, {"a", "a", aa}};
}

// Thirty individuals, ten of them heterozygous, hence the 0.33333 expected in the chain test.
const std::vector<Genotype> kFourAlleles = {{"1", "1", 6}, {"1", "2", 3}, {"1", "3", 1}, {"1", "4", 1},
                                            {"2", "2", 5}, {"2", "3", 2}, {"2", "4", 1}, {"3", "3", 4},
                                            {"3", "4", 2}, {"4", "4", 5}};

class HardyWeinberg : public exacttest::Fixture {
protected:
  void SetUp() override {
    exacttest::Fixture::SetUp();
    s.MakeHWExactTest = 1;
    s.TypeOfTestHW = 0;
    s.MarkovChainStepsHW = 100000;
    s.MarkovChainDememorisationStepsHW = 1000;
    s.PrecisionOnPValueHW = 0.01f;
  }
};

TEST_F(HardyWeinberg, ChainAgreesWithExactEnumeration) {
  struct Case {
    const char* name;
    std::vector<Genotype> genotypes;
    double exact, ho, he;
  };
  // An he of 0.0 means that the expected heterozygosity is not checked. The 0.50769 of the first
  // case is 2 * 22 * 18 / (40 * 39), from 22 and 18 copies among 40.
  const std::vector<Case> cases = {
      {"deficit", two_alleles(10, 2, 8), 0.00029480, 0.10000, 0.50769},
      {"four_alleles", kFourAlleles, 0.000057, 0.33333, 0.75989},
      {"near_equilibrium", two_alleles(6, 9, 5), exact_two_allele_p(6, 9, 5), 0.45, 0.0},
      {"excess", two_alleles(2, 15, 3), exact_two_allele_p(2, 15, 3), 0.75, 0.0},
  };
  // The reference reproduces the given oracle of the first case.
  EXPECT_NEAR(exact_two_allele_p(10, 2, 8), 0.00029480, 5e-9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample sample;
    sample.genotypes(c.genotypes);
    float ho = 0.0f, he = 0.0f;
    int n = 0;
    sample.pop.compute_locus_heterozygosity(0, ho, he, n);
    EXPECT_NEAR(ho, c.ho, 5e-6);
    if (c.he > 0.0) {
      EXPECT_NEAR(he, c.he, 5e-6);
    }

    // Repeated runs: each within the stated tolerance, their mean within 4 s.e. of the runs.
    std::vector<double> runs;
    // Around P = 0.0003 a tolerance of 0.02 would accept values nearly seventy times as large.
    const double tolerance = c.exact < 0.001 ? 0.001 : 0.02;
    long total = 0;
    for (long r = 1; r <= 6; ++r) {
      initialize_ran3(-r * 7919);
      int subset[2] = {1, 0};
      long steps = 0;
      const float P = sample.pop.make_hw_test2(s.MarkovChainStepsHW, s, steps, subset);
      // Steps come in whole batches and can exceed the request: 100000 becomes 316 batches, the
      // whole part of its square root, of 100000 / 316 + 1 = 317 steps, or 100172.
      EXPECT_EQ(steps, 316 * 317);
      EXPECT_NEAR(P, c.exact, tolerance);
      EXPECT_GE(s.PrecisionOnPValueHW, 0.0f);
      runs.push_back(P);
      total = steps;
    }
    const exacttest::Spread sp = exacttest::spread(runs);
    // sd / sqrt(6) is the standard error of the mean of six runs. The last term, about 0.00002,
    // keeps the bound above zero when the runs agree exactly.
    EXPECT_NEAR(sp.mean, c.exact, 4.0 * sp.sd / std::sqrt(6.0) + 2.0 / total);
  }
}

TEST_F(HardyWeinberg, LongChainStopsAtThePrecisionFromTheTenthBatch) {
  Sample sample;
  sample.genotypes(two_alleles(6, 9, 5));
  const double exact = exact_two_allele_p(6, 9, 5);
  initialize_ran3(-17);
  struct Case {
    long chain;
    bool long_chain;
  };
  for (const Case c : {Case{200000, false}, Case{200001, true}}) {
    SCOPED_TRACE(c.chain);
    int subset[2] = {1, 0};
    long steps = 0;
    // The long chain takes its target from this field and leaves the error it reached there, so
    // the field is set again before each call.
    s.PrecisionOnPValueHW = 0.01f;
    const float P = c.chain < 200001 ? sample.pop.make_hw_test2(c.chain, s, steps, subset)
                                     : sample.pop.make_hw_test3(c.chain, s, steps, subset);
    EXPECT_NEAR(P, exact, 0.02);
    if (!c.long_chain) {
      EXPECT_EQ(steps, 447L * 448L);
    } else {
      // Batches of 448 steps, at least ten, ended by the standard error below 0.01.
      EXPECT_EQ(steps % 448, 0);
      EXPECT_GE(steps, 10 * 448);
      // 447 * 448 = 200256 steps is the full length of the shorter chain above, so a smaller
      // number shows that the precision ended this one early.
      EXPECT_LT(steps, 447L * 448L);
      EXPECT_LT(s.PrecisionOnPValueHW, 0.01f);
    }
  }
}

TEST_F(HardyWeinberg, BlockTextFollowsTheTestTypeAndPhase) {
  const std::string heading =
      "\nExact test using a Markov chain (for all Loci):\nForecasted chain length     :100000"
      "\nDememorization steps        :1000\n\n";
  const std::string columns = "Locus  #Genot     Obs.Heter.   Exp.Heter.  P. value     s.d.  Steps done\n";
  struct Case {
    const char* name;
    int make, type;
    bool phased;
    std::string text;  // the full block, or its start when ends with "..."
  };
  const std::vector<Case> cases = {
      {"no_test", 0, 0, false, heading + columns + "\n\n\n\n"},
      {"phased_haplotypes_only", 0, 1, true, columns + "\n\n\n\n"},
      {"haplotype_test", 1, 1, true,
       columns + "\n\n\nExact test using a Markov chain (for all Haplotypes):"},
      {"both", 1, 2, true, heading + columns + "    1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample sample;
    // One character per locus: the first has A and a, the second only B, so one locus can be
    // tested and the other is monomorphic.
    sample.genotypes({{"AB", "aB", 3}, {"AB", "AB", 2}, {"aB", "aB", 4}}, c.phased);
    s.MakeHWExactTest = c.make;
    s.TypeOfTestHW = c.type;
    s.MarkovChainStepsHW = 100000;
    result.str("");
    sample.pop.make_all_hw(result, sample.pop.phen_db, s.MarkovChainStepsHW, s);
    // The cases with make 0 print no chain results, so their whole block is compared. For the
    // others only the opening is, as the P values after it depend on the random chain.
    if (c.make == 0 || c.type == 0)
      EXPECT_EQ(result.str(), c.text);
    else
      EXPECT_EQ(result.str().substr(0, c.text.size()), c.text);
  }
  // Locus 2 is monomorphic; the haplotype test has two haplotypes.
  const std::string both = result.str();
  EXPECT_NE(both.find("\n    2   This locus is monomorphic: no test done.\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(both, std::regex("Markov Chain test:  P value : [01]\\.[0-9]{5} \\+/-  +[0-9.]+      "
                                                 " \\(100172 steps done\n\n\n$")))
      << both;
  // The block must leave the configured target in place, although a single chain can overwrite
  // this field.
  EXPECT_FLOAT_EQ(s.PrecisionOnPValueHW, 0.01f);
}

TEST_F(HardyWeinberg, LineOfATestedLocus) {
  Sample sample;
  sample.genotypes(two_alleles(10, 2, 8));
  sample.pop.make_all_hw(result, sample.pop.phen_db, s.MarkovChainStepsHW, s);
  // Two heterozygotes among 20 individuals give 0.10000. The exact P is 0.00029, so only its first
  // three decimals are fixed here; the later digits vary with the chain.
  const std::regex line("\n    1      20       0.10000      0.50769    0\\.000[0-9]{2}  0\\.000[0-9]{2}      100172\n");
  EXPECT_TRUE(std::regex_search(result.str(), line)) << result.str();
}

TEST_F(HardyWeinberg, UntestableCasesPrintNotComputedOrTheTrivialAnswer) {
  struct Case {
    const char* name;
    std::vector<Genotype> genotypes;
    long chain;
    int stop;
    int type;
    std::string expected;  // regex over the block
  };
  const std::string nc = fmt::kNotComputed;
  // In "one_batch" a request of 3 steps becomes one batch of 3 / 1 + 1 = 4. In "single_haplotype"
  // there is no other table to visit, so P is 1 after 0 steps.
  const std::vector<Case> cases = {
      {"no_steps", two_alleles(10, 2, 8), 0, 0, 0, "    1      20       0.10000      0.50769 " + nc + " " + nc + "           0\n"},
      {"stopped", two_alleles(10, 2, 8), 1000, 1, 0, "    1      20       0.10000      0.50769 " + nc + " " + nc + "           0\n"},
      // One batch of four steps: P, but no spread for its error.
      {"one_batch", two_alleles(10, 2, 8), 3, 0, 0, "    1      20       0.10000      0.50769    [01]\\.[0-9]{5} " + nc + "           4\n"},
      // Individuals with a missing allele are left out of the table and of N.
      {"missing_left_out", {{"A", "?", 5}, {"A", "A", 3}, {"?", "?", 2}}, 1000, 0, 0,
       "    1   This locus is monomorphic: no test done.\n"},
      {"single_haplotype", {{"AB", "AB", 4}}, 1000, 0, 1,
       "Markov Chain test:  P value : 1.00000 \\+/-    0.00000       \\(0 steps done\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample sample;
    sample.genotypes(c.genotypes, c.type == 1);
    // Set from the case in each pass, so that the stop of one case does not reach the next.
    s.StopRequested = c.stop;
    s.TypeOfTestHW = c.type;
    result.str("");
    sample.pop.make_all_hw(result, sample.pop.phen_db, c.chain, s);
    EXPECT_TRUE(std::regex_search(result.str(), std::regex(c.expected))) << result.str();
    EXPECT_EQ(result.str().find("-1000"), std::string::npos);
  }
  s.StopRequested = 0;
}

TEST_F(HardyWeinberg, OneSeedPerBlockAndTheSameSeedRepeatsTheBlock) {
  Sample sample;
  sample.genotypes({{"AB", "aB", 3}, {"AB", "Ab", 2}, {"ab", "aB", 4}, {"ab", "ab", 3}});
  std::string texts[2];
  for (std::string& text : texts) {
    // The seeds are fixed inside the loop because a block moves the counter from -5 to -6; the
    // second block would otherwise start from another seed and differ.
    exacttest::fix_seeds(-5);
    result.str("");
    sample.pop.make_all_hw(result, sample.pop.phen_db, 2000, s);
    EXPECT_EQ(exacttest::seed_counter(), -6);  // two loci, one seed
    text = result.str();
  }
  EXPECT_EQ(texts[0], texts[1]);
}

}  // namespace
