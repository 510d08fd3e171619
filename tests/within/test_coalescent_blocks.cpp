// Tajima's and Fu's Fs tests of the DNA and RFLP drivers against their null distributions, the
// texts of their special cases, and the stop path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/within/driver_steps.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_rflp.h"
#include "tests/within/neutrality_test_util.h"

namespace {

using withintest::add;
using withintest::Haplotypes;
using CoalescentBlocks = withintest::NeutralityTest;

// Ten copies, counts 3, 2, 2, 1, 1, 1, twenty usable sites, S = 6, pi = 2.
void observed_sample(PopulDNA& p, Haplotypes& h) {
  // The variable sites, counted from 0, are 2, 5, 8, 11, 14 and 17. Their minor alleles occur in
  // 2, 2, 1, 2, 1 and 4 of the ten copies, so the differing pairs are 16, 16, 9, 16, 9 and 24.
  // Their sum of 90 over 45 pairs gives pi = 2. Changing a sequence or a count shifts the numbers
  // that the tests below expect.
  p.name = "dna";
  p.profile.DataType = DNA;
  add(p, h.text("H1", "AAAAAAAAAAAAAAAAAAAA"), 3);
  add(p, h.text("H2", "AAGAAAAAAAAAAAAAAGAA"), 2);
  add(p, h.text("H3", "AAAAAGAAAAAAAAAAAGAA"), 2);
  add(p, h.text("H4", "AAAAAAAAGAAAAAAAAAAA"), 1);
  add(p, h.text("H5", "AAAAAAAAAAAGAAGAAAAA"), 1);
  add(p, h.text("H6", "AAAAAAAAAAAGAAAAAAAA"), 1);
  // Counts the definitions, not the gene copies: six haplotypes carry ten copies.
  p.entry_count = 6;
}

// Three haplotypes of 4, 3 and 3 copies.
void three(PopGenetics& p, Haplotypes& h, const char* name, DataTypeCode type, const char* a, const char* b,
           const char* c) {
  p.name = name;
  p.profile.DataType = type;
  add(p, h.text("a", a), 4);
  add(p, h.text("b", b), 3);
  add(p, h.text("c", c), 3);
  p.entry_count = 3;
}

// The number after a label of the text (the first one from pos).
double value_after(const std::string& text, const std::string& label, std::size_t pos = 0) {
  const std::size_t at = text.find(label, pos);
  if (at == std::string::npos) {
    // A helper that returns a value cannot use ASSERT, so a missing label records a failure and
    // returns NAN, which also fails the numeric comparisons of the callers.
    ADD_FAILURE() << "no line " << label << "\n" << text;
    return NAN;
  }
  // stod skips the padding before the number and stops at the first character after it. It throws
  // when the label is followed by words such as "not computed", so those lines have to be checked
  // as text.
  return std::stod(text.substr(at + label.size()));
}

TEST_F(CoalescentBlocks, NullDistributionsOfTajimasDAndFusFs) {
  PopulDNA p;
  observed_sample(p, h);
  // The two bits together run both tests, and NumSimulFuTest sets the number of replicates of
  // Tajima's test as well as of Fu's.
  s.TaskNumber = 0x40 | 0x4000;
  s.NumSimulFuTest = 2000;
  s.WorkDone = 0.0f;
  p.test_methods(s);
  // One unit of work per 50 replicates of each test.
  EXPECT_EQ(s.WorkDone, 80.0f);
  const std::string text = result.str();
  EXPECT_NEAR(value_after(text, "Tajima's D                            : "), -0.23585, 1e-5);
  EXPECT_NEAR(value_after(text, "P(D random < D obs)                   : "), 0.43346, 1e-5);
  // Both tests print a "No. of simulations" line, and only the padding before the colon tells them
  // apart. The spaces in the labels are therefore part of the search.
  EXPECT_EQ(value_after(text, "No. of simulations                    : "), 2000);
  EXPECT_NEAR(value_after(text, "Obs. Theta(S)                         : "), 2.12091, 1e-5);
  // The tolerances of the simulated values are about four standard errors of 2000 replicates. For
  // this mean, 1.164 / sqrt(2000) = 0.026, and four times that is 0.104. For the probability
  // below, sqrt(0.421 * 0.579 / 2000) = 0.011, which gives 0.044.
  EXPECT_NEAR(value_after(text, "Mean Theta(S)                         : "), 2.121, 0.11);
  EXPECT_NEAR(value_after(text, "P(D simul < D obs)                    : "), 0.421, 0.044);
  EXPECT_NEAR(value_after(text, "Fs                           :"), -1.83256, 1e-5);
  // With theta = pi = 2 and ten copies the expected number of alleles is 2 (1/2 + 1/3 + ... +
  // 1/11) = 4.03975. The simulated mean of k has to come back to the same value.
  EXPECT_NEAR(value_after(text, "Exp. No. of alleles          :"), 4.03975, 1e-5);
  EXPECT_NEAR(value_after(text, "Prob(sim_Fs <=obs_Fs)        :"), 0.0715, 0.023);
  EXPECT_NEAR(value_after(text, "Mean k                       :"), 4.040, 0.12);
  EXPECT_GT(value_after(text, "No. of simulations           :"), 1900);
  // The replicates leave the observed sample's statistics alone.
  EXPECT_NEAR(p.TajimaD, -0.2358524, 1e-6);
  EXPECT_NEAR(p.TajimaP, 0.4334568, 1e-6);
  EXPECT_NEAR(p.ThetaS, 2.1209, 1e-4);
  EXPECT_EQ(p.ThetaPi, 2.0f);
  EXPECT_NEAR(p.FuFs, -1.8325624, 1e-6);
  EXPECT_NEAR(p.FuFsP, value_after(text, "Prob(sim_Fs <=obs_Fs)        :"), 1e-5);
}

// The seed source is a plain function without arguments, so its count lives outside the test and
// has to be set to 0 before use. Successive calls give -1001, -1002 and so on, a different
// negative seed each time.
int seeds_drawn = 0;
long counting_seed() { return -1000 - ++seeds_drawn; }

TEST_F(CoalescentBlocks, EachTestSeedsOnceAndASecondSampleGetsItsOwnSites) {
  set_analysis_seed_source(counting_seed);
  seeds_drawn = 0;
  PopulDNA first;
  observed_sample(first, h);
  s.TaskNumber = 0x40 | 0x4000;
  s.NumSimulFuTest = 300;
  first.test_methods(s);
  EXPECT_EQ(seeds_drawn, 2);
  // Another number of usable sites: the hits follow it, the null is not degenerate.
  PopulDNA second;
  // Twelve sites follow the twenty of the first sample, with S = 3 at sites 2, 6 and 11.
  // TNode::hits is static and outlives the first run, so a size kept from it would no longer fit.
  three(second, h, "second", DNA, "ACGTACGTACGT", "ACGTACTTACGT", "ACCTACGTACGA");
  std::ostringstream out2;
  // A stream of its own keeps the first sample's lines out of the search, since value_after stops
  // at the first match.
  s.ResultStream = &out2;
  second.test_methods(s);
  EXPECT_EQ(seeds_drawn, 4);
  const std::string text = out2.str();
  // The observed theta(S) is 3 / 2.829 = 1.06, and the simulated mean should lie near it.
  // Replicates without mutations would each have a single haplotype, so the S.D. of k would be 0.
  EXPECT_GT(value_after(text, "Mean Theta(S)                         : "), 1.0);
  EXPECT_GT(value_after(text, "S.D. D                                : "), 0.3);
  EXPECT_GT(value_after(text, "S.D. k                       :"), 0.3);
  const std::string log = errors();
  EXPECT_EQ(log.find("hits vector has a bad size"), std::string::npos) << log;
}

// A sample of one haplotype in the given number of copies.
std::function<void(PopulDNA&, Haplotypes&)> one_haplotype(int copies) {
  // The number of copies is captured by value because the returned function runs after this call
  // has ended.
  return [copies](PopulDNA& p, Haplotypes& h) {
    p.name = "dna";
    add(p, h.text("a", "ACGT"), copies);
    p.entry_count = 1;
  };
}

TEST_F(CoalescentBlocks, TextsOfTheSpecialCases) {
  struct Case {
    const char* name;
    std::function<void(PopulDNA&, Haplotypes&)> make;
    int simulations;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // With no replicates the observed statistics are still printed, but the simulation lines are
  // left out. With one replicate there are means but no S.D. A single gene stops Fu's test before
  // its "Obs. k" line, while a single allele stops it after that line.
  const std::vector<Case> cases = {
      {"no simulation", observed_sample, 0,
       {"   (Beta distribution aproximation)\n\n===", "Fs                           :    -1.83256\n"},
       {"No. of simulations", "Total time"}},
      {"one simulation", observed_sample, 1,
       {"No. of simulations                    :        1\n", "S.D. Theta(S)                         : not computed\n",
        "S.D. D                                : not computed\n", "S.D. k                       :not computed\n"},
       {}},
      {"one gene",
       one_haplotype(1),
       10,
       {"== Fu's Fs test of selective neutrality : (dna)\n===============================================\n\n"
        "Fu's Fs test cannot be computed if only one gene in sample\n\n"},
       {"Obs. k"}},
      {"one allele",
       one_haplotype(5),
       10,
       {"Tajima's D                            :  0.00000\n\nP(D random < D obs)                   : not computed",
        "\nSample size                  :     5.00000\nObs. k                       :           1\n"
        "Fu's Fs test cannot be computed if only one allele in sample\n\n"},
       {}},
      {"three genes",
       [](PopulDNA& p, Haplotypes& h) {
         p.name = "dna";
         add(p, h.text("a", "ACGT"), 2);
         add(p, h.text("b", "ACGA"), 1);
         p.entry_count = 2;
       },
       10,
       {"Tajima's D                            : not computed\n\nP(D random < D obs)                   : not computed"},
       {"No. of simulations                    :"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    s.ResultStream = &out;
    PopulDNA p;
    // Set before make, because some of the makers give only the name, the haplotypes and
    // entry_count.
    p.profile.DataType = DNA;
    c.make(p, h);
    s.TaskNumber = 0x40 | 0x4000;
    s.NumSimulFuTest = c.simulations;
    p.test_methods(s);
    const std::string text = out.str();
    for (const std::string& t : c.present) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    for (const std::string& t : c.absent) EXPECT_EQ(text.find(t), std::string::npos) << t << "\n" << text;
  }
}

TEST_F(CoalescentBlocks, RflpTexts) {
  PopulRFLP p;
  // The second haplotype differs from the first at site 4 and the third at sites 0 and 9, hence S
  // = 3 among 4 + 3 + 3 = 10 copies.
  three(p, h, "rflp", RFLP, "0101010101", "0101110101", "1101010100");
  s.TaskNumber = 0x40 | 0x4000;
  s.NumSimulFuTest = 100;
  p.test_methods(s);
  const std::string text = result.str();
  for (const char* t : {"Sample size                           :       10\n"
                        "No. of segregating sites (S)          :        3\n",
                        "indels not taken into account)\nTajima's D                            : ",
                        "No. of simulations                    :      100\n", "No. of simulations           :"})
    EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
  // Elapsed times change from run to run, so the comparison uses the masked log, where they read
  // <ms>.
  EXPECT_NE(withintest::masked(log_stream.str()).find("\t\tComputing Tajima's D ...\n\t\t\tExamining mutation occurrence pattern ...\n"
                                  "\t\t\tdone ! (<ms> ms)\n\t\t\tdone ! n"),
            std::string::npos)
      << log_stream.str();
}

// The block, reached with a stop request already set (the driver itself would stop before it;
// the request also cuts the distance matrices short, so only the loop's own stop is tested).
struct StoppableDNA : PopulDNA {
  using PopGenetics::DriverKind;
  using PopGenetics::tajima_block;
};

TEST_F(CoalescentBlocks, StopRequestEndsTheSimulationsAfterFifty) {
  std::ostringstream out;
  StoppableDNA p;
  observed_sample(p, h);
  // Without the stop, 100 replicates would count two units of work. The single unit expected below
  // shows that the loop ended after its first 50.
  s.NumSimulFuTest = 100;
  s.StopRequested = 1;
  s.WorkDone = 0.0f;
  DriverSteps st(p, s, out, log_stream);
  // The false result reports the stop to the caller. The observed part is already written by then,
  // but the lines of the simulations are not.
  EXPECT_FALSE(p.tajima_block(st, StoppableDNA::DriverKind::DNA));
  const std::string text = out.str();
  EXPECT_NE(text.find("(Beta distribution aproximation)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("No. of simulations"), std::string::npos) << text;
  EXPECT_EQ(s.WorkDone, 1.0f);
}

}  // namespace
