// The project's distance matrix computed through the per-sample driver, as "DM_Out.mat" shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// The tests use the order of kHaps as the expected order of rows and labels in the matrix.
struct Hap {
  std::string id;
  std::string seq;
};

// h3 repeats h1's sequence under another name; h5 differs from h4 at a gap.
const std::vector<Hap> kHaps = {{"h1", "ACGTACGTAC"}, {"h2", "ACGTTCGTAA"}, {"h3", "ACGTACGTAC"},
                                {"h4", "TCGAACGGAC"}, {"h5", "TCGAACG-AC"}};

// The counts add up to the declared sizes: 3 + 2 + 1 = 6 in "north" and 1 + 2 + 2 = 5 in "south".
// There h1 comes without a sequence, so it relies on the one given in "north".
std::string project() {
  std::string p =
      "[Profile]\n  Title=\"Distances\"\n  NbSamples=2\n  DataType=DNA\n  GenotypicData=0\n"
      "  LocusSeparator=NONE\n  MissingData='?'\n\n[Data]\n[[Samples]]\n"
      "  SampleName=\"north\"\n  SampleSize=6\n  SampleData={\n"
      "    h1 3 " + kHaps[0].seq + "\n    h2 2 " + kHaps[1].seq + "\n    h3 1 " + kHaps[2].seq + "\n  }\n"
      "  SampleName=\"south\"\n  SampleSize=5\n  SampleData={\n"
      "    h1 1\n    h4 2 " + kHaps[3].seq + "\n    h5 2 " + kHaps[4].seq + "\n  }\n"
      "[[Structure]]\n  StructureName=\"two\"\n  NbGroups=1\n  Group={\n    \"north\"\n    \"south\"\n  }\n";
  return p;
}

// With conventional at 1 the haplotypes are merely equal or different; with 0 the distances come
// from the sequences. The other keys are the same in both cases.
std::string settings(int conventional) {
  return "[Setting for Calculations]\nTaskNumber=512\nComputeDistanceMatrixAMOVA=1\nDistanceMethodAMOVA=0\n"
         "GammaAValueAMOVA=0\nComputeConventionalFST=" +
         std::to_string(conventional) +
         "\nUseOriginalHaplotypicInformation=0\nAllowedLevelOfMissingData=0.05\nTransitionWeight=1\n"
         "TranversionWeight=1\nDeletionWeight=1\nTestSignificanceAMOVA=0\nNumPermutationsAMOVA=0\n";
}

TEST(EngineDistances, AmovaRunLeavesThePairwiseDifferences) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", project());
  write_file("zor_runfinalAMO.zrs", settings(0));
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  // Masking puts <ms> in place of the run times, so the log can be compared as fixed text.
  const std::string log = e2e::masked(read_file("Zorvan.log"));
  EXPECT_NE(log.find("\tTransferring haplotypes to temporary population ...\n\tdone ! (<ms> ms)\n"
                     "\tComputing distances ...\n"
                     "\t\tComputing matrix of inter-haplotypic distances ...\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\tTransferring distances to global distance matrix ...\n\tdone ! (<ms> ms)\n"), std::string::npos)
      << log;
  ASSERT_TRUE(std::filesystem::exists("DM_Out.mat"));
  const std::string dm = read_file("DM_Out.mat");
  EXPECT_NE(dm.find("     Distance method: Pairwise difference\n"), std::string::npos) << dm;
  EXPECT_NE(dm.find("MatrixSize= 5\n"), std::string::npos) << dm;
  std::string labels;
  const auto rows = e2e::matrix_rows(dm, &labels);
  // The haplotypes come in order of first appearance. h1 occurs in both samples but gets one row,
  // while h3 keeps a row of its own although its sequence equals that of h1.
  EXPECT_EQ(labels, "h1 h2 h3 h4 h5 ");
  ASSERT_EQ(rows.size(), kHaps.size());
  // Independent count: sites where the two letters differ, a gap against a base counting once.
  for (std::size_t i = 0; i < kHaps.size(); ++i) {
    // The file holds the lower triangle with the diagonal, so row i has i + 1 entries. This must
    // hold before the inner loop indexes the row.
    ASSERT_EQ(rows[i].size(), i + 1);
    for (std::size_t j = 0; j <= i; ++j) {
      int d = 0;
      // Each differing site adds 1. h1 and h2 differ at sites 4 and 9, giving 2; h1 and h3 give 0;
      // h4 and h5 differ only at site 7, G against the gap, giving 1.
      for (std::size_t k = 0; k < kHaps[i].seq.size(); ++k) d += kHaps[i].seq[k] != kHaps[j].seq[k];
      EXPECT_EQ(rows[i][j], d) << i << "," << j;
    }
  }
  const std::string result = read_file("proj_AMO.zrf");
  // All ten sites stay usable, site 7 included: the gap in h5 does not count as missing data,
  // which the project writes as '?'.
  EXPECT_NE(result.find("\nNumber of usable loci for distance computation : 10"
                        "\nAllowed level of missing data                  : 0.05"
                        "\n\nList of usable loci     : \n    0  1  2  3  4  5  6  7  8  9  \n\n"
                        "\n\nList of loci with too much missing data : \n    \n\n"),
            std::string::npos)
      << result;
}

