// Whole searches of the group-search program, with test stand-ins in place of the engine builds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"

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
  // Paths in the tests are relative (bin/, VELDOR.log, test_frontgen.geo), so this folder must be
  // in place before install() copies into it. As a member it is built before gtest calls SetUp().
  testsupport::TempDir dir;

  // Fills the folder once per test. copy_file without options throws when the target exists, so a
  // second call in the same folder would end the test with an exception.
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
    // The lines answer, in order, the generic name, the number of groups, the number of annealing
    // processes and the distance. An empty or absent line keeps the default: "\n3\n2\n" means the
    // default project test_frontgen, 3 groups, 2 processes and the default distance.
    write_file("answers.txt", answers);
    // Without DISPLAY the program takes its terminal form. The mode stands unquoted in the
    // command, so it has to be a single shell word, while the folder is quoted so that blanks in
    // its path survive.
    const std::string command = "env -u DISPLAY ENGINE_STANDIN_MODE=" + mode + " ENGINE_STANDIN_DIR='" +
                                std::string(TEST_FIXTURES_DIR) + "/gui/fct' bin/veldorgui <answers.txt >console.txt 2>&1";
    // std::system gives a wait status and not an exit code, hence the macros. A shell that did not
    // exit normally yields -1, which matches neither the 0 nor the 1 that callers expect.
    const int status = std::system(command.c_str());
    if (console) *console = read_file("console.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Searches with the real engine builds on the 16-population example, for checks of the numbers and
// of the files that the engines themselves read and write.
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
  // The heading with its line end is 30 characters long, which is the offset used below to reach
  // the line after it. A log without the heading gives -1.
  const std::size_t at = log.find("Final configuration of groups\n");
  if (at == std::string::npos) return -1;
  // The search for the line end starts behind the heading's own newline, so the text cut out is
  // the one line that holds the groups and the F_CT.
  const std::size_t end = log.find('\n', at + 30);
  const std::string line = log.substr(at + 30, end - at - 30);
  // The F_CT is the last field, so a line ending in TAB 0.57 gives 0.57 however many groups
  // precede it. A line whose last field is no number makes stod throw, which fails the test.
  return std::stod(line.substr(line.rfind('\t') + 1));
}

// Takes the last FCT entry of the result file; the label is 11 characters with its six leading
// blanks. A missing entry gives -2 and not the -1 of final_log_fct, so two absent values cannot
// pass as equal within the tolerance.
double result_fct(const std::string& result) {
  const std::size_t at = result.rfind("      FCT :");
  return at == std::string::npos ? -2 : std::stod(result.substr(at + 11));
}

// The summary the terminal form prints: "Best F_CT: " and one line per group of names.
struct Summary {
  // The value when no summary is found. It differs from the -1 and -2 of the two readers above, so
  // a comparison with either of them fails too.
  double fct = -3;
  std::vector<std::string> group_lines;
};

// Reads the last summary in the console text: the number after the label, then the lines beginning
// with "Group " that follow directly. The first line of another kind ends the list.
Summary console_summary(const std::string& console) {
  Summary summary;
  // The label is 11 characters long, hence the offset for stod. Without it the defaults are
  // returned, an fct of -3 and no groups.
  const std::size_t at = console.rfind("Best F_CT: ");
  if (at == std::string::npos) return summary;
  summary.fct = std::stod(console.substr(at + 11));
  std::size_t line = console.find('\n', at) + 1;
  while (console.compare(line, 6, "Group ") == 0) {
    const std::size_t end = console.find('\n', line);
    summary.group_lines.push_back(console.substr(line, end - line));
    // The loop moves on by line ends, so it relies on the group lines being closed by a newline,
    // as the program prints them.
    line = end + 1;
  }
  return summary;
}

// Runs a real search twice with 3 groups and 2 processes. The first run is checked file by file,
// and the second must reproduce the log, the final project and the map byte for byte, so the
// annealing has to be repeatable.
TEST_F(RealSearch, CompletedSearchLeavesItsOutputsAndRepeatsExactly) {
  ASSERT_EQ(search("\n3\n2\n"), 0) << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");

  // The console ends with the best F_CT and the three groups by name, every population once.
  const Summary summary = console_summary(read_file("console.txt"));
  // 5e-6 is half a unit in the fifth decimal, so the two printed values may differ by rounding
  // there but not by more.
  EXPECT_NEAR(summary.fct, final_log_fct(log), 5e-6) << read_file("console.txt");
  ASSERT_EQ(summary.group_lines.size(), 3u) << read_file("console.txt");
  // A multiset keeps duplicates, so a population printed in two groups makes the comparison fail,
  // just as a missing one does.
  std::multiset<std::string> names;
  for (std::size_t g = 0; g < 3; ++g) {
    const std::string head = "Group " + std::to_string(g) + ":";
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix. It
    // also fixes the order of the groups as 0, 1, 2.
    ASSERT_EQ(summary.group_lines[g].rfind(head, 0), 0u) << summary.group_lines[g];
    std::istringstream words(summary.group_lines[g].substr(head.size()));
    for (std::string name; words >> name;) names.insert(name);
  }
  std::multiset<std::string> expected;
  for (int i = 1; i <= 16; ++i) expected.insert("pop" + std::to_string(i));
  EXPECT_EQ(names, expected);
  EXPECT_EQ(log.rfind("Define the genetic structure of populations by simulated annealing\n"
                      "-------------------------------\n", 0), 0u) << log;
  // The log repeats the answers given, 3 groups and 2 initial conditions, which shows that the
  // console fields reached the annealing in the right order.
  EXPECT_NE(log.find("\n\n---------------------------------\nSearching the genetic structure automatically\n"
                     "NUM_GROUPS     =  3\nNUM_INIT_COND  =  2\nNUM_STEPS      =  10000\n"
                     "exp factor = 0.915811421\n"), std::string::npos) << log;
  // The processes are numbered from 0, so the two requested ones appear as 0 and 1.
  EXPECT_NE(log.find("\n\nSA process: 0\n"), std::string::npos);
  EXPECT_NE(log.find("\n\nSA process: 1\n"), std::string::npos);
  EXPECT_NE(log.find("Final configuration of groups\nGroup 0\t"), std::string::npos);

  // The final project is the user's project with the best grouping appended.
  const std::string original = read_file("test_frontgen.zrp");
  const std::string final_project = read_file("VELDOR_finalstructure.zrp");
  // This must stop the test on failure: the substr below throws if the final project is shorter
  // than the original.
  ASSERT_EQ(final_project.compare(0, original.size(), original), 0);
  const std::string block = final_project.substr(original.size());
  EXPECT_EQ(block.rfind("#Definition of the group structure:\n[[Structure]]\n\n"
                        "StructureName=\"3 groups of populations\"\nNbGroups=3\nGroup={\n", 0), 0u) << block;
  // The leading blanks and the line end pin down the whole name; without the line end, pop1 would
  // also be found in pop10 to pop16.
  for (int i = 1; i <= 16; ++i) EXPECT_NE(block.find("   pop" + std::to_string(i) + "\n"), std::string::npos);

  // The final engine ran on that grouping: its F_CT is the one the search reports.
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  EXPECT_NE(result.find("AMOVA design and results"), std::string::npos) << result;
  EXPECT_NE(result.find("Significance tests (1023 permutations)"), std::string::npos);
  // The search computes its F_CT during the annealing and the final engine computes one from the
  // appended structure. Agreement shows that the grouping written to the project is the one the
  // search settled on.
  EXPECT_NEAR(result_fct(result), final_log_fct(log), 5e-6) << log;
  testsupport::expect_map_renders("VELDOR_results.ps");
  // The working copy of the project, the hand-over files of the first pass and the run settings
  // made from the templates have to be removed at the end of a completed search.
  for (const char* name : {"proj_AMO.zrp", "proj_AMO.zrf", "com_finish2.txt", "nbgenecopies.txt", "SSDWP.txt",
                           "SSDP_matrix.txt", "zor_runfirstAMO.zrs", "zor_runfinalAMO.zrs"})
    EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_EQ(read_file("test_frontgen.zrp"), read_file(fs::path(EXAMPLES_DIR) / "test_frontgen.zrp"));

  const std::string map = read_file("VELDOR_results.ps");
  // The outputs of the first run are still in the folder, so this also shows that a search
  // replaces them and does not append. The variables read earlier hold the first run's contents.
  ASSERT_EQ(search("\n3\n2\n"), 0);
  EXPECT_EQ(read_file("VELDOR.log"), log);
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp"), final_project);
  EXPECT_EQ(read_file("VELDOR_results.ps"), map);
}

