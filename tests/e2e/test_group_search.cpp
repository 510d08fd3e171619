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

// Names with blanks are quoted in the structure block, which both engines read.
TEST_F(RealSearch, SampleNamesWithBlanks) {
  for (const char* file : {"test_frontgen.geo", "test_frontgen.zrp"}) {
    std::string text = read_file(file);
    for (std::size_t at = text.find("pop"); at != std::string::npos; at = text.find("pop", at + 4)) text.insert(at + 3, " ");
    write_file(file, text);
  }
  std::string console;
  ASSERT_EQ(search("\n2\n1\n", "ok", &console), 0) << console;
  EXPECT_EQ(console.find("Warning: the final AMOVA"), std::string::npos) << console;
  const std::string final_project = read_file("VELDOR_finalstructure.zrp");
  for (int i = 1; i <= 16; ++i)
    EXPECT_NE(final_project.find("\n   \"pop " + std::to_string(i) + "\"\n"), std::string::npos) << final_project;
  EXPECT_NEAR(result_fct(read_file("VELDOR_results_zorvan.txt")), final_log_fct(read_file("VELDOR.log")), 5e-6);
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

// A refused click changes nothing: the log of an earlier search stays, nothing is copied.
void expect_nothing_written() {
  EXPECT_FALSE(fs::exists("standin_calls.txt"));
  EXPECT_FALSE(fs::exists("proj_AMO.zrp"));
  EXPECT_EQ(read_file("VELDOR.log"), "earlier search\n");
  EXPECT_FALSE(fs::exists("zor_runfirstAMO.zrs"));
  EXPECT_FALSE(fs::exists("zor_runfinalAMO.zrs"));
}

TEST_P(SearchRefusal, StartsNoEngineAndSaysWhy) {
  write_file("VELDOR.log", "earlier search\n");
  std::string console;
  EXPECT_EQ(search(GetParam().answers, "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  expect_nothing_written();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SearchRefusal,
    ::testing::Values(Refusal{"\n1\n", "The number of groups must lie between 2 and 8 for 9 populations; it is 1."},
                      Refusal{"\n9\n", "The number of groups must lie between 2 and 8 for 9 populations; it is 9."},
                      Refusal{"missing\n", "\"missing.geo\" is missing."},
                      Refusal{"\n\n\nPairwise difference\n",
                              "The molecular distance \"Pairwise difference\" is not one of the two choices "
                              "\"Pairwise difference (DNA)\" and \"Sum of squared size difference (microsat)\"."}));

struct SiteRefusal {
  const char* geo;
  const char* message;
};

class SitesRefusal : public StandInSearch, public ::testing::WithParamInterface<SiteRefusal> {};

TEST_P(SitesRefusal, StartsNoEngineAndSaysWhy) {
  write_file("test_frontgen.geo", GetParam().geo);
  write_file("VELDOR.log", "earlier search\n");
  std::string console;
  EXPECT_EQ(search("\n", "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  expect_nothing_written();
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SitesRefusal,
    ::testing::Values(
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1.0\t2.0\t2\n3\tpop3\t3.0\t5.0\t3\n4\tpop4\t4.0\t1.0\t4\n",
                    "Populations \"pop1\" and \"pop2\" share their coordinates."},
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\t5.0\t2\n", "At least three populations are needed"},
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1.0\t5.0\t2\n3\tpop3\t1.0\t7.0\t3\n",
                    "All populations have the same coordinate"},
        SiteRefusal{"1 pop1 1.0 2.0 1\n2 pop2 3.0 5.0 2\n3 pop3 4.0 1.0 3\n",
                    "Line 1 of \"test_frontgen.geo\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: "
                    "it holds no TAB."},
        SiteRefusal{"1,pop1,1.0,2.0,1\n2,pop2,3.0,5.0,2\n3,pop3,4.0,1.0,3\n", "Line 1 of \"test_frontgen.geo\""},
        SiteRefusal{"num\tname\tlat\tlon\tn\n1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\t5.0\t2\n3\tpop3\t4.0\t1.0\t3\n",
                    "Line 1 of \"test_frontgen.geo\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: "
                    "coordinate 1 \"lat\" is not a finite number."},
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\n3\tpop3\t4.0\t1.0\t3\n",
                    "Line 2 of \"test_frontgen.geo\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: "
                    "it holds 3 fields."},
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1e999\t5.0\t2\n3\tpop3\t4.0\t1.0\t3\n",
                    "coordinate 1 \"1e999\" is not a finite number."},
        SiteRefusal{"1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\tnan\t2\n3\tpop3\t4.0\t1.0\t3\n",
                    "coordinate 2 \"nan\" is not a finite number."}));

// The .geo file of the stand-in project with one edit; the search is refused before any engine.
struct NameRefusal {
  const char* what;
  std::string (*edit)(std::string geo);
  const char* message;
};

class SampleOrderRefusal : public StandInSearch, public ::testing::WithParamInterface<NameRefusal> {};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

TEST_P(SampleOrderRefusal, StartsNoEngineAndNamesTheFirstDisagreement) {
  write_file("test_frontgen.geo", GetParam().edit(read_file("test_frontgen.geo")));
  write_file("VELDOR.log", "earlier search\n");
  std::string console;
  EXPECT_EQ(search("\n", "ok", &console), 1);
  EXPECT_NE(console.find(std::string("The .geo file must list the project's samples, each once and in the "
                                     "project's order: ") + GetParam().message),
            std::string::npos)
      << console;
  expect_nothing_written();
}

INSTANTIATE_TEST_SUITE_P(
    Names, SampleOrderRefusal,
    ::testing::Values(
        NameRefusal{"swapped",
                    [](std::string g) { return replaced(replaced(g, "\tpop2\t", "\tpopX\t"), "\tpop3\t", "\tpop2\t"); },
                    "at position 2, \"test_frontgen.geo\" has \"popX\""},
        NameRefusal{"two lines swapped",
                    [](std::string g) {
                      const std::size_t a = g.find("4\tpop4"), b = g.find("5\tpop5"), c = g.find("6\tpop6");
                      return g.substr(0, a) + g.substr(b, c - b) + g.substr(a, b - a) + g.substr(c);
                    },
                    "at position 4, \"test_frontgen.geo\" has \"pop5\" and \"test_frontgen.zrp\" has \"pop4\"."},
        NameRefusal{"line left out",
                    [](std::string g) {
                      const std::size_t a = g.find("9\tpop9");
                      return g.substr(0, a);
                    },
                    "at position 9, \"test_frontgen.geo\" has no population and \"test_frontgen.zrp\" has \"pop9\""},
        NameRefusal{"renamed", [](std::string g) { return replaced(g, "\tpop7\t", "\tPop7\t"); },
                    "at position 7, \"test_frontgen.geo\" has \"Pop7\" and \"test_frontgen.zrp\" has \"pop7\""}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// A generic name whose .zrp or .geo would be one of the search's own files is refused before
// anything is copied; the user's files stay as they are.
class OwnFileName : public StandInSearch, public ::testing::WithParamInterface<const char*> {};

TEST_P(OwnFileName, IsRefusedAndTheUsersFilesStay) {
  const std::string name = GetParam();
  const std::string user = name == "Proj_Amo" ? "proj_AMO" : name;
  fs::copy_file("test_frontgen.zrp", user + ".zrp");
  fs::copy_file("test_frontgen.geo", user + ".geo");
  std::string console;
  EXPECT_EQ(search(name + "\n", "ok", &console), 1);
  EXPECT_NE(console.find("The generic name \"" + name + "\" cannot be used: \"" + name + ".zrp\" would be the search's "
                         "own file"),
            std::string::npos)
      << console;
  EXPECT_EQ(read_file(user + ".zrp"), read_file("test_frontgen.zrp"));
  EXPECT_EQ(read_file(user + ".geo"), read_file("test_frontgen.geo"));
  EXPECT_FALSE(fs::exists("standin_calls.txt"));
  EXPECT_FALSE(fs::exists("VELDOR.log"));
}

INSTANTIATE_TEST_SUITE_P(Names, OwnFileName, ::testing::Values("proj_AMO", "Proj_Amo", "VELDOR_finalstructure"));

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
                      EngineFault{"badmatrix", "\"SSDP_matrix.txt\" left by the first-pass engine could not be read"},
                      EngineFault{"fail", "The first-pass engine zorcorefirstAMO ended with exit status 1: <ERROR # 1> "
                                          "from function \"Samples::Read()\" : stand-in error."},
                      EngineFault{"shorterror", "The first-pass engine zorcorefirstAMO failed: <ERROR # 1> from function "
                                                "\"Samples::Read()\" : stand-in error."}));

// A final engine that fails is a failed search: the log and the final structure stay, the
// result of an earlier search is not replaced, no map is drawn.
class FinalEngineFault : public StandInSearch, public ::testing::WithParamInterface<EngineFault> {};

TEST_P(FinalEngineFault, FailsTheSearchAndKeepsTheGrouping) {
  write_file("VELDOR_results_zorvan.txt", "earlier result\n");
  std::string console;
  EXPECT_EQ(search("\n", GetParam().mode, &console), 1);
  EXPECT_NE(console.find(std::string("The final AMOVA failed: ") + GetParam().message), std::string::npos) << console;
  EXPECT_EQ(read_file("standin_calls.txt"), "zorcorefirstAMO project\nzorcorefinalAMO project\n");
  EXPECT_NE(read_file("VELDOR.log").find("Final configuration of groups\n"), std::string::npos);
  EXPECT_NE(read_file("VELDOR_finalstructure.zrp").find("[[Structure]]"), std::string::npos);
  EXPECT_EQ(read_file("VELDOR_results_zorvan.txt"), "earlier result\n");
  EXPECT_FALSE(fs::exists("VELDOR_results.ps"));
  EXPECT_FALSE(fs::exists("proj_AMO.zrf"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FinalEngineFault,
    ::testing::Values(EngineFault{"final-fail", "the final engine zorcorefinalAMO ended with exit status 1: <ERROR # 1> "
                                                "from function \"Samples::Read()\" : stand-in error."},
                      EngineFault{"final-noamova", "its result file holds no AMOVA results."},
                      EngineFault{"final-killed", "the final engine zorcorefinalAMO ended without completing its run."}));

TEST_F(StandInSearch, FinalFctOffTheSearchsIsWarnedOf) {
  std::string console;
  ASSERT_EQ(search("\n", "final-fctoff", &console), 0) << console;
  EXPECT_NE(console.find("Warning: the final AMOVA gives F_CT = "), std::string::npos) << console;
  EXPECT_NE(read_file("VELDOR.log").find("Warning: the final AMOVA gives F_CT = "), std::string::npos);
  EXPECT_TRUE(fs::exists("VELDOR_results.ps"));
}

TEST_F(StandInSearch, ProjectWithoutFinalLineEndGetsTheBlockOnItsOwnLine) {
  std::string project = read_file("test_frontgen.zrp");
  while (project.back() == '\n') project.pop_back();
  write_file("test_frontgen.zrp", project);
  ASSERT_EQ(search("\n"), 0) << read_file("console.txt");
  const std::string block = "\n#Definition of the group structure:\n[[Structure]]\n";
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp").rfind(project + block, 0), 0u);
  // the engines were given the same
  EXPECT_NE(read_file("VELDOR_results_zorvan.txt").find("zorcorefinalAMO\n" + project + block), std::string::npos);
}

// Outputs that cannot be written (a full disk, a directory in the way) fail the search with a
// message naming the file.
struct WriteFault {
  const char* file;
  bool directory;  // else a link to a full device
  const char* message;
};

class OutputWriteFault : public StandInSearch, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(OutputWriteFault, FailsTheSearchNamingTheFile) {
  if (GetParam().directory)
    fs::create_directory(GetParam().file);
  else if (fs::exists("/dev/full"))
    fs::create_symlink("/dev/full", GetParam().file);
  else
    GTEST_SKIP() << "no /dev/full";
  std::string console;
  EXPECT_EQ(search("\n", "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputWriteFault,
    ::testing::Values(
        WriteFault{"VELDOR_results_zorvan.txt", false, "could not be copied to \"VELDOR_results_zorvan.txt\"."},
        WriteFault{"VELDOR_results.ps", false, "The map \"VELDOR_results.ps\" could not be written."},
        WriteFault{"VELDOR_results.ps", true, "The map \"VELDOR_results.ps\" could not be written."},
        WriteFault{"VELDOR.log", false, "The log \"VELDOR.log\" could not be written."},
        WriteFault{"VELDOR.log", true, "The log \"VELDOR.log\" could not be written."},
        WriteFault{"VELDOR_finalstructure.zrp", false,
                   "The final structure file \"VELDOR_finalstructure.zrp\" could not be written."},
        WriteFault{"zor_runfirstAMO.zrs", false, "The run-settings file \"zor_runfirstAMO.zrs\" could not be written"},
        WriteFault{"zor_runfinalAMO.zrs", true, "The run-settings file \"zor_runfinalAMO.zrs\" could not be written"}),
    [](const auto& info) {
      std::string name = std::string(info.param.file) + (info.param.directory ? "_directory" : "_full");
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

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

// The refusal of a .geo file in another order shows in the window's message box.
const char* const kAlertDriver = R"(ENGINE_STANDIN_DIR="$1" bin/veldorgui >window_out.txt 2>window_err.txt &
pid=$!
w=$(timeout 20 xdotool search --sync --name '^Defining the genetic structure of populations$' | head -1)
[ -n "$w" ] && xdotool mousemove --window "$w" 229 204 click 1 &&
  timeout 20 xdotool search --sync --name '^veldorgui$' > alert.txt
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -n "$w" ] || exit 3
)";

TEST_F(StandInSearch, WindowShowsTheSampleOrderRefusal) {
  if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
  write_file("test_frontgen.geo", replaced(read_file("test_frontgen.geo"), "\tpop1\t", "\tpop0\t"));
  write_file("drive.sh", kAlertDriver);
  const std::string command = "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' sh drive.sh '" +
                              std::string(TEST_FIXTURES_DIR) + "/gui/fct' >xvfb.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file("xvfb.txt");
  EXPECT_FALSE(read_file("alert.txt").empty()) << "no message box";
  EXPECT_NE(read_file("window_err.txt").find("at position 1, \"test_frontgen.geo\" has \"pop0\" and "
                                             "\"test_frontgen.zrp\" has \"pop1\""),
            std::string::npos)
      << read_file("window_err.txt");
  EXPECT_FALSE(fs::exists("standin_calls.txt"));
  EXPECT_FALSE(fs::exists("VELDOR.log"));
  EXPECT_FALSE(fs::exists("zor_runfirstAMO.zrs"));
}

}  // namespace