TEST(EngineDistances, ConventionalFstGivesTheFullConstantMatrix) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", project());
  // DistanceMethodAMOVA stays 0 here as in the test above, so the different matrix comes from
  // ComputeConventionalFST alone.
  write_file("zor_runfinalAMO.zrs", settings(1));
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  ASSERT_TRUE(std::filesystem::exists("DM_Out.mat"));
  const std::string dm = read_file("DM_Out.mat");
  std::string labels;
  const auto rows = e2e::matrix_rows(dm, &labels);
  ASSERT_EQ(rows.size(), kHaps.size()) << dm;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), i + 1);
    // The constant goes by name and not by sequence: h1 and h3 are 1 apart here, where the
    // pairwise differences gave 0.
    for (std::size_t j = 0; j <= i; ++j) EXPECT_EQ(rows[i][j], i == j ? 0.0 : 1.0) << i << "," << j;
  }
  // The sites are still examined and counted for DNA, although no distance depends on them.
  EXPECT_NE(read_file("proj_AMO.zrf").find("Number of usable loci for distance computation : 10"), std::string::npos);
}

TEST(EngineDistances, FrequencyDataGetTheConstantMatrixAtFullSize) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp",
             "[Profile]\n  Title=\"Freq\"\n  NbSamples=2\n  DataType=FREQUENCY\n  GenotypicData=0\n\n[Data]\n"
             "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=3\n  SampleData={\n    x 2\n    y 1\n  }\n"
             "  SampleName=\"b\"\n  SampleSize=4\n  SampleData={\n    y 1\n    z 2\n    w 1\n  }\n"
             "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=1\n  Group={\n    \"a\"\n    \"b\"\n  }\n");
  write_file("zor_runfinalAMO.zrs", settings(1));
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  ASSERT_TRUE(std::filesystem::exists("DM_Out.mat"));
  const std::string dm = read_file("DM_Out.mat");
  std::string labels;
  const auto rows = e2e::matrix_rows(dm, &labels);
  // The samples name x, y, z and w. y occurs in both and is counted once, hence four rows rather
  // than five.
  ASSERT_EQ(rows.size(), 4u) << dm;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), i + 1);
    // Frequency data have no sequences to compare, so two different names are 1 apart.
    for (std::size_t j = 0; j <= i; ++j) EXPECT_EQ(rows[i][j], i == j ? 0.0 : 1.0) << i << "," << j;
  }
  // Constant mode writes no list of usable loci.
  EXPECT_EQ(read_file("proj_AMO.zrf").find("Number of usable loci for distance computation"), std::string::npos);
}

}  // namespace
