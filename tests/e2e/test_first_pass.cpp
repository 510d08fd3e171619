// Whole runs of the first-pass engine build: the hand-over files of the group search and the
// F_CT record, against values computed from the projects' data by
// tests/fixtures/firstpass/make_firstpass_fixtures.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

const char* const kHandOver[] = {"nbgenecopies.txt", "SSDWP.txt", "SSDP_matrix.txt"};

fs::path fixture(const std::string& name) { return fs::path(TEST_FIXTURES_DIR) / "firstpass" / name; }

std::string settings(int permutations, int distance_method = 0) {
  // Keys left out read as 0: the substitution weights must be given.
  return "[Setting for Calculations]\nTaskNumber=512\nDeletionWeight=1\nTransitionWeight=1\nTranversionWeight=1\n"
         "ComputeDistanceMatrixAMOVA=1\nDistanceMethodAMOVA=" +
         std::to_string(distance_method) + "\nTestSignificanceAMOVA=1\nNumPermutationsAMOVA=" +
         std::to_string(permutations) + "\n";
}

// F_CT of each fixture structure, as the generator computed it from the gene copies.
double expected_fct(const std::string& file, const std::string& name) {
  std::ifstream in(fixture(file));
  std::string key;
  double value;
  while (in >> key >> value)
    if (key == name) return value;
  ADD_FAILURE() << "no F_CT for " << name;
  return 0;
}

std::string general(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::string fixed5(double v, int width) {
  char b[64];
  std::snprintf(b, sizeof b, "%*.5f", width, v);
  return b;
}

// The text after a label, up to the end of its line, in the last block that has it.
std::string after(const std::string& text, const std::string& label, std::size_t from = 0) {
  const std::size_t at = text.find(label, from);
  if (at == std::string::npos) return "<missing " + label + ">";
  const std::size_t start = at + label.size();
  return text.substr(start, text.find('\n', start) - start);
}

// The value and standard deviation of the populations-among-groups test, as printed.
std::string fct_test_p(const std::string& result) {
  const std::size_t va = result.rfind("Va and FCT : ");
  if (va == std::string::npos) return "<missing Va and FCT test>";
  return after(result, "P(rand. value >= obs. value) = ", va);
}

// The hand-over files must be exactly the ones computed from the data.
struct HandOverCase {
  const char* project;
  const char* prefix;
  const char* template_file;
};

class HandOverFiles : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(HandOverFiles, MatchTheSumsOfTheData) {
  const HandOverCase& c = GetParam();
  testsupport::TempDir dir;
  fs::copy_file(fixture(c.project), "proj_AMO.zrp");
  fs::copy_file(fs::path(EXAMPLES_DIR) / c.template_file, "zor_runfirstAMO.zrs");
  std::string console;
  ASSERT_EQ(e2e::run_program("zorcorefirstAMO", &console), 0) << read_file("Zorvan.log");
  EXPECT_EQ(console, "Zorvan is starting calculations with proj_AMO.zrp...\nComputations are over...\n");
  for (const char* name : kHandOver)
    EXPECT_EQ(read_file(name), read_file(fixture(std::string(c.prefix) + "_" + name))) << name;
  const std::string result = read_file("proj_AMO.zrf");
  const std::string name = fs::path(c.project).stem().string();
  const double fct = expected_fct(std::string(c.prefix) + "_fct.txt", name);
  EXPECT_EQ(after(result, "      FCT : "), fixed5(fct, 12)) << result;
  EXPECT_TRUE(fs::exists("com_finish2.txt"));
}

// Groups listed out of sample order leave the files in sample order.
INSTANTIATE_TEST_SUITE_P(Projects, HandOverFiles,
                         ::testing::Values(HandOverCase{"cline7_k3.zrp", "cline7", "zor_runfirstAMO_DNA.zrs"},
                                           HandOverCase{"cline7_k2.zrp", "cline7", "zor_runfirstAMO_DNA.zrs"},
                                           HandOverCase{"msat5.zrp", "msat5", "zor_runfirstAMO_microsat_Rst.zrs"}),
                         [](const auto& info) { return fs::path(info.param.project).stem().string(); });

TEST(FirstPassRun, GeneCopiesAreWholeNumbersForLargeSamples) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp",
             "[Profile]\n  NbSamples=3\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n\n[Data]\n"
             "[[Samples]]\n"
             "  SampleName=\"big\"\n  SampleSize=1000000\n  SampleData={\n    h1 600000 ACGT\n    h2 400000 ACGA\n  }\n"
             "  SampleName=\"b\"\n  SampleSize=5\n  SampleData={\n    h1 2\n    h3 3 TCGA\n  }\n"
             "  SampleName=\"c\"\n  SampleSize=4\n  SampleData={\n    h3 4\n  }\n"
             "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=2\n  Group={ \"big\" \"b\" }\n  Group={ \"c\" }\n");
  write_file("zor_runfirstAMO.zrs", settings(0));
  ASSERT_EQ(e2e::run_program("zorcorefirstAMO"), 0) << read_file("Zorvan.log");
  EXPECT_EQ(read_file("nbgenecopies.txt"), "1000000\n5\n4\n");
  // 600000 x 400000 pairs at one difference; 2 x 3 at two differences in b.
  EXPECT_EQ(read_file("SSDWP.txt"), "2.4e+11\n12\n0\n");
}

