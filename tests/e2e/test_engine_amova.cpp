// Whole runs of the final engine build asking for AMOVA (TaskNumber=512) on projects with a
// structure: the printed result block against ade4::amova, the permutation tests as statistics and
// the side files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

const std::string kFixtures = std::string(TEST_FIXTURES_DIR) + "/e2e/amova/";

struct Ade4 {
  double SSDAG, SSDAP, SSDWP, SSDTotal, Va, Vb, Vc, FST, FSC, FCT;
};

// Written once by make_ade4_expected.R beside the projects.
std::map<std::string, Ade4> ade4_results() {
  std::ifstream in(kFixtures + "ade4_expected.csv");
  std::map<std::string, Ade4> out;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream ls(line);
    std::string name;
    Ade4 e{};
    ls >> name >> e.SSDAG >> e.SSDAP >> e.SSDWP >> e.SSDTotal >> e.Va >> e.Vb >> e.Vc >> e.FST >> e.FSC >> e.FCT;
    out[name] = e;
  }
  return out;
}

// One printed row: d.f., sum of squares, component, percentage.
struct Row {
  int df = -1;
  double ss = NAN, v = NAN, pct = NAN;
};

Row row_after(const std::string& text, const std::string& label, const std::string& name) {
  const std::regex re(label + R"(\s+(\d+)\s+(-?[0-9.]+)\s+(-?[0-9.]+) )" + name + R"(\s+(-?[0-9.]+)\n)");
  std::smatch m;
  Row r;
  if (std::regex_search(text, m, re)) r = {std::stoi(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
  return r;
}

double number_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return NAN;
  return std::stod(text.substr(at + label.size()));
}

// The three P-value lines of a test: P(main tail), P(=), P(tail or equal) and its standard error.
struct PLines {
  double main = NAN, equal = NAN, both = NAN, se = NAN;
};

PLines p_lines(const std::string& text, const std::string& head) {
  const std::regex re(head + R"( : P\(rand\. value [<>] obs\. value\)  =  ([0-9.]+)\n)"
                             R"(\s+P\(rand\. value = obs\. value\)  =  ([0-9.]+)\n)"
                             R"(\s+P\(rand\. value [<>]= obs\. value\) =  ([0-9.]+)\+-([0-9.]+)\n)");
  std::smatch m;
  PLines p;
  if (std::regex_search(text, m, re)) p = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
  return p;
}

std::string with_structure(const std::string& project, const std::string& structure) {
  return project.substr(0, project.find("[[Structure]]")) + structure;
}

// Runs the final build on a project with the bundled settings of its data type; returns the result text.
std::string run_amova(const std::string& project, const std::string& settings_file) {
  write_file("proj_AMO.zrp", project);
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + settings_file, "zor_runfinalAMO.zrs",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  const std::string log = read_file("Zorvan.log");
  EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
  return read_file("proj_AMO.zrf");
}

struct GroupCase {
  const char* project;
  const char* settings;
  int df_groups, df_pops, df_within;
};

class EngineAmovaGroups : public ::testing::TestWithParam<GroupCase> {};

// Groups listed out of sample order and interleaved with it.
TEST_P(EngineAmovaGroups, BlockMatchesAde4AndTheTestsStandOut) {
  const GroupCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string text = run_amova(read_file(kFixtures + c.project), c.settings);
  const Ade4 e = ade4_results().at(std::string(c.project) + ":groups");
  ASSERT_NE(text.find("\n--------------------------\nAMOVA design and results :\n"), std::string::npos) << text;
  const Row a = row_after(text, R"( Among\n groups)", "Va");
  const Row b = row_after(text, R"( Among\n populations\n within\n groups)", "Vb");
  const Row w = row_after(text, R"( Within\n populations)", "Vc");
  EXPECT_EQ(a.df, c.df_groups) << text;
  EXPECT_EQ(b.df, c.df_pops);
  EXPECT_EQ(w.df, c.df_within);
  // Printed with 3 and 5 decimals; the sums pass through single precision.
  const double ss_tol = 5e-4 + 1e-6 * e.SSDTotal, v_tol = 5e-5 + 1e-6 * e.SSDTotal;
  EXPECT_NEAR(a.ss, e.SSDAG, ss_tol);
  EXPECT_NEAR(b.ss, e.SSDAP, ss_tol);
  EXPECT_NEAR(w.ss, e.SSDWP, ss_tol);
  EXPECT_NEAR(a.v, e.Va, v_tol);
  EXPECT_NEAR(b.v, e.Vb, v_tol);
  EXPECT_NEAR(w.v, e.Vc, v_tol);
  const double total = e.Va + e.Vb + e.Vc;
  EXPECT_NEAR(a.pct, 100.0 * e.Va / total, 5e-3);
  EXPECT_NEAR(b.pct, 100.0 * e.Vb / total, 5e-3);
  EXPECT_NEAR(w.pct, 100.0 * e.Vc / total, 5e-3);
  const std::regex total_re(R"(\n Total\s+(\d+)\s+([0-9.]+)\s+([0-9.]+)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, total_re)) << text;
  EXPECT_EQ(std::stoi(m[1]), c.df_groups + c.df_pops + c.df_within);
  EXPECT_NEAR(std::stod(m[2]), e.SSDTotal, ss_tol);
  EXPECT_NEAR(std::stod(m[3]), total, v_tol);
  EXPECT_NEAR(number_after(text, "      FSC : "), e.FSC, 1e-5);
  EXPECT_NEAR(number_after(text, "      FST : "), e.FST, 1e-5);
  EXPECT_NEAR(number_after(text, "      FCT : "), e.FCT, 1e-5);

  // 1000 permutations asked, rounded up to a multiple of 31.
  EXPECT_NE(text.find("\nSignificance tests (1023 permutations)\n------------------\n\n"), std::string::npos);
  const PLines fst = p_lines(text, "Vc and FST");
  const PLines fsc = p_lines(text, "Vb and FSC");
  const PLines fct = p_lines(text, "Va and FCT");
  // The groups differ strongly: no shuffle of gene copies over the pool comes near the observed Vc.
  EXPECT_LT(fst.both, 0.01) << text;
  // The populations of a group are alike (negative Vb): a shuffle within groups is as likely to
  // exceed it as not.
  EXPECT_GT(fsc.both, 0.2) << text;
  for (const PLines& p : {fst, fsc, fct}) {
    EXPECT_GE(p.main, 0.0);
    EXPECT_LE(p.both, 1.0);
    EXPECT_GE(p.se, 0.0);
    EXPECT_LE(p.equal, p.both + 1e-9);
  }
  EXPECT_NEAR(fst.main + fst.equal, fst.both, 2e-5);
  EXPECT_NEAR(fsc.main + fsc.equal, fsc.both, 2e-5);
  EXPECT_NEAR(fct.main + fct.equal, fct.both, 2e-5);
  // The histogram file holds one column pair per component.
  const std::string hist = read_file("AMO_HIST.XL");
  EXPECT_EQ(hist.rfind("  \tSigma_A\t  \tSigma_B\t  \tSigma_C\n", 0), 0u) << hist;
  EXPECT_NE(hist.find("Observed\t values:  \t  \t  \t  \t  \t  \t\n"), std::string::npos) << hist;
  // The side files of the one-group design are not written.
  EXPECT_FALSE(std::filesystem::exists("Fst_signif.txt"));
  EXPECT_FALSE(std::filesystem::exists("results_Fstdistribution.txt"));
}

INSTANTIATE_TEST_SUITE_P(Projects, EngineAmovaGroups,
                         ::testing::Values(GroupCase{"dna_groups.zrp", "zor_runfinalAMO_DNA.zrs", 1, 3, 37},
                                           GroupCase{"msat_groups.zrp", "zor_runfinalAMO_microsat_Rst.zrs", 1, 2,
                                                     23}),
                         [](const auto& info) { return std::string(info.param.project).substr(0, 4); });

// A permuted grouping equal to the observed one gives the observed Va: with groups of 2 and 3 out
// of 5 populations, one permutation in C(5, 2) = 10 is a tie, and none exceeds the observed
// (the most distinct grouping).
TEST(EngineAmovaTies, TheObservedGroupingIsATie) {
  testsupport::TempDir dir;
  const std::string text = run_amova(read_file(kFixtures + "dna_groups.zrp"), "zor_runfinalAMO_DNA.zrs");
  const PLines fct = p_lines(text, "Va and FCT");
  const double se = std::sqrt(0.1 * 0.9 / 1023.0);
  EXPECT_NEAR(fct.equal, 0.1, 4 * se) << text;
  EXPECT_NEAR(fct.both, 0.1, 4 * se) << text;
  EXPECT_EQ(fct.main, 0.0) << text;
}

TEST(EngineAmovaOneGroup, BlockMatchesAde4AndSideFilesAreAppended) {
  testsupport::TempDir dir;
  const std::string project =
      with_structure(read_file(kFixtures + "dna_groups.zrp"),
                     "[[Structure]]\n  StructureName=\"one\"\n  NbGroups=1\n  Group={\n    \"east\"\n    \"north\"\n"
                     "    \"west\"\n    \"south\"\n    \"centre\"\n  }\n");
  const Ade4 e = ade4_results().at("dna_groups.zrp:one");
  std::string text;
  for (int run = 1; run <= 2; ++run) text = run_amova(project, "zor_runfinalAMO_DNA.zrs");
  // Each run of the program is its run number 1, appended to the result file.
  ASSERT_NE(text.find("\nRUN NUMBER 1 ("), text.rfind("\nRUN NUMBER 1 (")) << "not appended";
  const std::string second = text.substr(text.rfind("\nRUN NUMBER 1 ("));
  const Row a = row_after(second, R"( Among\n populations)", "Va");
  const Row w = row_after(second, R"( Within\n populations)", "Vb");
  EXPECT_EQ(a.df, 4) << second;
  EXPECT_EQ(w.df, 37);
  EXPECT_NEAR(a.ss, e.SSDAP, 5e-4);
  EXPECT_NEAR(w.ss, e.SSDWP, 5e-4);
  EXPECT_NEAR(a.v, e.Va, 5e-5);
  EXPECT_NEAR(w.v, e.Vb, 5e-5);
  EXPECT_NEAR(number_after(second, " Fixation Index      FST : "), e.FST, 1e-5);
  const PLines fst = p_lines(second, "Va and FST");
  EXPECT_LT(fst.both, 0.01) << second;
  // Appended by each run: the F_ST record and the F_ST with its P value.
  char fst_text[32];
  std::snprintf(fst_text, sizeof fst_text, "%g", e.FST);
  const std::string record = std::string("FST = ") + fst_text + "\n";
  EXPECT_EQ(read_file("results_Fstdistribution.txt"), record + record);
  const std::string signif = read_file("Fst_signif.txt");
  const std::regex line_re(std::string(fst_text) + R"(\t([0-9.e-]+)\n)");
  int lines = 0;
  for (auto it = std::sregex_iterator(signif.begin(), signif.end(), line_re); it != std::sregex_iterator(); ++it) {
    ++lines;
    EXPECT_LT(std::stod((*it)[1]), 0.01);
  }
  EXPECT_EQ(lines, 2) << signif;
  const std::string hist = read_file("AMO_HIST.XL");
  EXPECT_EQ(hist.rfind("  \tSigma_A\t  \t\n", 0), 0u) << hist;
  std::snprintf(fst_text, sizeof fst_text, "%g", e.Va);
  EXPECT_NE(hist.find(std::string("\nObserved value:\n") + fst_text + "\t1 \t\n"), std::string::npos) << hist;
}

}  // namespace