// Names with blanks are quoted in the structure block, which both engines read.
TEST_F(RealSearch, SampleNamesWithBlanks) {
  // Both files are changed alike, because a name that differs between the .geo file and the
  // project would be refused before the engines start.
  for (const char* file : {"test_frontgen.geo", "test_frontgen.zrp"}) {
    std::string text = read_file(file);
    // Puts a blank after each "pop", so pop12 becomes "pop 12". The next search starts at at + 4,
    // just behind the inserted blank, so the same occurrence is not found again.
    for (std::size_t at = text.find("pop"); at != std::string::npos; at = text.find("pop", at + 4)) text.insert(at + 3, " ");
    write_file(file, text);
  }
  std::string console;
  ASSERT_EQ(search("\n2\n1\n", "ok", &console), 0) << console;
  // The warning would appear if the final engine's F_CT departed from the search's, as it would if
  // the engine took the quoted names for other samples.
  EXPECT_EQ(console.find("Warning: the final AMOVA"), std::string::npos) << console;
  const std::string final_project = read_file("VELDOR_finalstructure.zrp");
  // The closing quote and line end keep "pop 1" from matching "pop 10".
  for (int i = 1; i <= 16; ++i)
    EXPECT_NE(final_project.find("\n   \"pop " + std::to_string(i) + "\"\n"), std::string::npos) << final_project;
  EXPECT_NEAR(result_fct(read_file("VELDOR_results_zorvan.txt")), final_log_fct(read_file("VELDOR.log")), 5e-6);
}

TEST_F(StandInSearch, EachEngineRunsOnceOnItsProject) {
  ASSERT_EQ(search("\n3\n"), 0) << read_file("console.txt");
  // The file gets a line per engine call, so comparing it whole checks the number of runs, their
  // order and that both were given a project.
  EXPECT_EQ(read_file("standin_calls.txt"), "zorcorefirstAMO project\nzorcorefinalAMO project\n");
  EXPECT_NE(read_file("VELDOR_results_zorvan.txt").find("stand-in result of zorcorefinalAMO\n" +
                                                        read_file("VELDOR_finalstructure.zrp")),
            std::string::npos);
}

TEST_F(RealSearch, MicrosatelliteSearchUsesTheSquaredSizeDifferences) {
  // The distance is given by its full label here; the README example further down gives the same
  // choice by its number, 2.
  ASSERT_EQ(search("test_frontgen_microsat\n3\n1\nSum of squared size difference (microsat)\n"), 0)
      << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  // The heading is written by the final engine, so it shows that the chosen distance led to the
  // matching run settings for the second engine and not just for the first.
  EXPECT_NE(result.find("Distance method: Sum of squared size difference (RST)"), std::string::npos) << result;
  EXPECT_NEAR(result_fct(result), final_log_fct(log), 5e-6) << log;
  // The three regions of the example lie west to east: the best grouping follows them.
  EXPECT_GT(final_log_fct(log), 0.5) << log;
  testsupport::expect_map_renders("VELDOR_results.ps");
}

// A set of answers that the search must turn down. The message need only occur somewhere in the
// console, so a case may give the telling part of it.
struct Refusal {
  // Becomes part of the gtest test name, so it may hold letters, digits and underscores only.
  const char* name;
  const char* answers;
  const char* message;
};

// The fixture supplies the search folder and WithParamInterface supplies GetParam(); a
// parameterised test needs both.
class SearchRefusal : public StandInSearch, public ::testing::WithParamInterface<Refusal> {};

// A refused click changes nothing: the log of an earlier search stays, nothing is copied.
void expect_nothing_written() {
  // Callers must have written "earlier search\n" to VELDOR.log before the search. The check on the
  // log then shows that a refusal neither emptied nor extended it.
  EXPECT_FALSE(fs::exists("standin_calls.txt"));
  EXPECT_FALSE(fs::exists("proj_AMO.zrp"));
  EXPECT_EQ(read_file("VELDOR.log"), "earlier search\n");
  EXPECT_FALSE(fs::exists("zor_runfirstAMO.zrs"));
  EXPECT_FALSE(fs::exists("zor_runfinalAMO.zrs"));
}

