// Whole runs of the final engine build asking for pairwise F_ST (TaskNumber 0x400) and the exact
// test of differentiation (0x2000) on haplotypic, known-phase and unphased data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

const std::string kFixtures = std::string(TEST_FIXTURES_DIR) + "/e2e/pairwise/";

// The bundled DNA settings with some keys changed.
void write_settings(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = read_file(std::string(EXAMPLES_DIR) + "/zor_runfinalAMO_DNA.zrs");
  for (const auto& [key, value] : keys)
    text = std::regex_replace(text, std::regex("\n" + key + "=[^\n]*"), "\n" + key + "=" + value);
  write_file("zor_runfinalAMO.zrs", text);
}

std::string run_engine(const std::string& project, const std::vector<std::pair<std::string, std::string>>& keys) {
  write_file("proj_AMO.zrp", read_file(kFixtures + project));
  write_settings(keys);
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  const std::string log = read_file("Zorvan.log");
  EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
  return read_file("proj_AMO.zrf");
}

// Cells of row `name` in the block that follows `title`.
std::vector<std::string> cells(const std::string& text, const std::string& title, const std::string& name) {
  const auto at = text.find(title);
  if (at == std::string::npos) return {};
  const auto row = text.find("\n" + name + " ", at);
  if (row == std::string::npos) return {};
  std::istringstream ls(text.substr(row + 1, text.find('\n', row + 1) - row - 1));
  std::vector<std::string> out;
  std::string tok;
  ls >> tok;
  while (ls >> tok) out.push_back(tok);
  return out;
}

double p_of(const std::string& cell) { return std::stod(cell.substr(0, cell.find("+-"))); }
// Test names from the project file names.
template <class Case>
std::string project_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.project;
  name = name.substr(0, name.find('.'));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

double se_of(const std::string& cell) { return std::stod(cell.substr(cell.find("+-") + 2)); }

struct Pair {
  const char* row;
  int col;
  double fst, p;
};

struct FstCase {
  const char* project;
  const char* method;  // DistanceMethodAMOVA
  std::vector<Pair> pairs;
};

class EnginePairwiseFst : public ::testing::TestWithParam<FstCase> {};