// The record in "results.txt" is the printed F_CT and the printed P value of its test.
TEST(FirstPassRun, FctRecordRepeatsThePrintedTestAndRunsShareOneLine) {
  testsupport::TempDir dir;
  fs::copy_file(fixture("cline7_k3.zrp"), "proj_AMO.zrp");
  write_file("zor_runfirstAMO.zrs", settings(100));
  const double fct = expected_fct("cline7_fct.txt", "cline7_k3");
  const std::string head = "FCT = " + general(fct) + " P(rand. value <= obs. value) = ";

  ASSERT_EQ(e2e::run_program("zorcorefirstAMO"), 0) << read_file("Zorvan.log");
  const std::string first_result = read_file("proj_AMO.zrf");
  EXPECT_EQ(after(first_result, "      FCT : "), fixed5(fct, 12));
  const std::string first = head + fct_test_p(first_result) + "\t";
  EXPECT_EQ(read_file("results.txt"), first);
  // 100 permutations become 110; the best grouping of the cline leaves few as large.
  EXPECT_NE(first_result.find("Significance tests (110 permutations)"), std::string::npos);

  ASSERT_EQ(e2e::run_program("zorcorefirstAMO"), 0);
  const std::string second_result = read_file("proj_AMO.zrf");
  EXPECT_EQ(read_file("results.txt"), first + head + fct_test_p(second_result) + "\t");
  EXPECT_EQ(read_file("results.txt").find('\n'), std::string::npos);
  // The hand-over files are replaced, not extended.
  for (const char* name : kHandOver) EXPECT_EQ(read_file(name), read_file(fixture(std::string("cline7_") + name))) << name;
}

// A groups design that stops at its degrees of freedom (one gene copy per population) writes
// no hand-over file and no record.
TEST(FirstPassRun, DesignWithoutWithinDegreesOfFreedomWritesNothing) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp",
             "[Profile]\n  NbSamples=4\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n\n[Data]\n"
             "[[Samples]]\n"
             "  SampleName=\"a\"\n  SampleSize=1\n  SampleData={\n    h1 1 ACGT\n  }\n"
             "  SampleName=\"b\"\n  SampleSize=1\n  SampleData={\n    h2 1 ACGA\n  }\n"
             "  SampleName=\"c\"\n  SampleSize=1\n  SampleData={\n    h3 1 TCGA\n  }\n"
             "  SampleName=\"d\"\n  SampleSize=1\n  SampleData={\n    h4 1 TCCA\n  }\n"
             "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=2\n  Group={ \"a\" \"b\" }\n  Group={ \"c\" \"d\" }\n");
  write_file("zor_runfirstAMO.zrs", settings(20));
  EXPECT_EQ(e2e::run_program("zorcorefirstAMO"), 1);
  EXPECT_NE(read_file("Zorvan.log")
                .find("\n   1 <ERROR # 1> from function \"Amova::AMOVA_G_P_H()\" : ill-defined genetic structure\n"),
            std::string::npos)
      << read_file("Zorvan.log");
  for (const char* name : kHandOver) EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_FALSE(fs::exists("results.txt"));
  EXPECT_TRUE(fs::exists("com_finish2.txt"));
}

struct RecordCase {
  const char* name;
  const char* program;
  int permutations;
  bool record;     // "results.txt" written
  bool hand_over;  // the three hand-over files written
};

class FctRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FctRecord, OnlyTheFirstPassWithPermutationsRecords) {
  const RecordCase& c = GetParam();
  testsupport::TempDir dir;
  fs::copy_file(fixture("cline7_k3.zrp"), "proj_AMO.zrp");
  const bool first = std::string(c.program) == "zorcorefirstAMO";
  write_file(first ? "zor_runfirstAMO.zrs" : "zor_runfinalAMO.zrs", settings(c.permutations));
  ASSERT_EQ(e2e::run_program(c.program), 0) << read_file("Zorvan.log");
  EXPECT_EQ(fs::exists("results.txt"), c.record);
  for (const char* name : kHandOver) EXPECT_EQ(fs::exists(name), c.hand_over) << name;
  // Both builds print the same analysis.
  EXPECT_EQ(after(read_file("proj_AMO.zrf"), "      FCT : "), fixed5(expected_fct("cline7_fct.txt", "cline7_k3"), 12));
}

INSTANTIATE_TEST_SUITE_P(Runs, FctRecord,
                         ::testing::Values(RecordCase{"FirstPass", "zorcorefirstAMO", 20, true, true},
                                           RecordCase{"FirstPassNoPermutations", "zorcorefirstAMO", 0, false, true},
                                           RecordCase{"FinalBuild", "zorcorefinalAMO", 20, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The one-group design: the first pass rewrites "Fst_signif.txt", the final build appends to it
// and records F_ST in "results_Fstdistribution.txt".
TEST(FirstPassRun, OneGroupRewritesFstSignificance) {
  for (const char* program : {"zorcorefirstAMO", "zorcorefinalAMO"}) {
    SCOPED_TRACE(program);
    testsupport::TempDir dir;
    const bool first = std::string(program) == "zorcorefirstAMO";
    std::string project = read_file(fixture("cline7.zrp"));
    project += "[[Structure]]\n  StructureName=\"one\"\n  NbGroups=1\n  Group={\n";
    for (int i = 1; i <= 7; ++i) project += "    \"c" + std::to_string(i) + "\"\n";
    project += "  }\n";
    write_file("proj_AMO.zrp", project);
    write_file(first ? "zor_runfirstAMO.zrs" : "zor_runfinalAMO.zrs", settings(30));
    write_file("Fst_signif.txt", "0.1\t0.5\n0.2\t0.25\n");
    for (const char* name : kHandOver) write_file(name, "stale\n");
    ASSERT_EQ(e2e::run_program(program), 0) << read_file("Zorvan.log");

    const std::string result = read_file("proj_AMO.zrf");
    const std::string fst_text = after(result, " Fixation Index      FST : ");
    const std::string sig = read_file("Fst_signif.txt");
    const std::string kept = first ? "" : "0.1\t0.5\n0.2\t0.25\n";
    ASSERT_EQ(sig.rfind(kept, 0), 0u) << sig;
    const std::string line = sig.substr(kept.size());
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << sig;
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(fixed5(std::stod(line.substr(0, tab)), 12), fst_text);
    const double p = std::stod(line.substr(tab + 1));
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 33.0 / 30.0);  // (V + W) / M over the rounded-up count

    EXPECT_EQ(fs::exists("results_Fstdistribution.txt"), !first);
    if (!first) {
      EXPECT_EQ(read_file("results_Fstdistribution.txt"), "FST = " + line.substr(0, tab) + "\n");
    }
    EXPECT_FALSE(fs::exists("results.txt"));
    // The first pass removes stale hand-over files and the one-group design writes none.
    for (const char* name : kHandOver) EXPECT_EQ(fs::exists(name), !first) << name;
  }
}

TEST(FirstPassRun, FailedRunLeavesNoStaleHandOverFiles) {
  testsupport::TempDir dir;
  write_file("zor_runfirstAMO.zrs", settings(10));
  for (const char* name : kHandOver) write_file(name, "stale\n");
  std::string console;
  EXPECT_EQ(e2e::run_program("zorcorefirstAMO", &console), 1);
  EXPECT_EQ(console, "Zorvan is starting calculations with proj_AMO.zrp...\nComputations are over...\n");
  for (const char* name : kHandOver) EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_FALSE(fs::exists("results.txt"));
  EXPECT_TRUE(fs::exists("com_finish2.txt"));
  EXPECT_NE(read_file("Zorvan.log").find("Error during run of proj_AMO.zrp\n"), std::string::npos);
}

}  // namespace