TEST_P(SearchRefusal, StartsNoEngineAndSaysWhy) {
  write_file("VELDOR.log", "earlier search\n");
  std::string console;
  // A refusal ends the terminal form with exit status 1, the same status as a failed search, so
  // the message is what tells the cases apart.
  EXPECT_EQ(search(GetParam().answers, "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  expect_nothing_written();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SearchRefusal,
    ::testing::Values(
        Refusal{"OneGroup", "\n1\n", "The number of groups must lie between 2 and 8 for 9 populations; it is 1."},
        Refusal{"GroupPerPopulation", "\n9\n",
                "The number of groups must lie between 2 and 8 for 9 populations; it is 9."},
        Refusal{"MissingGeo", "missing\n", "\"missing.geo\" is missing."},
        Refusal{"NoProcess", "\n\n0\n",
                "The number of initial conditions (annealing processes) must lie between 1 and 1000000; it is 0."},
        Refusal{"ProcessesNotANumber", "\n\nabc\n",
                "The number of initial conditions (annealing processes) must lie between 1 and 1000000; it is 0."},
        Refusal{"NegativeProcesses", "\n\n-5\n",
                "The number of initial conditions (annealing processes) must lie between 1 and 1000000; it is -5."},
        Refusal{"DistanceNumberOutOfList", "\n\n\n3\n",
                "The molecular distance \"3\" is not one of the two choices"},
        Refusal{"UnknownDistance", "\n\n\nPairwise difference\n",
                "The molecular distance \"Pairwise difference\" is not one of the two choices "
                "\"Pairwise difference (DNA)\" and \"Sum of squared size difference (microsat)\"."}),
    [](const auto& info) { return std::string(info.param.name); });

// A complete .geo file that the search must turn down, with the part of the message that names the
// reason.
struct SiteRefusal {
  const char* name;
  const char* geo;
  const char* message;
};

class SitesRefusal : public StandInSearch, public ::testing::WithParamInterface<SiteRefusal> {};

TEST_P(SitesRefusal, StartsNoEngineAndSaysWhy) {
  // The project still holds 9 samples while these files list two to four. The expected messages
  // speak of the sites, so the coordinates have to be checked before the names are compared with
  // the project.
  write_file("test_frontgen.geo", GetParam().geo);
  write_file("VELDOR.log", "earlier search\n");
  std::string console;
  EXPECT_EQ(search("\n", "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  expect_nothing_written();
}

// Two cases turn on the range of a double. 1e999 is beyond it and so not finite. -1e308 and 1e308
// are both finite, but their span of 2e308 exceeds the largest double, about 1.8e308, so scaling
// by the span is impossible although no single value is at fault.
INSTANTIATE_TEST_SUITE_P(
    Sites, SitesRefusal,
    ::testing::Values(
        SiteRefusal{"SharedCoordinates", "1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1.0\t2.0\t2\n3\tpop3\t3.0\t5.0\t3\n4\tpop4\t4.0\t1.0\t4\n",
                    "Populations \"pop1\" and \"pop2\" share their coordinates."},
        SiteRefusal{"TwoPopulations", "1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\t5.0\t2\n", "At least three populations are needed"},
        SiteRefusal{"EqualCoordinate", "1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1.0\t5.0\t2\n3\tpop3\t1.0\t7.0\t3\n",
                    "All populations have the same coordinate"},
        SiteRefusal{"Blanks", "1 pop1 1.0 2.0 1\n2 pop2 3.0 5.0 2\n3 pop3 4.0 1.0 3\n",
                    "Line 1 of \"test_frontgen.geo\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: "
                    "it holds no TAB."},
        SiteRefusal{"Commas", "1,pop1,1.0,2.0,1\n2,pop2,3.0,5.0,2\n3,pop3,4.0,1.0,3\n", "Line 1 of \"test_frontgen.geo\""},
        SiteRefusal{"HeaderLine", "num\tname\tlat\tlon\tn\n1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\t5.0\t2\n3\tpop3\t4.0\t1.0\t3\n",
                    "Line 1 of \"test_frontgen.geo\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: "
                    "coordinate 1 \"lat\" is not a finite number."},
        SiteRefusal{"TooFewFields", "1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\n3\tpop3\t4.0\t1.0\t3\n",
                    "Line 2 of \"test_frontgen.geo\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: "
                    "it holds 3 fields."},
        SiteRefusal{"InfiniteCoordinate", "1\tpop1\t1.0\t2.0\t1\n2\tpop2\t1e999\t5.0\t2\n3\tpop3\t4.0\t1.0\t3\n",
                    "coordinate 1 \"1e999\" is not a finite number."},
        SiteRefusal{"NanCoordinate", "1\tpop1\t1.0\t2.0\t1\n2\tpop2\t3.0\tnan\t2\n3\tpop3\t4.0\t1.0\t3\n",
                    "coordinate 2 \"nan\" is not a finite number."},
        SiteRefusal{"RangeBeyondTheNumbers", "1\tpop1\t-1e308\t2.0\t1\n2\tpop2\t1e308\t5.0\t2\n3\tpop3\t4.0\t1.0\t3\n",
                    "Coordinate 1 of population \"pop2\" cannot be scaled: the coordinates span more than the "
                    "range of the numbers."}),
    [](const auto& info) { return std::string(info.param.name); });

// The .geo file of the stand-in project with one edit; the search is refused before any engine.
struct NameRefusal {
  const char* what;
  // A plain function pointer, so the lambdas in the list below must not capture anything.
  std::string (*edit)(std::string geo);
  const char* message;
};

class SampleOrderRefusal : public StandInSearch, public ::testing::WithParamInterface<NameRefusal> {};

// Changes the first occurrence and leaves later ones. The text looked for must be there, since
// replace throws on the position that a failed find returns. Callers put TABs around a name to
// match the whole field.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

TEST_P(SampleOrderRefusal, StartsNoEngineAndNamesTheFirstDisagreement) {
  // The edit starts from the installed file, so everything but the changed lines still agrees with
  // the project and the first disagreement is at a known position.
  write_file("test_frontgen.geo", GetParam().edit(read_file("test_frontgen.geo")));
  write_file("VELDOR.log", "earlier search\n");
  std::string console;
  EXPECT_EQ(search("\n", "ok", &console), 1);
  // The common opening is joined to the case's own ending, so the parameters hold just the part
  // that names the position and the two names.
  EXPECT_NE(console.find(std::string("The .geo file must list the project's samples, each once and in the "
                                     "project's order: ") + GetParam().message),
            std::string::npos)
      << console;
  expect_nothing_written();
}

// The message names the first position that disagrees. In "swapped", pop2 becomes popX and then
// pop3 becomes pop2, so positions 2 and 3 are both wrong and position 2 is reported. "renamed"
// differs in one capital, so names are compared with case.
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
                      // Cutting the text here leaves eight lines, so the .geo file runs out at
                      // position 9 while the project still has pop9.
                      const std::size_t a = g.find("9\tpop9");
                      return g.substr(0, a);
                    },
                    "at position 9, \"test_frontgen.geo\" has no population and \"test_frontgen.zrp\" has \"pop9\""},
        NameRefusal{"renamed", [](std::string g) { return replaced(g, "\tpop7\t", "\tPop7\t"); },
                    "at position 7, \"test_frontgen.geo\" has \"Pop7\" and \"test_frontgen.zrp\" has \"pop7\""}),
    [](const auto& info) {
      // gtest takes letters, digits and underscores in a test name, so the blanks of the
      // description have to be replaced.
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
  // For "Proj_Amo" the files are stored under the search's own spelling, proj_AMO. The refusal
  // must therefore come from comparing names without regard to case, and it protects files whose
  // spelling differs from what was typed.
  const std::string user = name == "Proj_Amo" ? "proj_AMO" : name;
  fs::copy_file("test_frontgen.zrp", user + ".zrp");
  fs::copy_file("test_frontgen.geo", user + ".geo");
  std::string console;
  EXPECT_EQ(search(name + "\n", "ok", &console), 1);
  EXPECT_NE(console.find("The generic name \"" + name + "\" cannot be used: \"" + name + ".zrp\" would be the search's "
                         "own file"),
            std::string::npos)
      << console;
  // The user's copies must still equal the installed inputs they were made from. Had the search
  // gone on, it would have written its working project over one of them.
  EXPECT_EQ(read_file(user + ".zrp"), read_file("test_frontgen.zrp"));
  EXPECT_EQ(read_file(user + ".geo"), read_file("test_frontgen.geo"));
  // No engine call and no log: this refusal comes before the search writes anything of its own.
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
  // A PostScript file begins with "%!", so the map was drawn for this layout too.
  EXPECT_EQ(read_file("VELDOR_results.ps").rfind("%!", 0), 0u);
}

// Both layouts are special cases for geometry. In the grid, the sites 1 1, 2 1, 1 2 and 2 2 are
// corners of a square and lie on one circle; in the line, no three sites form a triangle.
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
  // The time limit below catches a search that goes on waiting for an engine that has already
  // ended.
  const auto start = std::chrono::steady_clock::now();
  std::string console;
  EXPECT_EQ(search("\n", GetParam().mode, &console), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
  // The missing second line shows that the final engine is not started after a failed first pass.
  EXPECT_EQ(read_file("standin_calls.txt"), "zorcorefirstAMO project\n");
  EXPECT_FALSE(fs::exists("VELDOR_finalstructure.zrp"));
  EXPECT_FALSE(fs::exists("proj_AMO.zrp"));
}

// "fail" and "shorterror" carry the same engine error but are reported differently: one message
// gives the exit status 1, the other says just that the engine failed. The text after the colon is
// the engine's own error in both.
INSTANTIATE_TEST_SUITE_P(
    Modes, SearchEngineFault,
    ::testing::Values(EngineFault{"nomarker", "ended without completing its run"},
                      EngineFault{"short", "for fewer than 9 populations"},
                      EngineFault{"badmatrix", "\"SSDP_matrix.txt\" left by the first-pass engine could not be read"},
                      EngineFault{"fail", "The first-pass engine zorcorefirstAMO ended with exit status 1: <ERROR # 1> "
                                          "from function \"Samples::Read()\" : stand-in error."},
                      EngineFault{"shorterror", "The first-pass engine zorcorefirstAMO failed: <ERROR # 1> from function "
                                                "\"Samples::Read()\" : stand-in error."}),
    [](const auto& info) { return std::string(info.param.mode); });

// A final engine that fails is a failed search: the log shows the grouping found, the outputs of
// an earlier search stay as they were, no map is drawn.
class FinalEngineFault : public StandInSearch, public ::testing::WithParamInterface<EngineFault> {};

TEST_P(FinalEngineFault, FailsTheSearchAndKeepsTheEarlierOutputs) {
  // These stand for the outputs of an earlier search. The new ones may replace them only once the
  // final engine has succeeded, which the checks below verify.
  write_file("VELDOR_results_zorvan.txt", "earlier result\n");
  write_file("VELDOR_finalstructure.zrp", "earlier structure\n");
  std::string console;
  EXPECT_EQ(search("\n", GetParam().mode, &console), 1);
  EXPECT_NE(console.find(std::string("The final AMOVA failed: ") + GetParam().message), std::string::npos) << console;
  // Both engines are listed, so the first pass worked and the fault arose in the second run.
  EXPECT_EQ(read_file("standin_calls.txt"), "zorcorefirstAMO project\nzorcorefinalAMO project\n");
  // The annealing had finished by then, so its grouping is in the log although the search as a
  // whole fails.
  EXPECT_NE(read_file("VELDOR.log").find("Final configuration of groups\n"), std::string::npos);
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp"), "earlier structure\n");
  EXPECT_EQ(read_file("VELDOR_results_zorvan.txt"), "earlier result\n");
  EXPECT_FALSE(fs::exists("VELDOR_results.ps"));
  EXPECT_FALSE(fs::exists("proj_AMO.zrf"));
}

// The modes contain hyphens, which gtest does not take in test names. A name generator like the
// one for SearchEngineFault would fail here, so these cases go by their index.
INSTANTIATE_TEST_SUITE_P(
    Modes, FinalEngineFault,
    ::testing::Values(EngineFault{"final-fail", "the final engine zorcorefinalAMO ended with exit status 1: <ERROR # 1> "
                                                "from function \"Samples::Read()\" : stand-in error."},
                      EngineFault{"final-noamova", "its result file holds no AMOVA results."},
                      EngineFault{"final-killed", "the final engine zorcorefinalAMO ended without completing its run."}));

// A final F_CT that differs from the search's is reported but does not fail the search: the exit
// status stays 0, the warning is in both console and log, and the map is still drawn.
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
  // The leading newline is the one the search has to add. Without it "#Definition" would run on
  // from the last line of the project.
  const std::string block = "\n#Definition of the group structure:\n[[Structure]]\n";
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp").rfind(project + block, 0), 0u);
  // the engines were given the same
  EXPECT_NE(read_file("VELDOR_results_zorvan.txt").find("zorcorefinalAMO\n" + project + block), std::string::npos);
}

// Outputs that cannot be written (a full disk, a directory in the way) fail the search with a
// message naming the file.
struct WriteFault {
  // An output that is made impossible to write, and what the report must contain: a message for
  // the search's own files, a bare file name for those of the engine.
  const char* file;
  bool directory;  // else a link to a full device
  const char* message;
};

// Puts a folder, or a link to a full device, where the file would go; false without /dev/full.
bool block_output(const WriteFault& fault) {
  // create_directory returns false when the folder is already there, which the callers would take
  // as a reason to skip. The path must therefore still be free.
  if (fault.directory) return fs::create_directory(fault.file);
  if (!fs::exists("/dev/full")) return false;
  // Opening the link for writing follows it to the device, which can be opened but answers writes
  // with "no space left". With buffered output the error may show as late as the flush, so the
  // program has to check the stream after writing.
  fs::create_symlink("/dev/full", fault.file);
  return true;
}

class OutputWriteFault : public StandInSearch, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(OutputWriteFault, FailsTheSearchNamingTheFile) {
  if (!block_output(GetParam())) GTEST_SKIP() << "no /dev/full";
  std::string console;
  // Files written at different stages are covered, from the run settings to the map, and a failure
  // at each of them must end in exit status 1.
  EXPECT_EQ(search("\n", "ok", &console), 1);
  EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
}

// VELDOR_results.ps and VELDOR.log are tested both ways, because a directory fails on opening and
// a full device on writing.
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
      // The suffix keeps the two cases for the same file apart, as gtest refuses duplicate names;
      // the dots are replaced because they are not allowed there.
      std::string name = std::string(info.param.file) + (info.param.directory ? "_directory" : "_full");
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