TEST_P(EnginePairwiseFst, ValuesAndPermutationP) {
  const FstCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string text = run_engine(
      c.project, {{"TaskNumber", "1024"}, {"TestSignificancePairewiseFST", "1"}, {"NumPermutationsFST", "1000"},
                  {"DistanceMethodAMOVA", c.method}});
  ASSERT_NE(text.find("== GENETIC STRUCTURE ANALYSIS\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("AMOVA design"), std::string::npos);
  EXPECT_NE(text.find("Number of permutations : 992\n"), std::string::npos);
  for (const Pair& p : c.pairs) {
    SCOPED_TRACE(std::string(p.row) + " " + std::to_string(p.col));
    EXPECT_NEAR(std::stod(cells(text, "Population pairwise FSTs", p.row).at(static_cast<std::size_t>(p.col))), p.fst,
                5e-6);
    const double tol = 4 * std::sqrt(p.p * (1 - p.p) / 992) + 1.0 / 992;
    EXPECT_NEAR(p_of(cells(text, "FST P values", p.row).at(static_cast<std::size_t>(p.col))), p.p, tol);
  }
  EXPECT_TRUE(std::filesystem::exists("Fst.txt"));
  const std::string log = read_file("Zorvan.log");
  EXPECT_NE(log.find("\tComputing pairwise Fst's ... \n"), std::string::npos);
  EXPECT_NE(log.find("\nAll FST distances have been computed and written to file\n"), std::string::npos);
}

// Exact permutation P over gene copies (haplotypes, known phase) or individuals (unknown phase).
INSTANTIATE_TEST_SUITE_P(
    DataKinds, EnginePairwiseFst,
    ::testing::Values(FstCase{"dna_three.zrp",
                              "0",
                              {{"pop2", 0, 0.25675676, 0.015069},
                               {"pop3", 0, 0.61917563, 0.000119},
                               {"pop3", 1, 0.47132616, 0.002879}}},
                      FstCase{"dna_three_known.zrp",
                              "0",
                              {{"pop2", 0, 0.25675676, 0.015069},
                               {"pop3", 0, 0.61917563, 0.000119},
                               {"pop3", 1, 0.47132616, 0.002879}}},
                      FstCase{"msat_unphased.zrp", "2", {{"p2", 0, -0.05714286, 0.7}, {"p4", 0, 0.83102041, 0.1}}}),
    project_name<FstCase>);

struct DiffCase {
  const char* project;
  double all;  // exact P of all samples, or NAN
  std::vector<Pair> pairs;
};

class EngineDifferentiation : public ::testing::TestWithParam<DiffCase> {};

TEST_P(EngineDifferentiation, ChainAgreesWithFisher) {
  const DiffCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string text = run_engine(c.project, {{"TaskNumber", "8192"}});
  ASSERT_NE(text.find("Population pairwise Differentiation test:"), std::string::npos) << text;
  // An engine run seeds from the clock, so this band is wider than the unit test's (a fixed seed
  // within max(4 s.e., 0.04)): the printed s.e. of a chain understates its spread.
  auto close = [](double p, double se, double expected) {
    EXPECT_NEAR(p, expected, std::max(6 * se, 0.06)) << p << "+-" << se;
  };
  if (!std::isnan(c.all)) {
    double p = NAN, se = NAN;
    std::sscanf(text.c_str() + text.find("P(Non-differentiation) = ") + 25, "%lf+-%lf", &p, &se);
    close(p, se, c.all);
  }
  for (const Pair& p : c.pairs) {
    SCOPED_TRACE(std::string(p.row) + " " + std::to_string(p.col));
    const std::string cell = cells(text, "all pairs of Populations", p.row).at(static_cast<std::size_t>(p.col));
    close(p_of(cell), se_of(cell), p.p);
  }
  EXPECT_FALSE(std::filesystem::exists("Fst.txt"));
}

// Exact values from R's fisher.test and make_fisher_expected.py.
INSTANTIATE_TEST_SUITE_P(
    DataKinds, EngineDifferentiation,
    ::testing::Values(DiffCase{"dna_abc.zrp", 0.289504, {{"B", 0, 0, 0.576306}, {"C", 0, 0, 0.078340}, {"C", 1, 0, 0.634458}}},
                      // Phenotype columns: a genotype written in either phase is one column.
                      DiffCase{"msat_abc_unphased.zrp",
                               0.289504,
                               {{"B", 0, 0, 0.576306}, {"C", 0, 0, 0.078340}, {"C", 1, 0, 0.634458}}},
                      // Known phase: haplotype columns.
                      DiffCase{"dna_three_known.zrp",
                               NAN,
                               {{"pop2", 0, 0, 0.038407}, {"pop3", 0, 0, 0.000032}, {"pop3", 1, 0, 0.013943}}}),
    project_name<DiffCase>);

TEST(EnginePairwise, AfterTheAmovaDesignInAmovaOrder) {
  // A structure listing two of the three samples: the AMOVA numbers put pop3 and pop1 first,
  // and the matrices follow them. Without permutations the P blocks are left out.
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", read_file(kFixtures + "dna_three.zrp") +
                                 "\n[[Structure]]\n  StructureName=\"two\"\n  NbGroups=1\n  Group={\n    \"pop3\"\n"
                                 "    \"pop1\"\n  }\n");
  write_settings({{"TaskNumber", std::to_string(0x200 | 0x400 | 0x2000)},
                  {"TestSignificancePairewiseFST", "1"},
                  {"NumPermutationsFST", "0"},
                  {"NumPermutationsAMOVA", "0"}});
  ASSERT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  const std::string text = read_file("proj_AMO.zrf");
  const auto amova = text.find("AMOVA design and results");
  const auto fst = text.find("Population pairwise FSTs");
  const auto diff = text.find("Population pairwise Differentiation test:");
  ASSERT_NE(amova, std::string::npos) << text;
  EXPECT_LT(amova, fst);
  EXPECT_LT(fst, diff);
  EXPECT_EQ(text.find("FST P values"), std::string::npos);
  EXPECT_NE(text.find("\n\nPopulations are :\n\n                  pop3      pop1\n\npop1           0.61918\npop2"),
            std::string::npos)
      << text;
  EXPECT_EQ(read_file("Fst.txt"), "1 2 3 \n\n0.0\n0.61918 0.0\n0.47133 0.25676 0.0\n");
}

}  // namespace
