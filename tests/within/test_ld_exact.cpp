// Exact test of linkage disequilibrium for known haplotypes: the chain's P against Fisher's exact
// test, the two-locus tables, the linked-loci histogram and file, and the untestable pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "platform/format.h"
#include "tests/support/test_support.h"
#include "tests/within/exact_fixture.h"

namespace {

using exacttest::Gamete;
using exacttest::Sample;

// 30 gametes of three loci (A/a, B/b/c, D/d); Fisher's exact P of the pairs from R's fisher.test.
const std::vector<Gamete> kGametes = {{"ABD", 7}, {"ABd", 2}, {"Abd", 1}, {"aBD", 1}, {"abd", 6},
                                      {"abD", 2}, {"AcD", 3}, {"acd", 4}, {"Acd", 1}, {"aBd", 3}};
// Loci are numbered from 0 in the order of the gamete strings, with a below b. The tests rely on
// that order when they build subset and when they index the triangular matrix as (b, a).
struct Pair {
  int a, b;
  double fisher;
};
// At the level 0.05 the first two pairs are significant and (1, 2) is not. Locus 0 therefore has
// two linked partners and loci 1 and 2 have one each, the counts that file_block() expects.
const std::vector<Pair> kPairs = {{0, 1, 0.025962}, {0, 2, 0.008594}, {1, 2, 0.186561}};

// Fixture for the exact LD tests: short chain settings on top of the shared fixture, and a ready
// sample of kGametes.
class LdExact : public exacttest::Fixture {
protected:
  void SetUp() override {
    // The base set-up has to come first, so that the LD values below are the ones that remain in
    // s.
    exacttest::Fixture::SetUp();
    s.MakeExactTestLD = 1;
    s.MarkovChainStepsLD = 100000;
    s.MarkovChainDememorisationStepsLD = 1000;
    s.PrecisionOnPValueLD = 0.01f;
    s.SignificanceLevelLD = 0.05f;
    s.ComputeDvalues = 0;
  }
  // Returns a new sample on each call, owned by the caller, so no test sees tables left by
  // another. The polymorphism is evaluated here because calc_all_gam_des depends on it to find the
  // loci to pair; UntestablePairs fills polymorphic_loci by hand instead.
  std::unique_ptr<Sample> sample(const std::string& name = "pop") {
    auto p = std::make_unique<Sample>(name);
    p->gametes(kGametes);
    p->pop.evaluate_polymorphism(s);
    return p;
  }
};

TEST_F(LdExact, ShortChainAgreesWithFisher) {
  auto smp = sample();
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(std::to_string(pair.a) + "," + std::to_string(pair.b));
    std::vector<double> runs;
    // Eight runs, each from its own negative seed, give repeatable results and a spread from which
    // the error of their mean can be judged.
    for (long r = 1; r <= 8; ++r) {
      initialize_ran3(-r * 104729);
      // The first element is the number of loci, followed by their indices. The checks after the
      // call require the count and the first locus to be unchanged.
      int subset[3] = {2, pair.a, pair.b};
      long L = 100000, steps = 0;
      const float P = smp->pop.calc_gam_des_prob2(subset, L, s, steps);
      // The short chain rounds its length up to whole batches: the root of 100000 gives 316
      // batches, and 100000 / 316 + 1 = 317 steps in each, so 100172 steps are counted instead of
      // 100000.
      EXPECT_EQ(steps, 316 * 317);
      EXPECT_EQ(subset[0], 2);
      EXPECT_EQ(subset[1], pair.a);
      EXPECT_NEAR(P, pair.fisher, 0.02);
      runs.push_back(P);
    }
    // Returns to the observed table count as hits: without them pair (0,2) gives about 0.0037.
    const exacttest::Spread sp = exacttest::spread(runs);
    // The mean of eight runs varies by sd / sqrt(8), so four such errors are allowed. The extra 2
    // / 100172 covers a bias of two steps, and keeps the bound above zero if the runs happen to
    // agree.
    EXPECT_NEAR(sp.mean, pair.fisher, 4.0 * sp.sd / std::sqrt(8.0) + 2.0 / (316 * 317));
  }
}