// A first-pass engine that cannot write one of its side files fails its run, and so the search.
class FirstPassWriteFault : public RealSearch, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(FirstPassWriteFault, EndsTheSearchWithTheEnginesReport) {
  if (!block_output(GetParam())) GTEST_SKIP() << "no /dev/full";
  std::string console;
  EXPECT_EQ(search("\n3\n1\n", "ok", &console), 1);
  // The message parameter is the file name inside the engine's error text, so the search must pass
  // on the engine's report together with its exit status.
  EXPECT_NE(console.find(std::string("The first-pass engine zorcorefirstAMO ended with exit status 1: <ERROR # 1> "
                                     "from function \"Amova::AMOVA_G_P_H() (") +
                         GetParam().message + ")\" : invalid stream."),
            std::string::npos)
      << console;
  EXPECT_FALSE(fs::exists("VELDOR_finalstructure.zrp"));
  // The hand-over files must go after a failed first pass as well, whichever of them the engine
  // had written by then.
  for (const char* name : {"nbgenecopies.txt", "SSDWP.txt", "SSDP_matrix.txt"}) EXPECT_FALSE(fs::exists(name)) << name;
}

// results.txt is blocked by a folder and AMO_HIST.XL by the full device, so the engine has to
// notice both a failed opening and a failed write.
INSTANTIATE_TEST_SUITE_P(Files, FirstPassWriteFault,
                         ::testing::Values(WriteFault{"results.txt", true, "results.txt"},
                                           WriteFault{"AMO_HIST.XL", false, "AMO_HIST.XL"}),
                         [](const auto& info) { return info.index == 0 ? "record" : "histogram"; });

TEST_F(StandInSearch, StaleMarkerAndHandOverFilesAreNotRead) {
  write_file("com_finish2.txt", "");
  write_file("nbgenecopies.txt", "1\n");
  std::string console;
  EXPECT_EQ(search("\n", "nomarker", &console), 1);
  EXPECT_NE(console.find("ended without completing its run"), std::string::npos) << console;
}

// Waits up to 20 s for a file to hold the text; true when it does.
bool wait_for_text(const std::string& file, const std::string& text) {
  // 1000 rounds with a pause of 20 ms make up the 20 s. The file is read afresh in each round
  // because another process is writing it.
  for (int i = 0; i < 1000; ++i) {
    if (read_file(file).find(text) != std::string::npos) return true;
    platform::pause_ms(20);
  }
  return false;
}

// Signal 0 delivers nothing and just tests whether the process can be signalled. The guard matters
// because 0 would address the caller's own process group, and atoi gives 0 for a text without a
// number.
bool process_exists(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Names without contents, enough to find files left behind or removed. folder() further down
// compares contents too.
std::set<std::string> listing() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

// The user's inputs and the templates are as they were installed.
void expect_inputs_untouched() {
  for (const char* name : {"test_frontgen.geo", "test_frontgen.zrp"})
    EXPECT_EQ(read_file(name), read_file(fs::path(TEST_FIXTURES_DIR) / "gui" / "standin" / name)) << name;
  for (const char* name : {"zor_runfirstAMO_DNA.zrs", "zor_runfinalAMO_DNA.zrs", "zor_runfirstAMO_microsat_Rst.zrs",
                           "zor_runfinalAMO_microsat_Rst.zrs"})
    EXPECT_EQ(read_file(name), read_file(fs::path(EXAMPLES_DIR) / name)) << name;
}

// A signal, the moment at which it is sent and the exit status it must lead to.
struct Interruption {
  const char* name;
  const char* mode;       // of the stand-in
  const char* processes;  // number of annealing processes
  const char* wait_file;  // the signal is sent once this file holds wait_text
  const char* wait_text;
  int signal_number;
  int status;
};

class TerminalInterruption : public StandInSearch, public ::testing::WithParamInterface<Interruption> {};

// A signal to the terminal form during an engine run or during the annealing ends the engine it
// started, removes the working files and exits with 128 plus the signal's number.
TEST_P(TerminalInterruption, EndsTheEngineAndRemovesTheWorkingFiles) {
  const Interruption& c = GetParam();
  // The two empty lines keep the default project and number of groups. The file is written before
  // the listing is taken, so it counts as part of the folder and needs no exception afterwards.
  write_file("answers.txt", std::string("\n\n") + c.processes + "\n");
  const std::set<std::string> before = listing();
  platform::ChildProcess form;
  // exec lets the program take the shell's place, so form.id() is the program itself. Without it
  // the signal could end the shell and leave the search running.
  const std::string command = std::string("exec env -u DISPLAY ENGINE_STANDIN_MODE=") + c.mode +
                              " ENGINE_STANDIN_DIR='" + TEST_FIXTURES_DIR +
                              "/gui/fct' bin/veldorgui <answers.txt >console.txt 2>&1";
  ASSERT_TRUE(form.start("sh", {"-c", command}, true));
  // The result is kept and not asserted at once: stopping the test here would leave the program
  // running. It is asserted after the process has been ended.
  const bool reached = wait_for_text(c.wait_file, c.wait_text);
  const int engine = std::atoi(read_file("standin_busy.txt").c_str());
  ::kill(form.id(), c.signal_number);
  for (int i = 0; i < 1000 && form.running(); ++i) platform::pause_ms(20);
  const bool ended = !form.running();
  // A program that ignored the signal for 20 s is ended by terminate, so the test itself cannot
  // hang in wait.
  const int status = ended ? form.wait() : form.terminate(0);
  EXPECT_TRUE(ended) << "the form did not end after the signal";
  if (process_exists(engine)) ::kill(engine, SIGKILL);
  ASSERT_TRUE(reached) << read_file("console.txt");

  EXPECT_EQ(status, c.status) << read_file("console.txt");
  EXPECT_NE(read_file("console.txt").find("The search was cancelled.\n"), std::string::npos) << read_file("console.txt");
  EXPECT_FALSE(process_exists(engine));
  std::set<std::string> after = listing();
  // The engine's own log stays, as after any engine run.
  for (const char* own : {"console.txt", "VELDOR.log", "standin_calls.txt", "standin_busy.txt", "Zorvan.log"})
    after.erase(own);
  EXPECT_EQ(after, before);
  expect_inputs_untouched();
  EXPECT_NE(read_file("VELDOR.log").find("The search was cancelled.\n"), std::string::npos);
}

// The statuses are 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM. Waiting for "\n" in
// standin_busy.txt makes sure the whole process id is there. The annealing case asks for 1000000
// processes so that it is still under way when the signal comes.
INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalInterruption,
    ::testing::Values(
        Interruption{"InterruptDuringEngine", "busy", "1", "standin_busy.txt", "\n", SIGINT, 130},
        Interruption{"TerminateDuringEngine", "busy", "1", "standin_busy.txt", "\n", SIGTERM, 143},
        Interruption{"TerminateDuringAnnealing", "ok", "1000000", "console.txt", "SA process: 0\n", SIGTERM, 143}),
    [](const auto& info) { return std::string(info.param.name); });

// command -v succeeds when the shell can find the tool. The name goes into the command unquoted,
// so it must be a plain word.
bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A window capture of xwd: its size and its rows of pixels.
struct Capture {
  // The zeros mark a capture that could not be read; tests assert the height before they use the
  // pixels.
  int width = 0, height = 0, bytes_per_line = 0;
  std::string pixels;
  // Gives the rows from "from" up to but not including "to", as raw bytes including any padding at
  // the line ends. Two captures can be compared this way if their widths and formats agree.
  std::string rows(int from, int to) const {
    return pixels.substr(static_cast<std::size_t>(from * bytes_per_line),
                         static_cast<std::size_t>((to - from) * bytes_per_line));
  }
  // Pixels darker than grey (text) in a rectangle; 32 bits a pixel.
  int dark_pixels(int left, int top, int right, int bottom) const {
    // Right and bottom are exclusive, and the rectangle must lie inside the capture since the
    // index is not checked.
    int n = 0;
    for (int r = top; r < bottom; ++r)
      for (int c = left; c < right; ++c) {
        const std::size_t at = static_cast<std::size_t>(r * bytes_per_line + c * 4);
        bool dark = true;
        // A pixel counts when its first three bytes are all below 80; the fourth byte of the 32
        // bits carries no colour and is passed over.
        for (int k = 0; k < 3; ++k) dark = dark && static_cast<unsigned char>(pixels[at + k]) < 80;
        n += dark;
      }
    return n;
  }
};

