// Whole searches of the group-search program, with test stand-ins in place of the engine builds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// A search folder: inputs and templates in the working directory, and bin/ holding a copy of the
// search program beside the two engine builds, or beside test stand-ins named like them.
class SearchRun : public ::testing::Test {
protected:
  testsupport::TempDir dir;

  void install(bool real_engines) {
    fs::create_directory("bin");
    fs::copy_file(fs::path(PROGRAM_DIR) / "veldorgui", "bin/veldorgui");
    for (const char* name : {"zorcorefirstAMO", "zorcorefinalAMO"})
      fs::copy_file(real_engines ? fs::path(PROGRAM_DIR) / name : fs::path(PROGRAM_DIR) / "tests" / "engine_standin",
                    fs::path("bin") / name);
    const fs::path inputs = real_engines ? fs::path(EXAMPLES_DIR) : fs::path(TEST_FIXTURES_DIR) / "gui" / "standin";
    for (const char* name : {"test_frontgen.geo", "test_frontgen.zrp"}) fs::copy_file(inputs / name, name);
    if (real_engines)
      for (const char* name : {"test_frontgen_microsat.geo", "test_frontgen_microsat.zrp"})
        fs::copy_file(inputs / name, name);
    for (const char* name : {"zor_runfirstAMO_DNA.zrs", "zor_runfinalAMO_DNA.zrs", "zor_runfirstAMO_microsat_Rst.zrs",
                             "zor_runfinalAMO_microsat_Rst.zrs"})
      fs::copy_file(fs::path(EXAMPLES_DIR) / name, name);
  }