TEST_F(LdExact, LongChainKeepsTheChainLengthForEveryPair) {
  auto smp = sample();
  // One length is shared by the three pairs and handed over as a modifiable variable. A call that
  // changed it would alter the chain of the next pair, hence the check on L inside the loop.
  long L = 100001;
  std::vector<long> steps_of;
  // Seeded once, before the loop: the pairs draw from one continuing sequence, so changing the
  // order of kPairs changes their P values.
  initialize_ran3(-3);
  for (const Pair& pair : kPairs) {
    int subset[3] = {2, pair.a, pair.b};
    long steps = 0;
    const float P = smp->pop.calc_gam_des_prob3(subset, L, s, steps);
    EXPECT_EQ(L, 100001);
    // Six batches of 20000, fewer than the ten before the precision may end the chain.
    EXPECT_EQ(steps, 6 * 20000);
    EXPECT_NEAR(P, pair.fisher, 0.02);
    steps_of.push_back(steps);
  }
}

TEST_F(LdExact, TwoLocusTablesOfAPair) {
  auto smp = sample();
  s.ComputeDvalues = 1;
  int subset[3] = {2, 0, 1};
  EXPECT_EQ(smp->pop.calc_d_sd_values(subset, s), 1);
  EXPECT_EQ(subset[0], 2);
  EXPECT_EQ(subset[1], 0);
  // The table of counts has columns four characters wide, the others eight, hence two versions of
  // the heading.
  const std::string head = "  Locus0\\Locus1|   B|   b|   c|\n";
  const std::string head8 = "  Locus0\\Locus1|       B|       b|       c|\n";
  // Cell (A, B) can be followed through the tables. It holds 9 of 30 gametes, with 14 A and 13 B:
  // expected 14 x 13 / 30 = 6.07, and D = 9/30 - (14/30)(13/30) = 0.0978. D is positive, so Dmax
  // is the smaller of pa(1-pb) = 0.2644 and (1-pa)pb = 0.2311, and D' = 0.4231. Chi2 is 0.0978
  // squared x 30 / (0.2489 x 0.2456) = 4.693.
  const std::string expected =
      "\n  1: Observed contingency table\n\n" + head +
      "              A|   9|   1|   4|   14\n"
      "              a|   4|   8|   4|   16\n"
      "               |  13|   9|   8|\n"
      "  Total number of gametes : 30\n"
      "\n  2: Expected table\n\n" + head8 +
      "              A|    6.07|    4.20|    3.73|\n"
      "              a|    6.93|    4.80|    4.27|\n"
      "\n 3: Table of disequilibrium values (D=pab-pa*pb) for all two-locus haplotypes\n\n" + head8 +
      "              A|  0.0978| -0.1067|  0.0089|\n"
      "              a| -0.0978|  0.1067| -0.0089|\n"
      "\n 4: Table of standardized disequilibrium values (D'=D/Dmax)\n\n" + head8 +
      "              A|  0.4231| -0.7619|  0.0625|\n"
      "              a| -0.4231|  0.7619| -0.0625|\n"
      "\n 5: Table of Chi-square values ( Chi2=sqr(D)*n/(pa*(1-pa)*pb*(1-pb)) )\n\n" + head8 +
      "              A|  4.6930|  6.5306|  0.0487|\n"
      "              a|  4.6930|  6.5306|  0.0487|\n"
      "\n 6: Table of Chi-square P values (1 d.f.)\n\n" + head8 +
      "              A|  0.0303|  0.0106|  0.8253|\n"
      "              a|  0.0303|  0.0106|  0.8253|\n";
  EXPECT_EQ(result.str(), expected);

  // Without ComputeDvalues only the first two tables.
  result.str("");
  s.ComputeDvalues = 0;
  smp->pop.calc_d_sd_values(subset, s);
  // The expected text is cut just before the third table, so the two remaining tables must be
  // identical to those of the full report, with nothing after them.
  EXPECT_EQ(result.str(), expected.substr(0, expected.find("\n 3:")));
}

