// Exact test of population differentiation: the chain's P values against Fisher's exact test,
// the tables, the degenerate tables and the printed block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/between/diff_interpop.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/test_support.h"

using amovatest::CaseData;
using amovatest::Project;
using testsupport::TempDir;

namespace {

long fixed_seed() { return -2024; }

// The destructor removes the fixed source even when a failed ASSERT leaves the test early, so the
// seed cannot leak into later tests.
struct SeedFixed {
  SeedFixed() { set_analysis_seed_source(fixed_seed); }
  ~SeedFixed() { set_analysis_seed_source(nullptr); }
};

// Row r of counts is sample r and column h is haplotype h. The number of haplotypes comes from the
// first row, so there must be at least one row and the rows must be equally long.
CaseData table_case(const std::vector<std::vector<int>>& counts) {
  CaseData c;
  const std::size_t H = counts.front().size();
  c.d.assign(H, std::vector<double>(H, 1.0));
  c.groups.assign(counts.size(), 1);
  c.counts = counts;
  return c;
}

struct ChainRun {
  std::string text;
  // NAN and -1 stay when the line is missing or holds no number; a comparison with NAN fails, so a
  // lost value cannot pass as a result.
  double all_p = NAN, all_se = NAN;
  long all_steps = -1;
  std::vector<std::vector<std::string>> cells;  // row r: cells (r, 0 .. r - 1)
};

// Runs the tests on the project's samples and reads the results back from the printed text, so the
// checks cover the layout as well as the numbers.
ChainRun run_tests(Project& pr) {
  DiffInterPop test;
  test.samples = &pr.samples;
  test.run_settings = &pr.s;
  test.make_all_tests();
  ChainRun r;
  r.text = pr.result.str();
  // The 25 added below is the length of this label. From "not computed" the scan takes nothing and
  // the defaults stay.
  const auto at = r.text.find("P(Non-differentiation) = ");
  if (at != std::string::npos)
    std::sscanf(r.text.c_str() + at + 25, "%lf+-%lf  (%ld", &r.all_p, &r.all_se, &r.all_steps);
  // The title is 27 characters long with its two newlines. Without it the stream is empty and
  // r.cells gets no rows.
  const auto pairs = r.text.find("all pairs of Populations:\n\n");
  std::istringstream ls(r.text.substr(pairs == std::string::npos ? r.text.size() : pairs + 27));
  std::string line;
  std::getline(ls, line);  // header
  for (int i = 0; i < pr.samples.size() && std::getline(ls, line); ++i) {
    std::istringstream cs(line);
    std::vector<std::string> row;
    std::string tok;
    cs >> tok;
    while (cs >> tok) row.push_back(tok);
    // The first sample has no cell below the diagonal; clearing its row keeps cells[r] in step
    // with sample r.
    if (i == 0) row.clear();
    r.cells.push_back(row);
  }
  return r;
}

// Cells read like "0.57631+-0.0040". The text before the sign is the P value, the text after it
// the standard error; a cell without a number makes stod throw.
double p_of(const std::string& cell) { return std::stod(cell.substr(0, cell.find("+-"))); }
double se_of(const std::string& cell) { return std::stod(cell.substr(cell.find("+-") + 2)); }

}  // namespace

TEST(DiffTest, ChainAgreesWithFisherExactTest) {
  // fisher.test on A 4 3 1 0 0, B 2 3 3 1 0, C 1 1 4 3 1: all three 0.289504, (B, A) 0.576306
  // (the fifth column, empty in both, dropped), (C, A) 0.078340, (C, B) 0.615...
  TempDir dir;
  SeedFixed seed;
  Project pr(table_case({{4, 3, 1, 0, 0}, {2, 3, 3, 1, 0}, {1, 1, 4, 3, 1}}));
  const ChainRun r = run_tests(pr);
  // The chain is random, so it may be off by four of its own standard errors, and by 0.04 at least
  // in case the printed error is very small.
  auto close = [](double p, double se, double expected) {
    EXPECT_NEAR(p, expected, std::max(4 * se, 0.04)) << p << "+-" << se;
  };
  close(r.all_p, r.all_se, 0.289504);
  // Ten batches of 2000: the precision may end the chain only from the tenth.
  EXPECT_EQ(r.all_steps, 20000);
  ASSERT_EQ(r.cells.size(), 3u);
  close(p_of(r.cells[1].at(0)), se_of(r.cells[1].at(0)), 0.576306);
  close(p_of(r.cells[2].at(0)), se_of(r.cells[2].at(0)), 0.078340);
  // The block's head announces the steps asked for.
  EXPECT_EQ(r.text.rfind("\n----------------------------------------\nPopulation pairwise Differentiation test:"
                         "\n----------------------------------------\n\n(10000 Markov chain steps)\n\n"
                         "\nResults of differentiation test :\n\n"
                         "\tDifferentiation test between all Populations in the sample:\n\n",
                         0),
            0u);
}