// Reads the dump format of xwd: a header of 32-bit numbers, a colour table, then the rows of
// pixels. A file that is too short or not at 32 bits a pixel gives an empty Capture, so the
// caller's check of the height fails and no pixel is touched.
Capture read_xwd(const std::string& file) {
  const std::string data = read_file(file);
  Capture capture;
  // The fixed part of the header is 25 numbers of 4 bytes, which is 100 bytes; below that the
  // fields cannot be read.
  if (data.size() < 100) return capture;
  // Header numbers are stored with the highest byte first, so they are put together byte by byte
  // and do not depend on the machine. The cast to unsigned char keeps bytes above 127 from turning
  // negative.
  auto field = [&](int i) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(4 * i + k)]);
    return v;
  };
  // Field 11 is the number of bits per pixel; dark_pixels steps 4 bytes at a time and works for 32
  // alone.
  if (field(11) != 32) return capture;
  // Field 0 is the header size with the window name, field 19 the number of colour entries of 12
  // bytes each. A header of 120 bytes with 256 colours puts the pixels at 120 + 3072 = 3192.
  const std::size_t start = field(0) + static_cast<std::size_t>(field(19)) * 12;
  // Bytes per line times height. The check that follows rejects a dump that was cut off, so substr
  // returns complete rows.
  const std::size_t size = static_cast<std::size_t>(field(12)) * field(5);
  if (data.size() < start + size) return capture;
  capture.width = static_cast<int>(field(4));
  capture.height = static_cast<int>(field(5));
  capture.bytes_per_line = static_cast<int>(field(12));
  capture.pixels = data.substr(start, size);
  return capture;
}

// Shell function put in front of the drivers. It polls up to 600 times, 0.1 s apart, for a window
// with exactly this title and prints its id, or nothing; the drivers take an empty answer as "no
// window" and exit with 3.
const char* const kFindWindow = R"(find_window() {
  for i in $(seq 1 600); do
    w=$(xdotool search --name '^Defining the genetic structure of populations$' 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
)";

// Starts the window, presses Run with the default fields, waits for the summary below the form,
// captures it and closes the form with Escape.
const char* const kWindowDriver = R"(ENGINE_STANDIN_DIR="$1" bin/veldorgui >window_out.txt 2>&1 &
pid=$!
w=$(find_window)
[ -n "$w" ] || { echo "no window; the program printed:" >&2; cat window_out.txt >&2; kill "$pid"; exit 3; }
set_field() {
  xdotool mousemove --window "$w" "$1" "$2" click 1
  sleep 0.5
  xdotool key End
  xdotool key --repeat 60 BackSpace
  xdotool type --delay 20 "$3"
  sleep 0.5
}
[ -z "$2" ] || set_field 250 30 "$2"
[ -z "$3" ] || set_field 260 150 "$3"
xdotool mousemove --window "$w" 229 204 click 1
for i in $(seq 1 600); do
  xdotool getwindowgeometry "$w" | grep -q 'Geometry: 450x474' && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
xdotool getwindowgeometry "$w" > geometry.txt
sleep 0.3
xwd -silent -id "$w" > summary.xwd
xdotool windowfocus --sync "$w" key Escape
for i in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && kill "$pid"
wait "$pid"
)";

std::string xvfb_command(const std::string& script) {
  return testsupport::xvfb_run() + script + " '" + std::string(TEST_FIXTURES_DIR) +
         "/gui/fct' >xvfb.txt 2>&1";
}

TEST_F(RealSearch, WindowLeavesTheSameOutputsAsTheTerminalFormAndShowsTheSummary) {
  if (!have("xvfb-run") || !have("xdotool") || !have("xwd")) GTEST_SKIP() << "xvfb-run, xdotool or xwd not installed";
  // The terminal form runs first with default answers to give the reference. The window then runs
  // with its own defaults, so equal outputs also show that both forms start from the same values.
  ASSERT_EQ(search("\n"), 0) << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  const std::string final_project = read_file("VELDOR_finalstructure.zrp");
  const std::string map = read_file("VELDOR_results.ps");
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  // The reference files are removed so that the window's run has to make its own; left in place,
  // they would satisfy the comparisons even if the window wrote nothing.
  for (const char* name : {"VELDOR.log", "VELDOR_finalstructure.zrp", "VELDOR_results.ps", "VELDOR_results_zorvan.txt"})
    fs::remove(name);

  write_file("drive.sh", std::string(kFindWindow) + kWindowDriver);
  // The driver ends with a wait for the program, so the status is the program's own: closing the
  // form with Escape after a search must give 0.
  ASSERT_EQ(std::system(xvfb_command("drive.sh").c_str()), 0) << read_file("xvfb.txt") << read_file("window_out.txt");
  EXPECT_EQ(read_file("VELDOR.log"), log);
  // Of the result file just the F_CT is compared. Both numbers are read from printed text, so
  // exact equality is the right test here.
  EXPECT_EQ(result_fct(read_file("VELDOR_results_zorvan.txt")), result_fct(result));
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp"), final_project);
  EXPECT_EQ(read_file("VELDOR_results.ps"), map);

  // The form stayed open after the search and grew by the summary, which holds text.
  EXPECT_NE(read_file("geometry.txt").find("Geometry: 450x474"), std::string::npos) << read_file("geometry.txt");
  const Capture summary = read_xwd("summary.xwd");
  ASSERT_EQ(summary.height, 474);
  // The idle form is 316 pixels high, so rows 320 to 461 lie in the part that was added for the
  // summary. More than 300 dark pixels there mean that text was drawn and not just empty space.
  EXPECT_GT(summary.dark_pixels(12, 320, 438, 462), 300);
}

// Captures the idle form, presses Run, captures the form again while the stand-in engine is busy,
// after the window was unmapped and mapped again, then presses Cancel.
const char* const kCancelDriver = R"(ENGINE_STANDIN_MODE=busy ENGINE_STANDIN_DIR="$1" bin/veldorgui >window_out.txt 2>&1 &
pid=$!
w=$(find_window)
[ -n "$w" ] || { echo "no window; the program printed:" >&2; cat window_out.txt >&2; kill "$pid"; exit 3; }
sleep 0.3
xwd -silent -id "$w" > idle.xwd
xdotool mousemove --window "$w" 229 204 click 1
for i in $(seq 1 200); do
  [ -s standin_busy.txt ] && break
  sleep 0.05
done
engine=$(cat standin_busy.txt)
sleep 0.2
xdotool windowunmap --sync "$w"
xdotool windowmap --sync "$w"
sleep 0.5
xwd -silent -id "$w" > busy.xwd
xdotool mousemove --window "$w" 309 204 click 1
for i in $(seq 1 100); do
  kill -0 "$engine" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$engine" 2>/dev/null && { echo running > engine_state.txt; kill "$engine"; }
sleep 0.3
kill -0 "$pid" 2>/dev/null && echo open > form_state.txt
xdotool search --name '^veldorgui$' > alert.txt 2>/dev/null
kill "$pid"
wait "$pid"
exit 0
)";

TEST_F(StandInSearch, WindowRepaintsDuringAnEngineRunAndCancelEndsIt) {
  if (!have("xvfb-run") || !have("xdotool") || !have("xwd")) GTEST_SKIP() << "xvfb-run, xdotool or xwd not installed";
  write_file("drive.sh", std::string(kFindWindow) + kCancelDriver);
  const std::set<std::string> before = listing();
  ASSERT_EQ(std::system(xvfb_command("drive.sh").c_str()), 0) << read_file("xvfb.txt");
  ASSERT_TRUE(fs::exists("standin_busy.txt")) << read_file("window_out.txt");

  // Labels and fields were drawn again while the engine ran.
  const Capture idle = read_xwd("idle.xwd"), busy = read_xwd("busy.xwd");
  ASSERT_EQ(idle.height, 316);
  ASSERT_EQ(busy.height, 316);
  // Rows 0 to 184 end above the buttons, which the driver clicks at y = 204. The part below may
  // differ while a search runs, so it is left out.
  EXPECT_TRUE(idle.rows(0, 185) == busy.rows(0, 185)) << "the form was not repainted during the engine run";

  // Cancel ended the engine, removed the working files and left the form open, without a message box.
  EXPECT_FALSE(fs::exists("engine_state.txt")) << "the engine still ran after Cancel";
  // The driver writes this line just when the program is still alive after Cancel.
  EXPECT_EQ(read_file("form_state.txt"), "open\n");
  // The file lists the windows titled veldorgui, the title of the message box, so an empty file
  // means that no box came up.
  EXPECT_EQ(read_file("alert.txt"), "");
  std::set<std::string> after = listing();
  for (const char* own : {"VELDOR.log", "standin_calls.txt", "standin_busy.txt", "window_out.txt", "xvfb.txt",
                          "idle.xwd", "busy.xwd", "form_state.txt", "alert.txt", "Zorvan.log"})
    after.erase(own);
  EXPECT_EQ(after, before);
  expect_inputs_untouched();
}

// Unphased microsatellite projects: both engines run the groups design on whole individuals.
struct Unphased {
  // The name of the project files and at the same time the key of its line in expected_fct.txt.
  const char* stem;
  const char* groups;
  const char* processes;
};