TEST_F(LdExact, AnAlleleOfCountZeroLeavesItsChiSquareCellsUndefined) {
  // Allele C of locus 0 only stands in a haplotype of count 0: pa = 0 in its row.
  Sample smp("pop");
  // Ten gametes with 6 A and 5 B: D = 0.4 - 0.6 x 0.5 = 0.1 and Chi2 = 0.01 x 10 / (0.24 x 0.25) =
  // 1.6667 in the row of A. In the row of C the factor pa(1-pa) is 0, so the division has no value
  // and the cells show a star.
  smp.gametes({{"AB", 4}, {"ab", 3}, {"Ab", 2}, {"aB", 1}, {"Cb", 0}});
  smp.pop.evaluate_polymorphism(s);
  s.ComputeDvalues = 1;
  // Messages echoed by E go to the same stream as the tables, which lets one search of the text
  // find an error report too. The pointer is cleared after the call so that E does not keep the
  // address of this stream.
  E.echo = &result;
  int subset[3] = {2, 0, 1};
  EXPECT_EQ(smp.pop.calc_d_sd_values(subset, s), 1);
  E.echo = nullptr;
  const std::string text = result.str();
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("<ERROR"), std::string::npos) << text;
  // If the heading is absent, find returns npos and substr throws, so a missing table also fails
  // the test.
  const std::string chi2 = text.substr(text.find(" 5: Table of Chi-square values"));
  EXPECT_NE(chi2.find("\n              A|  1.6667|  1.6667|\n"), std::string::npos) << chi2;
  EXPECT_NE(chi2.find("\n              C|       *|       *|\n"), std::string::npos) << chi2;
  const std::string p = text.substr(text.find(" 6: Table of Chi-square P values"));
  EXPECT_NE(p.find("\n              C|       *|       *|\n"), std::string::npos) << p;
  EXPECT_NE(p.find("\n              A|  0.1967|  0.1967|\n"), std::string::npos) << p;
}

// The file block of the sample at level 0.05: (0,1) and (0,2) linked, (1,2) not.
std::string file_block() {
  // Counts first, percentages second. Each of the three loci has two possible partners, so 2 links
  // make 100 percent and 1 link makes 50.
  std::string b = "y\\Locus: \t0\t1\t2\t   No. of Loci\n";
  for (int t = 1; t <= 5; ++t) b += std::to_string(t) + "\t2\t1\t1\t3\n";
  b += "\n\n\ny\\Locus: \t0\t1\t2\t   No. of Loci\n";
  for (int t = 1; t <= 5; ++t) b += std::to_string(t) + "\t100\t50\t50\t3\n";
  return b;
}

TEST_F(LdExact, HistogramOfLinkedLoci) {
  auto smp = sample();
  TriMat p(3);
  // Fisher's values stand in for the chain's P, which makes the histogram independent of random
  // numbers. The larger index goes first, as the row of the triangular matrix.
  for (const Pair& pair : kPairs) p(pair.b, pair.a) = static_cast<float>(pair.fisher);
  // The first argument of print_ld_histo limits the list to three loci; the fourth element is
  // spare.
  int loci[4] = {0, 1, 2, 0};
  smp->pop.print_ld_histo(3, loci, p, s, result);
  EXPECT_EQ(testsupport::read_file("ld_dis.xl"), file_block());
  const std::string text = result.str();
  EXPECT_NE(text.find("y\\Locus:     0    1    2   No. of Loci\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     1       2    1    1            3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     5      100.0    50.0    50.0            3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Remark: All these results can be found in the file: ld_dis.xl\n"), std::string::npos);
}

TEST_F(LdExact, BlockOfTwoSamplesAppendsTwoFileBlocksInOrder) {
  auto first = sample("first");
  auto second = sample("second");
  // A shorter chain is enough, because the three P values lie well away from 0.05. It gives 141
  // batches of 20000 / 141 + 1 = 142 steps, the 20022 in the pattern below.
  s.MarkovChainStepsLD = 20000;
  first->pop.calc_all_gam_des(result, s.MarkovChainStepsLD, s);
  second->pop.calc_all_gam_des(result, s.MarkovChainStepsLD, s);
  EXPECT_EQ(exacttest::seed_counter(), -3);  // one seed per sample
  // Both samples hold the same gametes, so the file must be one block written twice. A second
  // sample that overwrote the file would leave a single block.
  EXPECT_EQ(testsupport::read_file("ld_dis.xl"), file_block() + file_block());
  const std::string text = result.str();
  EXPECT_TRUE(std::regex_search(text, std::regex("Pair \\(0, 2\\) Exact P=0\\.0[0-9]+  \\+-  0\\.00[0-9]+ \\(20022 Steps done\\)\n")))
      << text;
  EXPECT_NE(text.find("--------------------\nLoci 1 and 2\n--------------------\n"), std::string::npos);
  EXPECT_NE(text.find("Table of significant linkage disequilibrium"), std::string::npos);
  EXPECT_EQ(s.PrintFlagHistogramLD, 2);
  // The pair calculation overwrites this setting with the error it reached, as UntestablePairs
  // shows. The block has to put the requested precision back, or the next sample would start from
  // the wrong value.
  EXPECT_FLOAT_EQ(s.PrecisionOnPValueLD, 0.01f);
}

