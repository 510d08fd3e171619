// The linkage-disequilibrium exact test and the Hardy-Weinberg test from the final engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// The keys go under the one section heading, so callers pass plain key lines. The caller must hold
// a TempDir. A second call in the same test writes the same file names again, so the result is
// returned as text.
std::string run(const std::string& project, const std::string& keys) {
  write_file("proj_AMO.zrp", project);
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\n" + keys);
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  return read_file("proj_AMO.zrf");
}

TEST(EngineExactTests, LinkageOfTwoHaplotypicSamplesFillsTheLinkedLociFile) {
  testsupport::TempDir dir;
  // The counts add up to 30, the SampleSize declared below. Locus 1 has three alleles (b, B, c),
  // the other two loci have two each.
  const std::string data =
      "    h1 7 ABD\n    h2 2 ABd\n    h3 1 Abd\n    h4 1 aBD\n    h5 6 abd\n"
      "    h6 2 abD\n    h7 3 AcD\n    h8 4 acd\n    h9 1 Acd\n    h10 3 aBd\n";
  std::string project =
      "[Profile]\n  Title=\"ld\"\n  NbSamples=2\n  DataType=STANDARD\n  GenotypicData=0\n"
      "  LocusSeparator=NONE\n[Data]\n[[Samples]]\n";
  // Both samples hold the same data, so their expected tables are equal and only the names in the
  // headings differ.
  for (const char* name : {"first", "second"})
    project += std::string("  SampleName=\"") + name + "\"\n  SampleSize=30\n  SampleData={\n" + data + "  }\n";
  const std::string result =
      run(project, "TaskNumber=16\nMakeExactTestLD=1\nMarkovChainStepsLD=20000\nMarkovChainDememorisationStepsLD=1000\n"
                   "SignificanceLevelLD=0.05\nPrecisionOnPValueLD=0.01\n");
  EXPECT_NE(result.find("== Pairwise linkage disequilibrium : (first)\n"), std::string::npos) << result;
  EXPECT_NE(result.find("== Pairwise linkage disequilibrium : (second)\n"), std::string::npos);
  // The P value comes from a random chain, so the pattern accepts 0.1 to just under 0.3. That is
  // well above the 0.05 level, so loci 1 and 2 count as unlinked.
  EXPECT_TRUE(std::regex_search(result, std::regex("Pair \\(1, 2\\) Exact P=0\\.[12][0-9]*  \\+-  ")));

  // Locus 0 is linked to both others, loci 1 and 2 only to locus 0, which gives 2, 1, 1. The
  // second table holds the same as percentages of the two possible partners: 100, 50, 50.
  std::string block = "y\\Locus: \t0\t1\t2\t   No. of Loci\n";
  for (int t = 1; t <= 5; ++t) block += std::to_string(t) + "\t2\t1\t1\t3\n";
  block += "\n\n\ny\\Locus: \t0\t1\t2\t   No. of Loci\n";
  for (int t = 1; t <= 5; ++t) block += std::to_string(t) + "\t100\t50\t50\t3\n";
  // One block for each sample, appended in turn to the same file.
  EXPECT_EQ(read_file("ld_dis.xl"), block + block);
}

