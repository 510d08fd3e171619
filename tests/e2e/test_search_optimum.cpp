// A whole search with both real engines on the seven cline populations: the grouping it
// reports is the partition of highest F_CT that make_firstpass_fixtures.py found by listing
// every partition, and the final engine prints that partition's F_CT.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/cline_partitions.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;

fs::path fixture(const std::string& name) { return fs::path(TEST_FIXTURES_DIR) / "firstpass" / name; }

// Group of each population from the log's final configuration line
// ("Group i" TAB count TAB members ... TAB, then the best F_CT).
std::vector<int> final_groups(const std::string& log, int K, double& fct) {
  // -1 marks a population that the log did not place. Without the heading all seven stay -1 and
  // fct keeps the caller's value, so the comparison with a full partition fails.
  std::vector<int> g(cline::kP, -1);
  const std::string head = "Final configuration of groups\n";
  const std::size_t at = log.find(head);
  if (at == std::string::npos) return g;
  const std::size_t start = at + head.size();
  // A last line without a line end is taken whole: find gives npos, and substr cuts the length to
  // what is left.
  const std::string line = log.substr(start, log.find('\n', start) - start);
  std::istringstream in(line);
  for (int k = 0; k < K; ++k) {
    std::string word;
    int index = -1, count = 0;
    in >> word >> index >> count;
    // Reading exactly count members leaves the stream at the next group's word or, after the last
    // group, at the F_CT. A number outside 0 to 6 is read but not stored, which keeps the write
    // inside g.
    for (int m = 0; m < count; ++m) {
      int p = -1;
      in >> p;
      if (p >= 0 && p < cline::kP) g[static_cast<std::size_t>(p)] = index;
    }
  }
  in >> fct;
  return g;
}

// Twelve characters with five decimals, the form compared with the result file: 0.25 gives five
// spaces and then 0.25000.
std::string fixed5(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%12.5f", v);
  return b;
}

class ClineSearch : public ::testing::TestWithParam<int> {};

TEST_P(ClineSearch, ReportsThePartitionOfHighestFct) {
  const int K = GetParam();
  testsupport::TempDir dir;
  fs::create_directory("bin");
  for (const char* name : {"veldorgui", "zorcorefirstAMO", "zorcorefinalAMO"})
    fs::copy_file(fs::path(PROGRAM_DIR) / name, fs::path("bin") / name);
  fs::copy_file(fixture("cline7.geo"), "cline7.geo");
  fs::copy_file(fixture("cline7.zrp"), "cline7.zrp");
  for (const char* name : {"zor_runfirstAMO_DNA.zrs", "zor_runfinalAMO_DNA.zrs"})
    fs::copy_file(fs::path(EXAMPLES_DIR) / name, name);
  // The distance prompt meets the end of input and keeps its DNA default, which is why only the
  // two DNA templates are copied.
  testsupport::write_file("answers.txt", "cline7\n" + std::to_string(K) + "\n2\n");
  const int status = std::system("env -u DISPLAY bin/veldorgui <answers.txt >console.txt 2>&1");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file("console.txt");

  const std::vector<cline::Partition> all = cline::partitions(fixture("cline7_partitions.txt").string(), K);
  ASSERT_FALSE(all.empty());
  const cline::Partition& top = cline::highest(all);
  ASSERT_TRUE(fs::exists("VELDOR.log") && fs::exists("VELDOR_results_zorvan.txt")) << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  double logged = 0;
  // The same grouping may carry different labels on the two sides, so both are renumbered first:
  // labels 2 2 0 1 become 0 0 1 2.
  EXPECT_EQ(cline::canonical(final_groups(log, K, logged)), cline::canonical(top.groups)) << log;
  EXPECT_NEAR(logged, top.fct, 1e-5) << log;
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  // The last such line counts. The label is 12 characters long, so the value starts at at + 12.
  const std::size_t at = result.rfind("      FCT : ");
  ASSERT_NE(at, std::string::npos) << result;
  EXPECT_EQ(result.substr(at + 12, 12), fixed5(top.fct)) << result;
}

INSTANTIATE_TEST_SUITE_P(Groups, ClineSearch, ::testing::Values(2, 3),
                         [](const auto& info) { return "K" + std::to_string(info.param); });

}  // namespace