TEST_F(LdExact, UntestablePairs) {
  const std::string nc = fmt::kNotComputed;
  // Both loci show one allele once the missing allele is set aside: their levels are 0.
  Sample smp;
  smp.gametes({{"AB", 4}, {"?B", 3}, {"A?", 1}});
  // Marked polymorphic by hand, so that calc_all_gam_des reaches the pair; with fewer than two
  // polymorphic loci it would write nothing.
  smp.pop.polymorphic_loci = {1, 1};
  {
    int subset[3] = {2, 0, 1};
    // Steps starts at 5 and the precision at 0.5, values the call must replace with 0. Starting at
    // 0 would hide a call that never writes them.
    long L = 1000, steps = 5;
    s.PrecisionOnPValueLD = 0.5f;
    EXPECT_FLOAT_EQ(smp.pop.calc_gam_des_prob2(subset, L, s, steps), 1.0f);
    EXPECT_EQ(steps, 0);
    EXPECT_FLOAT_EQ(s.PrecisionOnPValueLD, 0.0f);
    EXPECT_EQ(subset[1], 0);
  }
  // The call above left 0 here, so the precision is set again before the block runs.
  s.PrecisionOnPValueLD = 0.01f;
  smp.pop.calc_all_gam_des(result, 1000, s);
  EXPECT_NE(result.str().find("Pair (0, 1) Exact P=1  +-  0 (0 Steps done)\n"), std::string::npos) << result.str();
  // The histogram has no rows; the tables of the pair are not written.
  EXPECT_EQ(testsupport::read_file("ld_dis.xl"),
            "y\\Locus: \t0\t1\t   No. of Loci\n\n\n\ny\\Locus: \t0\t1\t   No. of Loci\n");
  EXPECT_EQ(result.str().substr(result.str().rfind("Loci 0 and 1")), "Loci 0 and 1\n--------------------\n");

  struct Case {
    const char* name;
    long chain;
    int stop;
  };
  // Two ways to end without a P: a chain of length 0, and a stop requested before the first step.
  // Both must give NaN, unlike the pair above, whose P is 1 because its table has no freedom.
  for (const Case c : {Case{"no_steps", 0, 0}, Case{"stopped", 1000, 1}}) {
    SCOPED_TRACE(c.name);
    auto full = sample();
    result.str("");
    s.StopRequested = c.stop;
    int subset[3] = {2, 0, 1};
    long L = c.chain, steps = 0;
    EXPECT_TRUE(std::isnan(full->pop.calc_gam_des_prob2(subset, L, s, steps)));
    // Lowered at once, so that the request does not end the chains that follow.
    s.StopRequested = 0;
    if (c.stop == 0) {
      full->pop.calc_all_gam_des(result, c.chain, s);
      EXPECT_NE(result.str().find("Pair (0, 1) Exact P=" + nc + "  +-  " + nc + " (0 Steps done)\n"),
                std::string::npos)
          << result.str();
    }
  }
  // One batch of four steps: P, but no spread for its error.
  {
    auto full = sample();
    result.str("");
    // A length of 3 gives one batch of 3 / 1 + 1 = 4 steps. The standard error needs at least two
    // batches, so P is a number while its error is shown as not computed.
    full->pop.calc_all_gam_des(result, 3, s);
    EXPECT_TRUE(std::regex_search(result.str(), std::regex("Pair \\(0, 1\\) Exact P=[0-9.e-]+  \\+-  " + nc + " \\(4 Steps done\\)\n")))
        << result.str();
  }
  // One polymorphic locus: only the warning.
  Sample one;
  // Both gametes carry A at the first locus, which leaves the second as the only polymorphic one
  // and no pair to test. The warning does not go to the result stream, which must stay empty.
  one.gametes({{"AB", 2}, {"AC", 3}});
  one.pop.evaluate_polymorphism(s);
  result.str("");
  one.pop.calc_all_gam_des(result, 1000, s);
  EXPECT_EQ(result.str(), "");
}

}  // namespace