// At locus 1 there are 2 heterozygotes among 20 individuals, 0.10000. The 40 gene copies hold 22
// of allele 120 and 18 of 124, so the expected value is (1 - 0.55² - 0.45²) * 40 / 39 = 0.50769.
TEST(EngineExactTests, HardyWeinbergOfUnphasedGenotypes) {
  testsupport::TempDir dir;
  const std::string project =
      "[Profile]\n  Title=\"hw\"\n  NbSamples=1\n  DataType=MICROSAT\n  GenotypicData=1\n  GameticPhase=0\n"
      "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n[[Samples]]\n"
      "  SampleName=\"hw\"\n  SampleSize=20\n  SampleData={\n"
      "    i1 10 120 130\n          120 130\n    i2 2 120 130\n          124 130\n"
      "    i3 8 124 130\n          124 130\n  }\n";
  struct Case {
    const char* chain;
    const char* line;  // regex of the line of locus 1
  };
  // The heterozygosities are fixed by the data, while P and its error vary with the chain and are
  // matched by patterns. The steps printed exceed those asked for: 100172 for 100000, and 4 for 3.
  const Case cases[] = {
      {"100000", "\n    1      20       0.10000      0.50769    0\\.000[0-9]{2}  0\\.000[0-9]{2}      100172\n"},
      // One batch of four steps: P, but no spread for its standard error.
      {"3", "\n    1      20       0.10000      0.50769    [01]\\.[0-9]{5} not computed           4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain);
    const std::string result = run(project, std::string("TaskNumber=32\nMakeHWExactTest=1\nMarkovChainStepsHW=") + c.chain +
                                                "\nMarkovChainDememorisationStepsHW=1000\nPrecisionOnPValueHW=0.01\n");
    EXPECT_NE(result.find("== Hardy-Weinberg equilibrium : (hw)\n"), std::string::npos) << result;
    EXPECT_TRUE(std::regex_search(result, std::regex(c.line))) << result;
    // Both gene copies of all individuals carry 130 at this locus.
    EXPECT_NE(result.find("\n    2   This locus is monomorphic: no test done.\n"), std::string::npos);
  }
}

TEST(EngineExactTests, EmFrequenciesAndLikelihoodRatioTestOfUnphasedGenotypes) {
  testsupport::TempDir dir;
  const char* individuals[24][2] = {
      {"ABD", "ABD"}, {"acd", "Acd"}, {"abD", "acD"}, {"aBD", "ABD"}, {"abD", "Abd"}, {"abD", "ABD"},
      {"abd", "abD"}, {"Abd", "abd"}, {"abD", "ABd"}, {"aBD", "abd"}, {"abD", "abD"}, {"ABd", "ABD"},
      {"ABD", "abD"}, {"Abd", "aBd"}, {"abD", "abd"}, {"abd", "abD"}, {"AbD", "AcD"}, {"Abd", "abD"},
      {"acD", "abD"}, {"Acd", "ABd"}, {"ABd", "abd"}, {"ABD", "acd"}, {"AcD", "abd"}, {"AcD", "AcD"}};
  // Puts the project's LocusSeparator between the letters: "ABD" becomes "A:B:D".
  auto loci = [](const std::string& t) { return std::string(1, t[0]) + ":" + t[1] + ":" + t[2]; };
  // An individual takes two lines: name, count and first haplotype, then the second haplotype
  // alone.
  std::string data;
  for (int i = 0; i < 24; ++i)
    data += "    i" + std::to_string(i) + " 1 " + loci(individuals[i][0]) + "\n         " + loci(individuals[i][1]) + "\n";
  const std::string project =
      "[Profile]\n  Title=\"em\"\n  NbSamples=1\n  DataType=STANDARD\n  GenotypicData=1\n  GameticPhase=0\n"
      "  LocusSeparator=\":\"\n[Data]\n[[Samples]]\n  SampleName=\"em\"\n  SampleSize=24\n  SampleData={\n" +
      data + "  }\n";
  // TaskNumber is a sum of bits: 24 is the 16 of the linkage test above plus 8, so both blocks are
  // expected.
  const std::string result =
      run(project, "TaskNumber=24\nComputeAllSubHaplotypesEM=1\nInitialConditionsEM=10\nMaximumNumOfIterationsEM=5000\n"
                   "EpsilonValue=1e-7\nNumBootstrapReplicatesEM=0\nMakeExactTestLD=1\nMarkovChainStepsLD=100\n"
                   "InitialCondEMLD=3\nSignificanceLevelLD=0.05\nFrequencyThreshold=1e-5\n");
  EXPECT_NE(result.find("== Haplotype frequencies estimation : (em)\n"), std::string::npos) << result;
  EXPECT_NE(result.find("Allele frequencies for the pair of loci( 2 , 3 )\n"), std::string::npos);
  // Here loci are numbered from 0, in the allele frequency heading above from 1. The P value is
  // random and left open; the chi-square value may end in 8 or 9.
  EXPECT_TRUE(std::regex_search(result, std::regex("Pair\\(0, 1\\) : Exact P= [0-9.e-]+  \\+-  [0-9.e-]+ \\(110 "
                                                   "permutations done\\)     Chi-square test value=11\\.0[89]")))
      << result;
  // The prefix is 27 characters long, its closing space included.
  EXPECT_EQ(read_file("ld_dis.xl").substr(0, 27), "Histogram for population : ");
}

}  // namespace