TEST(DiffTest, DegenerateTablesAndTestsThatCannotRun) {
  struct Row {
    const char* name;
    std::vector<std::vector<int>> counts;
    int steps;          // DiffTestSteps
    std::string all;    // the all-populations line after "= "
    std::string cell;   // cell (1, 0)
  } rows[] = {
      // Identical samples: the observed table is the most probable one.
      {"identical", {{4, 3, 1}, {4, 3, 1}}, 10000, "1.00000+-0.0000", "1.00000+-0.0000"},
      // One haplotype only: one table has these margins.
      {"one column", {{3, 0}, {5, 0}}, 10000, "1.00000+-0.0000  (0 Markov steps done)", "1.00000+-0.0000"},
      {"no steps", {{4, 3, 1}, {1, 3, 4}}, 0, "not computed  (0 Markov steps done)", "not"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    SeedFixed seed;
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    Project pr(table_case(r.counts));
    pr.s.DiffTestSteps = r.steps;
    const ChainRun run = run_tests(pr);
    E.reset_for_tests();
    // The expected text is matched as a prefix, so the first row leaves its number of steps open.
    EXPECT_NE(run.text.find("P(Non-differentiation) = " + r.all), std::string::npos) << run.text;
    // Cells are split at blanks, which is why "not computed" shows up here as "not".
    EXPECT_EQ(run.cells.at(1).at(0), r.cell) << run.text;
    EXPECT_EQ(testsupport::read_file("Zorvan.log").find("<ERROR"), std::string::npos);
  }
}

TEST(DiffTest, TablesDropEmptyColumnsAndKeepFirstAppearance) {
  TempDir dir;
  Project pr(table_case({{0, 2, 0, 1}, {3, 0, 0, 0}, {0, 0, 0, 0}}));
  // An entry of count 0 in the list opens no column.
  pr.samples[0].haplo_list.emplace_back(pr.defs[2], 0);
  DiffInterPop test;
  test.samples = &pr.samples;
  test.run_settings = &pr.s;
  ASSERT_EQ(test.build_all_table(&pr.samples[0], &pr.samples[1]), 1);
  // k counts the columns in use: haplotypes 1 and 3 come first from the first sample, then
  // haplotype 0 from the second.
  EXPECT_EQ(test.k, 3);
  const std::vector<std::vector<int>> want = {{2, 1, 0, 0, 0}, {0, 0, 3, 0, 0}};
  // The rows are wider than k; the columns from k on stay 0.
  EXPECT_EQ(test.table, want);
  ASSERT_EQ(test.build_all_table(), 1);
  EXPECT_EQ(test.table.size(), 3u);
  // With all samples taken, an empty one still keeps its row, filled with zeros.
  EXPECT_EQ(test.table[2], std::vector<int>(5, 0));
  // Steps keep the margins.
  long seed = -5;
  // ran3 starts its sequence afresh when it gets a negative seed.
  ran3(&seed);
  for (int i = 0; i < 2000; ++i) test.swap_in_table2(seed, test.k);
  for (std::size_t r = 0; r < 3; ++r) {
    int row = 0;
    for (int c = 0; c < 3; ++c) row += test.table[r][static_cast<std::size_t>(c)];
    EXPECT_EQ(row, r == 0 ? 3 : (r == 1 ? 3 : 0));
  }
  // The column sums are 2, 1 and 3, as in the table first built: two copies and one copy from the
  // first sample, three from the second.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(test.table[0][static_cast<std::size_t>(c)] + test.table[1][static_cast<std::size_t>(c)], c == 2 ? 3 : (c == 0 ? 2 : 1));
  // The third sample has no copies, so there is nothing to compare: the build returns 0 and leaves
  // no table behind from the earlier call.
  ASSERT_EQ(test.build_all_table(&pr.samples[1], &pr.samples[2]), 0);
  EXPECT_TRUE(test.table.empty());
}

TEST(DiffTest, PairsOfOneRunDrawOneStream) {
  // B and C are the same sample: reseeding every pair with the same seed would give them the
  // same P, standard error and steps to the last digit.
  TempDir dir;
  SeedFixed seed;
  Project pr(table_case({{4, 3, 1, 0}, {2, 3, 2, 1}, {2, 3, 2, 1}}));
  const ChainRun r = run_tests(pr);
  // Both cells test the same counts against the first sample, so their texts can differ only
  // through the random numbers drawn.
  EXPECT_NE(r.cells[1].at(0), r.cells[2].at(0));
  EXPECT_EQ(p_of(r.cells[2].at(1)), 1.0);
}

TEST(DiffTest, SignificanceTableWhenAsked) {
  TempDir dir;
  SeedFixed seed;
  // The first two samples are equal and the third is reversed, so pop3 differs from both: the
  // histogram must read 1, 1, 2.
  Project pr(table_case({{9, 1}, {9, 1}, {1, 9}}));
  pr.s.PrintSignificantDifferences = 1;
  const ChainRun r = run_tests(pr);
  const std::string head = "\n\nTable of significant differences (significance level=0.0500):\n\n";
  const auto at = r.text.find(head);
  ASSERT_NE(at, std::string::npos) << r.text;
  char want[512];
  std::snprintf(want, sizeof want,
                "%22s%10s\n\n%-12s%10s\n%-12s%10s%10s\n\n\nHistogram of the number of significant different "
                "populations (significance level=0.0500):\n\n%s\n|%10s|%10s|%10s|\n%s\n|%10d|%10d|%10d|\n%s\n",
                "pop1", "pop2", "pop2", "-", "pop3", "+", "+", std::string(35, '-').c_str(), "pop1", "pop2", "pop3",
                std::string(35, '-').c_str(), 1, 1, 2, std::string(35, '-').c_str());
  // The comparison runs to the end of the text, so nothing may be printed after the histogram.
  EXPECT_EQ(r.text.substr(at + head.size()), want);
}

TEST(DiffTest, NothingForOneSampleOrMissingPointers) {
  TempDir dir;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  Project pr(table_case({{4, 3, 1}}));
  EXPECT_EQ(run_tests(pr).text, "");
  // Neither samples nor run_settings is set, which must end in a logged error and not in a crash.
  DiffInterPop none;
  none.make_all_tests();
  E.reset_for_tests();
  EXPECT_NE(testsupport::read_file("Zorvan.log").find("\"DiffInterPop::make_all_tests()\" : invalid data or output"),
            std::string::npos);
}