// F_CT of the project's regions from the generator's plain AMOVA, and the regions (from 0).
std::pair<double, std::set<std::set<int>>> expected_regions(const std::string& stem) {
  std::istringstream in(read_file(fs::path(TEST_FIXTURES_DIR) / "e2e" / "unphased" / "expected_fct.txt"));
  for (std::string line; std::getline(in, line);) {
    // A line holds the project name, the F_CT and then the groups as comma lists. A line "x 0.5
    // 1,2 3,4" gives 0.5 and the groups {0,1} and {2,3}.
    std::istringstream ls(line);
    std::string name;
    double fct = 0;
    ls >> name >> fct;
    if (name != stem) continue;
    std::set<std::set<int>> regions;
    for (std::string g; ls >> g;) {
      std::set<int> members;
      std::istringstream gs(g);
      // The file counts populations from 1 and the log from 0, so 1 is taken off to make the two
      // sets comparable.
      for (std::string p; std::getline(gs, p, ',');) members.insert(std::stoi(p) - 1);
      regions.insert(members);
    }
    return {fct, regions};
  }
  // A project that is not in the file gives -1 and no groups.
  return {-1, {}};
}

// The groups of the final-configuration line of the log.
std::set<std::set<int>> final_log_groups(const std::string& log) {
  const std::size_t at = log.find("Final configuration of groups\n");
  if (at == std::string::npos) return {};
  std::istringstream line(log.substr(at + 30, log.find('\n', at + 30) - at - 30));
  // A set of sets leaves out the order of the groups and of their members, neither of which says
  // anything about the grouping.
  std::set<std::set<int>> groups;
  for (std::string word; line >> word;) {
    if (word != "Group") continue;
    int index = 0, size = 0;
    // The size tells how many numbers belong to the group. "Group 0 3 0 1 2 Group 1 3 3 4 5 0.96"
    // gives {0,1,2} and {3,4,5}; the F_CT at the end is not the word "Group" and is passed over.
    line >> index >> size;
    std::set<int> members;
    // The count is tested before the stream is read, so the loop stops without trying to read the
    // next "Group" as a number, which would put the stream in a failed state.
    for (int k = 0, p; k < size && line >> p; ++k) members.insert(p);
    groups.insert(members);
  }
  return groups;
}

class UnphasedSearch : public RealSearch, public ::testing::WithParamInterface<Unphased> {
protected:
  // Adds a project beside the installed example. Its name must then be given as the first answer,
  // because the default remains test_frontgen.
  void copy_project(const std::string& stem) {
    for (const char* ext : {".zrp", ".geo"})
      fs::copy_file(fs::path(TEST_FIXTURES_DIR) / "e2e" / "unphased" / (stem + ext), stem + ext);
  }
};

TEST_P(UnphasedSearch, BestFctIsTheFinalEnginesAndThatOfAnIndependentAmova) {
  const Unphased& u = GetParam();
  copy_project(u.stem);
  ASSERT_EQ(search(std::string(u.stem) + "\n" + u.groups + "\n" + u.processes +
                   "\nSum of squared size difference (microsat)\n"),
            0)
      << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  const auto [fct, regions] = expected_regions(u.stem);
  // The search finds the regions; its F_CT, the final engine's and the plain AMOVA's agree.
  EXPECT_EQ(final_log_groups(log), regions) << log;
  // The expected F_CT comes from a separate calculation stored with the fixtures. Checking the log
  // and the result file against it catches an error that both programs share, which comparing them
  // with each other would miss.
  EXPECT_NEAR(final_log_fct(log), fct, 5e-6) << log;
  EXPECT_NEAR(result_fct(result), fct, 5e-6) << result;
  EXPECT_NE(result.find("Distance method: Sum of squared size difference (RST)"), std::string::npos) << result;
  EXPECT_NE(result.find("Va and FCT : P(rand. value > obs. value)  = "), std::string::npos) << result;
  // The search works on a copy, so the user's project must be unchanged after the run.
  EXPECT_EQ(read_file(std::string(u.stem) + ".zrp"),
            read_file(fs::path(TEST_FIXTURES_DIR) / "e2e" / "unphased" / (std::string(u.stem) + ".zrp")));
}

INSTANTIATE_TEST_SUITE_P(Projects, UnphasedSearch,
                         ::testing::Values(Unphased{"west_east", "2", "1"}, Unphased{"regions18", "3", "2"}),
                         [](const auto& info) { return std::string(info.param.stem); });

// The window, its name and distance typed in, leaves what the terminal form leaves.
TEST_F(UnphasedSearch, WindowSearchOnUnphasedGenotypes) {
  if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
  // This is a TEST_F on a parameterised fixture, so there is no parameter and GetParam() must not
  // be called; the project is named outright.
  copy_project("west_east");
  ASSERT_EQ(search("west_east\n2\n1\nSum of squared size difference (microsat)\n"), 0) << read_file("console.txt");
  const std::string log = read_file("VELDOR.log");
  const std::string final_project = read_file("VELDOR_finalstructure.zrp");
  const std::string result = read_file("VELDOR_results_zorvan.txt");
  for (const char* name : {"VELDOR.log", "VELDOR_finalstructure.zrp", "VELDOR_results.ps", "VELDOR_results_zorvan.txt"})
    fs::remove(name);

  write_file("drive.sh", std::string(kFindWindow) + kWindowDriver);
  const std::string command = testsupport::xvfb_run() +
                              "drive.sh '' west_east 'Sum of squared size difference (microsat)' >xvfb.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file("xvfb.txt") << read_file("window_out.txt");
  EXPECT_EQ(read_file("VELDOR.log"), log);
  EXPECT_EQ(read_file("VELDOR_finalstructure.zrp"), final_project);
  EXPECT_EQ(result_fct(read_file("VELDOR_results_zorvan.txt")), result_fct(result));
  EXPECT_NEAR(result_fct(result), expected_regions("west_east").first, 5e-6) << result;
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
  // With the first name changed the disagreement is at position 1, and the refusal has to come
  // before any engine call.
  write_file("test_frontgen.geo", replaced(read_file("test_frontgen.geo"), "\tpop1\t", "\tpop0\t"));
  write_file("drive.sh", kAlertDriver);
  const std::string command =
      testsupport::xvfb_run() + "drive.sh '" + std::string(TEST_FIXTURES_DIR) + "/gui/fct' >xvfb.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file("xvfb.txt") << read_file("window_err.txt");
  // alert.txt holds the id of a window with the message box's title, so it shows that a box opened
  // but not what it says. The wording is checked in the program's error output instead.
  EXPECT_FALSE(read_file("alert.txt").empty()) << "no message box";
  EXPECT_NE(read_file("window_err.txt").find("at position 1, \"test_frontgen.geo\" has \"pop0\" and "
                                             "\"test_frontgen.zrp\" has \"pop1\""),
            std::string::npos)
      << read_file("window_err.txt");
  EXPECT_FALSE(fs::exists("standin_calls.txt"));
  EXPECT_FALSE(fs::exists("VELDOR.log"));
  EXPECT_FALSE(fs::exists("zor_runfirstAMO.zrs"));
}

// Every entry of the folder: a file by its contents, a directory or a link by what it is.
std::map<std::string, std::string> folder() {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    // Links are tested first because is_directory follows them. Reading through a link to
    // /dev/full would also go on for ever, as the device delivers zero bytes without end.
    if (entry.is_symlink())
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      entries[name] = "directory";
    else
      entries[name] = read_file(entry.path());
  }
  return entries;
}

// Sets a key in one of the settings templates, leaving the other lines as they are.
void set_template_key(const char* file, const std::string& key, const std::string& value) {
  std::string text = read_file(file);
  // The newline in front ties the match to the start of a line, so a longer key with the same
  // ending is not hit. The key must be present and not on the first line: a failed find plus 1 is
  // 0, and the first line would be replaced.
  const std::size_t at = text.find("\n" + key + "=") + 1;
  text.replace(at, text.find('\n', at) - at, key + "=" + value);
  write_file(file, text);
}

// A search stopped at one of its stages, in a folder where a search has completed before.
struct Stop {
  const char* name;
  // The first four are stops from outside, by signal or through the window. The last is a search
  // that fails by itself after make_it_fail has prepared the folder.
  enum How { interrupt, terminate, cancel_button, close_window, failure } how;
  // Chooses the stage that make_stage_long draws out. For a failure it is not read and just tells
  // where the fault arises.
  enum Stage { first_engine, annealing, final_engine } stage;
  void (*make_it_fail)();  // for a failure
  const char* reason;      // in the console and the log
};

// Makes an engine run take many minutes, or the annealing many processes, so that the stop
// lands in that stage; the shell test that holds once the search is in it.
std::string make_stage_long(Stop::Stage stage, std::string& processes) {
  // One process is enough when an engine is to be caught, since the annealing should then pass
  // quickly. The returned tests use single quotes inside because the window case wraps them in
  // double quotes on the command line.
  processes = "1";
  switch (stage) {
    case Stop::first_engine:
      // The working project exists while the first engine runs, so its presence is taken as the
      // sign that this stage has begun.
      set_template_key("zor_runfirstAMO_DNA.zrs", "NumPermutationsAMOVA", "100000000");
      return "[ -e proj_AMO.zrp ]";
    case Stop::annealing:
      processes = "1000000";
      return "grep -q 'SA process: 0' VELDOR.log 2>/dev/null";
    case Stop::final_engine:
      // The grouping is logged when the annealing ends, just before the final engine, whose
      // permutations then keep it busy. The log must be a new one, or the line of an earlier
      // search would be found at once.
      set_template_key("zor_runfinalAMO_DNA.zrs", "NumPermutationsAMOVA", "100000000");
      return "grep -q 'Final configuration of groups' VELDOR.log 2>/dev/null";
  }
  return "";
}