  // Runs the terminal form with the given answers (one line per field) and a stand-in mode.
  int search(const std::string& answers, const std::string& mode = "ok", std::string* console = nullptr) {
    write_file("answers.txt", answers);
    const std::string command = "env -u DISPLAY ENGINE_STANDIN_MODE=" + mode + " ENGINE_STANDIN_DIR='" +
                                std::string(TEST_FIXTURES_DIR) + "/gui/fct' bin/veldorgui <answers.txt >console.txt 2>&1";
    const int status = std::system(command.c_str());
    if (console) *console = read_file("console.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

class RealSearch : public SearchRun {
protected:
  void SetUp() override { install(true); }
};

class StandInSearch : public SearchRun {
protected:
  void SetUp() override { install(false); }
};

// The value after the last TAB of the final-configuration line of the log.
double final_log_fct(const std::string& log) {
  const std::size_t at = log.find("Final configuration of groups\n");
  if (at == std::string::npos) return -1;
  const std::size_t end = log.find('\n', at + 30);
  const std::string line = log.substr(at + 30, end - at - 30);
  return std::stod(line.substr(line.rfind('\t') + 1));
}

double result_fct(const std::string& result) {
  const std::size_t at = result.rfind("      FCT :");
  return at == std::string::npos ? -2 : std::stod(result.substr(at + 11));
}

TEST_F(RealSearch, CompletedSearchLeavesItsOutputsAndRepeatsExactly) {
  ASSERT_EQ(search("\n3\n2\n"), 0) << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  EXPECT_EQ(log.rfind("Define the genetic structure of populations by simulated annealing\n"
                      "-------------------------------\n", 0), 0u) << log;
  EXPECT_NE(log.find("\n\n---------------------------------\nSearching the genetic structure automatically\n"
                     "NUM_GROUPS     =  3\nNUM_INIT_COND  =  2\nNUM_STEPS      =  10000\n"
                     "exp factor = 0.915811421\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n\nSA process: 0\n"), std::string::npos);
  EXPECT_NE(log.find("\n\nSA process: 1\n"), std::string::npos);
  EXPECT_NE(log.find("Final configuration of groups\nGroup 0\t"), std::string::npos);

  // The final project is the user's project with the best grouping appended.
  const std::string original = read_file("test_frontgen.zrp");
  const std::string final_project = read_file("VELDOR_finalstructure.zrp");
  ASSERT_EQ(final_project.compare(0, original.size(), original), 0);
  const std::string block = final_project.substr(original.size());
  EXPECT_EQ(block.rfind("#Definition of the group structure:\n[[Structure]]\n\n"
                        "StructureName=\"3 groups of populations\"\nNbGroups=3\nGroup={\n", 0), 0u) << block;
  for (int i = 1; i <= 16; ++i) EXPECT_NE(block.find("   pop" + std::to_string(i) + "\n"), std::string::npos);

  // The final engine ran on that grouping: its F_CT is the one the search reports.
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  EXPECT_NE(result.find("AMOVA design and results"), std::string::npos) << result;
  EXPECT_NE(result.find("Significance tests (1023 permutations)"), std::string::npos);
  EXPECT_NEAR(result_fct(result), final_log_fct(log), 5e-6) << log;
  EXPECT_EQ(read_file("VELDOR_results.ps").rfind("%!", 0), 0u);
  for (const char* name : {"proj_AMO.zrp", "proj_AMO.zrf", "com_finish2.txt", "nbgenecopies.txt", "SSDWP.txt",
                           "SSDP_matrix.txt", "zor_runfirstAMO.zrs", "zor_runfinalAMO.zrs"})
    EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_EQ(read_file("test_frontgen.zrp"), read_file(fs::path(EXAMPLES_DIR) / "test_frontgen.zrp"));

  const std::string map = read_file("VELDOR_results.ps");
  ASSERT_EQ(search("\n3\n2\n"), 0);
  EXPECT_EQ(read_file("VELDOR.log"), log);
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp"), final_project);
  EXPECT_EQ(read_file("VELDOR_results.ps"), map);
}

TEST_F(StandInSearch, EachEngineRunsOnceOnItsProject) {
  ASSERT_EQ(search("\n3\n"), 0) << read_file("console.txt");
  EXPECT_EQ(read_file("standin_calls.txt"), "zorcorefirstAMO project\nzorcorefinalAMO project\n");
  EXPECT_NE(read_file("VELDOR_results_zorvan.txt").find("stand-in result of zorcorefinalAMO\n" +
                                                        read_file("VELDOR_finalstructure.zrp")),
            std::string::npos);
}

TEST_F(RealSearch, MicrosatelliteSearchUsesTheSquaredSizeDifferences) {
  ASSERT_EQ(search("test_frontgen_microsat\n3\n1\nSum of squared size difference (microsat)\n"), 0)
      << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  EXPECT_NE(result.find("Distance method: Sum of squared size difference (RST)"), std::string::npos) << result;
  EXPECT_NEAR(result_fct(result), final_log_fct(log), 5e-6) << log;
  // The three regions of the example lie west to east: the best grouping follows them.
  EXPECT_GT(final_log_fct(log), 0.5) << log;
}

struct Refusal {
  const char* answers;
  const char* message;
};

class SearchRefusal : public StandInSearch, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SearchRefusal, StartsNoEngineAndSaysWhy) {
  std::string console;
  EXPECT_EQ(search(GetParam().answers, "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  EXPECT_FALSE(fs::exists("standin_calls.txt"));
  EXPECT_FALSE(fs::exists("proj_AMO.zrp"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SearchRefusal,
    ::testing::Values(Refusal{"\n1\n", "The number of groups must lie between 2 and 8 for 9 populations; it is 1."},
                      Refusal{"\n9\n", "The number of groups must lie between 2 and 8 for 9 populations; it is 9."},
                      Refusal{"missing\n", "\"missing.geo\" is missing."}));

struct SiteRefusal {
  const char* geo;
  const char* message;
};

class SitesRefusal : public StandInSearch, public ::testing::WithParamInterface<SiteRefusal> {};

TEST_P(SitesRefusal, StartsNoEngineAndSaysWhy) {
  write_file("test_frontgen.geo", GetParam().geo);
  std::string console;
  EXPECT_EQ(search("\n", "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  EXPECT_FALSE(fs::exists("standin_calls.txt")) << console;
  EXPECT_FALSE(fs::exists("proj_AMO.zrp"));
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SitesRefusal,
    ::testing::Values(
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1.0\t2.0\t2\n3\tpop3\t3.0\t5.0\t3\n4\tpop4\t4.0\t1.0\t4\n",
                    "Populations \"pop1\" and \"pop2\" share their coordinates."},
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\t5.0\t2\n", "At least three populations are needed"},
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1.0\t5.0\t2\n3\tpop3\t1.0\t7.0\t3\n",
                    "All populations have the same coordinate"}));

// Sampling designs on a grid or along a line: the neighbour graph is built and the search runs.
class SiteDesign : public StandInSearch, public ::testing::WithParamInterface<const char*> {};

TEST_P(SiteDesign, IsSearched) {
  std::string geo;
  std::istringstream sites(GetParam());
  for (int i = 1; i <= 9; ++i) {
    double c1 = 0, c2 = 0;
    sites >> c1 >> c2;
    geo += std::to_string(i) + "\tpop" + std::to_string(i) + "\t" + std::to_string(c1) + "\t" + std::to_string(c2) +
           "\t" + std::to_string(i) + "\n";
  }
  write_file("test_frontgen.geo", geo);
  std::string console;
  ASSERT_EQ(search("\n3\n", "ok", &console), 0) << console;
  EXPECT_EQ(read_file("standin_calls.txt"), "zorcorefirstAMO project\nzorcorefinalAMO project\n");
  EXPECT_EQ(read_file("VELDOR_results.ps").rfind("%!", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteDesign,
                         ::testing::Values("2 3  2 2  1 4  4 1  2 1  1 1  3 1  1 2  3 2",  // grid, once refused
                                           "1 1  2 2  3 3  4 4  5 5  6 6  7 7  8 8  9 9"),  // one line
                         [](const auto& info) { return info.index == 0 ? "grid" : "line"; });

struct EngineFault {
  const char* mode;
  const char* message;
};

class SearchEngineFault : public StandInSearch, public ::testing::WithParamInterface<EngineFault> {};

TEST_P(SearchEngineFault, EndsTheSearchWithAMessage) {
  const auto start = std::chrono::steady_clock::now();
  std::string console;
  EXPECT_EQ(search("\n", GetParam().mode, &console), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  EXPECT_EQ(read_file("standin_calls.txt"), "zorcorefirstAMO project\n");
  EXPECT_FALSE(fs::exists("VELDOR_finalstructure.zrp"));
  EXPECT_FALSE(fs::exists("proj_AMO.zrp"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SearchEngineFault,
    ::testing::Values(EngineFault{"nomarker", "ended without completing its run"},
                      EngineFault{"short", "for fewer than 9 populations"},
                      EngineFault{"badmatrix", "\"SSDP_matrix.txt\" left by the first-pass engine could not be read"}));

TEST_F(StandInSearch, StaleMarkerAndHandOverFilesAreNotRead) {
  write_file("com_finish2.txt", "");
  write_file("nbgenecopies.txt", "1\n");
  std::string console;
  EXPECT_EQ(search("\n", "nomarker", &console), 1);
  EXPECT_NE(console.find("ended without completing its run"), std::string::npos) << console;
}

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts the window, presses Run with the default fields and waits for the form to close.
const char* const kWindowDriver = R"(ENGINE_STANDIN_DIR="$1" bin/veldorgui >window_out.txt 2>&1 &
pid=$!
for i in $(seq 1 100); do
  w=$(xdotool search --name '^Defining the genetic structure of populations$' 2>/dev/null | head -1)
  [ -n "$w" ] && break
  sleep 0.1
done
[ -n "$w" ] || { kill "$pid"; exit 3; }
xdotool mousemove --window "$w" 229 204 click 1
for i in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pid"
)";

TEST_F(RealSearch, WindowLeavesTheSameOutputsAsTheTerminalForm) {
  if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
  ASSERT_EQ(search("\n"), 0) << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  const std::string final_project = read_file("VELDOR_finalstructure.zrp");
  const std::string map = read_file("VELDOR_results.ps");
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  for (const char* name : {"VELDOR.log", "VELDOR_finalstructure.zrp", "VELDOR_results.ps", "VELDOR_results_zorvan.txt"})
    fs::remove(name);

  write_file("drive.sh", kWindowDriver);
  const std::string command = "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' sh drive.sh '" +
                              std::string(TEST_FIXTURES_DIR) + "/gui/fct' >xvfb.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file("xvfb.txt") << read_file("window_out.txt");
  EXPECT_EQ(read_file("VELDOR.log"), log);
  EXPECT_EQ(result_fct(read_file("VELDOR_results_zorvan.txt")), result_fct(result));
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp"), final_project);
  EXPECT_EQ(read_file("VELDOR_results.ps"), map);
}

}  // namespace