// Expected word for word in the log after each kind of stop. kStopDriver also waits for part of
// it, "stopped before its end", to know that the search has wound up.
const char* const kStoppedNote = "The search stopped before its end: \"VELDOR_finalstructure.zrp\", "
                                 "\"VELDOR_results_zorvan.txt\" and \"VELDOR_results.ps\", where present, are those "
                                 "of the previous complete search.";

// Starts the window, puts the number of processes in, presses Run, waits for the stage, then
// presses Cancel or closes the window (Escape, which the window takes as a close), waits for the
// search to stop and notes whether the form is still open.
const char* const kStopDriver = R"(bin/veldorgui >window_out.txt 2>&1 &
pid=$!
w=$(find_window)
[ -n "$w" ] || { echo "no window; the program printed:" >&2; cat window_out.txt >&2; kill "$pid"; exit 3; }
xdotool mousemove --window "$w" 215 110 click 1
sleep 0.5
xdotool key End
xdotool key --repeat 10 BackSpace
xdotool type --delay 20 "$2"
sleep 0.3
xdotool mousemove --window "$w" 229 204 click 1
for i in $(seq 1 600); do eval "$3" && break; sleep 0.05; done
if [ "$1" = cancel ]; then
  xdotool mousemove --window "$w" 309 204 click 1
else
  xdotool windowfocus --sync "$w" key Escape
fi
for i in $(seq 1 400); do grep -q 'stopped before its end' VELDOR.log 2>/dev/null && break; sleep 0.05; done
for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && { echo open > form_state.txt; kill "$pid"; }
wait "$pid"
exit 0
)";

class StoppedSearch : public RealSearch, public ::testing::WithParamInterface<Stop> {};

// However and wherever a search stops, the folder afterwards holds what it held before but for
// the search's log, which says why, and the two files every engine run leaves.
TEST_P(StoppedSearch, LeavesTheFolderAsItWasButForTheLog) {
  const Stop& c = GetParam();
  // A complete search first, so that there are outputs which a stopped search could damage.
  ASSERT_EQ(search("\n2\n1\n"), 0) << read_file("console.txt");
  std::string processes;
  std::string ready;
  // The changes to the templates or the bin folder are made before the snapshot is taken, so they
  // are part of the expected state.
  if (c.how == Stop::failure)
    c.make_it_fail();
  else
    ready = make_stage_long(c.stage, processes);
  const auto before = folder();
  // The stages are told from the new log.
  fs::remove("VELDOR.log");

  std::string console;
  if (c.how == Stop::failure) {
    EXPECT_EQ(search("\n2\n1\n", "ok", &console), 1);
  } else if (c.how == Stop::interrupt || c.how == Stop::terminate) {
    // 2 groups, as in the completed search, and as many processes as the stage needs.
    write_file("answers.txt", "\n2\n" + processes + "\n");
    platform::ChildProcess form;
    // exec again makes form.id() the search program, so that the signal goes to it and not to a
    // shell.
    ASSERT_TRUE(form.start("sh", {"-c", "exec env -u DISPLAY bin/veldorgui <answers.txt >console.txt 2>&1"}, true));
    // Repeats the stage's own shell test up to 600 times, 0.05 s apart, and exits with 0 as soon
    // as it holds, so the signal is sent in the intended stage.
    const bool reached = std::system(("for i in $(seq 1 600); do " + ready + " && exit 0; sleep 0.05; done; exit 1").c_str()) == 0;
    const int signal_number = c.how == Stop::interrupt ? SIGINT : SIGTERM;
    ::kill(form.id(), signal_number);
    for (int i = 0; i < 1000 && form.running(); ++i) platform::pause_ms(20);
    EXPECT_FALSE(form.running()) << "the form did not end after the signal";
    // The process is collected or ended before reached is asserted, so a stage that did not come
    // leaves nothing running.
    const int status = form.running() ? form.terminate(0) : form.wait();
    ASSERT_TRUE(reached) << read_file("console.txt");
    EXPECT_EQ(status, 128 + signal_number);
    console = read_file("console.txt");
  } else {
    if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
    write_file("drive.sh", std::string(kFindWindow) + kStopDriver);
    // The driver gets the way of stopping, the number of processes to type in and the shell test,
    // which it runs with eval. The test contains blanks, so it has to arrive as one quoted
    // argument.
    const std::string command = testsupport::xvfb_run() + "drive.sh " +
                                (c.how == Stop::cancel_button ? "cancel" : "close") + " " + processes + " \"" +
                                ready + "\" >xvfb.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file("xvfb.txt");
    // Holds for both window cases at once: the note that the form is open must exist after Cancel
    // and must not exist after a close.
    EXPECT_EQ(fs::exists("form_state.txt"), c.how == Stop::cancel_button) << "Cancel keeps the form, a close ends it";
    console = read_file("window_out.txt");
    // The test's own files go before the second snapshot, or they would count as left behind by
    // the search.
    for (const char* own : {"drive.sh", "xvfb.txt", "window_out.txt", "form_state.txt"}) fs::remove(own);
  }
  // The window shows its cancel in its status line.
  if (c.how != Stop::cancel_button && c.how != Stop::close_window) {
    EXPECT_NE(console.find(c.reason), std::string::npos) << console;
  }
  const std::string log = read_file("VELDOR.log");
  EXPECT_NE(log.find(std::string(c.reason)), std::string::npos) << log;
  EXPECT_NE(log.find(kStoppedNote), std::string::npos) << log;

  // The completed search left the builds' logs too; the two answer and console files are the test's.
  auto after = folder();
  auto expected = before;
  // These names are taken out of both snapshots: the log is meant to change, the engines rewrite
  // their own two files, and the test writes the last two.
  for (const char* changes : {"VELDOR.log", "Zorvan.log", "results.txt", "console.txt", "answers.txt"}) {
    after.erase(changes);
    expected.erase(changes);
  }
  // This loop finds new and changed entries, the one after it removed ones; together they show
  // that the folders are equal. The comparison is wrapped in EXPECT_TRUE so that a failure prints
  // the name and not whole files.
  for (const auto& [name, content] : after) {
    ASSERT_TRUE(expected.count(name)) << "left behind: " << name;
    EXPECT_TRUE(expected[name] == content) << "changed: " << name;
  }
  for (const auto& entry : expected) EXPECT_TRUE(after.count(entry.first)) << "removed: " << entry.first;
}

constexpr const char* kCancelled = "The search was cancelled.";

// Four ways of stopping from outside times three stages make twelve cases; the remaining four are
// failures with a cause of their own. make_it_fail is null for the first twelve, as the test calls
// it for failures alone.
INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedSearch,
    ::testing::Values(
        Stop{"InterruptFirstEngine", Stop::interrupt, Stop::first_engine, nullptr, kCancelled},
        Stop{"InterruptAnnealing", Stop::interrupt, Stop::annealing, nullptr, kCancelled},
        Stop{"InterruptFinalEngine", Stop::interrupt, Stop::final_engine, nullptr, kCancelled},
        Stop{"TerminateFirstEngine", Stop::terminate, Stop::first_engine, nullptr, kCancelled},
        Stop{"TerminateAnnealing", Stop::terminate, Stop::annealing, nullptr, kCancelled},
        Stop{"TerminateFinalEngine", Stop::terminate, Stop::final_engine, nullptr, kCancelled},
        Stop{"CancelFirstEngine", Stop::cancel_button, Stop::first_engine, nullptr, kCancelled},
        Stop{"CancelAnnealing", Stop::cancel_button, Stop::annealing, nullptr, kCancelled},
        Stop{"CancelFinalEngine", Stop::cancel_button, Stop::final_engine, nullptr, kCancelled},
        Stop{"CloseFirstEngine", Stop::close_window, Stop::first_engine, nullptr, kCancelled},
        Stop{"CloseAnnealing", Stop::close_window, Stop::annealing, nullptr, kCancelled},
        Stop{"CloseFinalEngine", Stop::close_window, Stop::final_engine, nullptr, kCancelled},
        Stop{"FirstEngineMissing", Stop::failure, Stop::first_engine, [] { fs::remove("bin/zorcorefirstAMO"); },
             "The first-pass engine zorcorefirstAMO could not be started."},
        Stop{"SumsAllZero", Stop::failure, Stop::annealing,
             [] {
               // With all three weights at 0 no two sequences differ, so the sums of squares are
               // 0. The keys are matched letter by letter, so they must be spelled as in the
               // template.
               for (const char* key : {"DeletionWeight", "TransitionWeight", "TranversionWeight"})
                 set_template_key("zor_runfirstAMO_DNA.zrs", key, "0");
             },
             "Every sum of squares that the first-pass engine gives is 0, so every grouping has an F_CT of 0: the run "
             "settings \"zor_runfirstAMO_DNA.zrs\" give DeletionWeight=0, TransitionWeight=0, TranversionWeight=0 "
             "(each weight of a DNA difference must be a positive number)."},
        Stop{"FinalEngineMissing", Stop::failure, Stop::final_engine, [] { fs::remove("bin/zorcorefinalAMO"); },
             "The final AMOVA failed: the final engine zorcorefinalAMO could not be started."},
        Stop{"ResultCopyOnFullDevice", Stop::failure, Stop::final_engine,
             [] {
               // The completed search left a real file here, and a link cannot be created over an
               // existing name. The link is in the snapshot as "link to /dev/full", so the failed
               // copy must leave it a link.
               fs::remove("VELDOR_results_zorvan.txt");
               fs::create_symlink("/dev/full", "VELDOR_results_zorvan.txt");
             },
             "could not be copied to \"VELDOR_results_zorvan.txt\"."}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs the engines would run on to no purpose are refused before any engine, naming what is
// wrong; the earlier search's files stay.
struct InputFault {
  const char* name;
  const char* file;
  const char* key;    // the key set to value; none: the file's whole text becomes value
  const char* value;
  const char* message;
};

class RealInputFault : public RealSearch, public ::testing::WithParamInterface<InputFault> {};

TEST_P(RealInputFault, IsRefusedBeforeAnyEngine) {
  const InputFault& c = GetParam();
  write_file("VELDOR.log", "earlier search\n");
  if (std::string(c.file) == "test_frontgen.zrp") {
    std::string text = read_file(c.file);
    // In the project the key is looked for anywhere and not just at the start of a line, so an
    // indented key is found as well. set_template_key would miss it.
    const std::size_t at = text.find(std::string(c.key) + "=");
    text.replace(at, text.find('\n', at) - at, std::string(c.key) + "=" + c.value);
    write_file(c.file, text);
  } else if (c.key) {
    set_template_key(c.file, c.key, c.value);
  } else {
    write_file(c.file, c.value);
  }
  // Taken after the input was spoilt, so the spoilt file belongs to the expected state. The
  // earlier log is in it too and must survive.
  const auto before = folder();
  std::string console;
  EXPECT_EQ(search("\n2\n1\n", "ok", &console), 1);
  EXPECT_NE(console.find(c.message), std::string::npos) << console;
  auto after = folder();
  // Written by search() itself, after the snapshot, and so not a change made by the program.
  after.erase("console.txt");
  after.erase("answers.txt");
  EXPECT_TRUE(after == before) << "the refusal changed the folder";
}

// TaskNumber must include 512 as one of its parts, not merely reach it: 1024 is larger and is
// still refused. A section without the key counts as 0. The project holds 16 samples, so both 15
// and 17 are tried to catch a declared number on either side.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RealInputFault,
    ::testing::Values(
        InputFault{"FirstPassWithoutAmova", "zor_runfirstAMO_DNA.zrs", "TaskNumber", "1",
                   "The run-settings template \"zor_runfirstAMO_DNA.zrs\" selects no AMOVA: its TaskNumber is 1, which "
                   "does not include 512."},
        InputFault{"FinalWithoutAmova", "zor_runfinalAMO_DNA.zrs", "TaskNumber", "1024",
                   "The run-settings template \"zor_runfinalAMO_DNA.zrs\" selects no AMOVA: its TaskNumber is 1024"},
        InputFault{"EmptyTemplate", "zor_runfirstAMO_DNA.zrs", nullptr, "",
                   "The run-settings template \"zor_runfirstAMO_DNA.zrs\" holds no keys in a section [Setting for "
                   "Calculations], so it selects no AMOVA (its TaskNumber must include 512)."},
        InputFault{"GarbledTemplate", "zor_runfirstAMO_DNA.zrs", nullptr, "TaskNumber 512\n%%%\n",
                   "\"zor_runfirstAMO_DNA.zrs\" holds no keys in a section [Setting for Calculations]"},
        InputFault{"SectionWithoutTaskNumber", "zor_runfirstAMO_DNA.zrs", nullptr,
                   "[Setting for Calculations]\nNumPermutationsAMOVA=100\n",
                   "selects no AMOVA: its TaskNumber is 0, which does not include 512."},
        InputFault{"FewerSamplesDeclared", "test_frontgen.zrp", "NbSamples", "15",
                   "The project \"test_frontgen.zrp\" declares NbSamples=15 but holds 16 samples, and "
                   "\"test_frontgen.geo\" lists 16 populations: NbSamples must give the number of samples of the "
                   "project."},
        InputFault{"MoreSamplesDeclared", "test_frontgen.zrp", "NbSamples", "17",
                   "The project \"test_frontgen.zrp\" declares NbSamples=17 but holds 16 samples, and "
                   "\"test_frontgen.geo\" lists 16 populations"}),
    [](const auto& info) { return std::string(info.param.name); });

// Weights that leave every difference at 0 stop the search after the first engine run, before
// any annealing, naming them.
class UnusableWeights : public RealSearch, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusableWeights, StopTheSearchAfterTheFirstPass) {
  const std::string weight = GetParam();
  // The same text goes into the three keys, so the message can be built from it: "nan" must come
  // back as nan and not as a number.
  set_template_key("zor_runfirstAMO_DNA.zrs", "TransitionWeight", weight);
  set_template_key("zor_runfirstAMO_DNA.zrs", "TranversionWeight", weight);
  set_template_key("zor_runfirstAMO_DNA.zrs", "DeletionWeight", weight);
  std::string console;
  EXPECT_EQ(search("\n2\n3\n", "ok", &console), 1);
  EXPECT_NE(console.find("Every sum of squares that the first-pass engine gives is 0, so every grouping has an F_CT of "
                         "0: the run settings \"zor_runfirstAMO_DNA.zrs\" give DeletionWeight=" + weight +
                         ", TransitionWeight=" + weight + ", TranversionWeight=" + weight),
            std::string::npos)
      << console;
  // The line would be logged by the first annealing process, so its absence shows that the search
  // ended before that.
  EXPECT_EQ(read_file("VELDOR.log").find("SA process"), std::string::npos);
  EXPECT_FALSE(fs::exists("VELDOR_finalstructure.zrp"));
}

INSTANTIATE_TEST_SUITE_P(Weights, UnusableWeights, ::testing::Values("0", "nan"),
                         [](const auto& info) { return info.index == 0 ? "zero" : "nan"; });

// A negative weight is one the engine refuses: its default stands in, and the search runs on.
TEST_F(RealSearch, NegativeWeightsGiveWayToTheEngineDefaults) {
  for (const char* key : {"TransitionWeight", "TranversionWeight", "DeletionWeight"})
    set_template_key("zor_runfirstAMO_DNA.zrs", key, "-1");
  std::string console;
  EXPECT_EQ(search("\n2\n3\n", "ok", &console), 0) << console;
  // The text "0." directly after the label means an F_CT from 0 up to below 1; a negative value
  // would put a minus sign there.
  EXPECT_NE(console.find("Best F_CT: 0."), std::string::npos) << console;
  EXPECT_TRUE(fs::exists("VELDOR_finalstructure.zrp"));
}

// The README's worked example: its files are those of examples/, and the search it shows finds
// the northern and the southern sites with the F_CT it gives.
TEST_F(RealSearch, ReadmeMicrosatelliteExampleRunsAsShown) {
  const std::string readme = read_file(fs::path(EXAMPLES_DIR) / ".." / "README.md");
  for (const char* ext : {".zrp", ".geo"}) {
    const fs::path file = fs::path(EXAMPLES_DIR) / (std::string("diploid_microsat") + ext);
    // The file must stand in the README unchanged between its code fences, line ends included, so
    // an edit to one of the two without the other fails here.
    EXPECT_NE(readme.find("```\n" + read_file(file) + "```\n"), std::string::npos) << file << " is not in the README";
    fs::copy_file(file, file.filename());
  }
  // The answers are the project, 2 groups, 5 processes and distance 2, the second of the two
  // choices, for microsatellites.
  const std::string answers = "diploid_microsat\n2\n5\n2\n";
  std::string shown = answers;
  // Turns each line end into a backslash and an n, as they are written in a printf command: the
  // text becomes diploid_microsat\n2\n5\n2\n on one line. The loop ends because the replacement
  // holds no line end.
  for (std::size_t at; (at = shown.find('\n')) != std::string::npos;) shown.replace(at, 1, "\\n");
  EXPECT_NE(readme.find("printf '" + shown + "' | env -u DISPLAY ../build-example/veldorgui"), std::string::npos);
  std::string console;
  ASSERT_EQ(search(answers, "ok", &console), 0) << console;
  // Populations are numbered from 0 in the log.
  EXPECT_EQ(final_log_groups(read_file("VELDOR.log")), (std::set<std::set<int>>{{0, 1, 2}, {3, 4, 5}}));
  EXPECT_NE(readme.find("with an F_CT of about 0.96."), std::string::npos);
  // The README says "about 0.96", so the tolerance of 0.005 accepts what rounds to that in two
  // decimals. The next check then holds the final engine to the much closer 5e-6.
  EXPECT_NEAR(final_log_fct(read_file("VELDOR.log")), 0.96, 0.005);
  EXPECT_NEAR(result_fct(read_file("VELDOR_results_zorvan.txt")), final_log_fct(read_file("VELDOR.log")), 5e-6);
}

}  // namespace
