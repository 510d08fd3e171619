// Whole runs that once reported failures as successes, lost reports or wrote wrong results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// Four DNA samples in two groups; h5 is defined in lower case and no sample uses it.
const std::string kSequences[] = {"ACGTACGTAC", "ACGTTCGTAA", "TCGAACGGAC", "TCGAACGTAC", "acgaacgtac"};

// The structure comes last, so callers can pass any text for the groups, an ill-defined one
// included. groups_count must be given to match, as it is not derived from the text.
std::string dna_project(const std::string& groups = "  Group={ \"a\" \"b\" }\n  Group={ \"c\" \"d\" }\n",
                        int groups_count = 2) {
  std::string p =
      "[Profile]\n  Title=\"faults\"\n  NbSamples=4\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n"
      "  MissingData='?'\n[Data]\n[[HaplotypeDefinition]]\n  HaplListName=\"list\"\n  HaplList={\n";
  // The haplotypes are defined in a list of their own and the samples give only names and counts.
  // So a test can change a sequence in one place.
  for (int h = 0; h < 5; ++h) p += "    h" + std::to_string(h + 1) + " " + kSequences[h] + "\n";
  p += "  }\n[[Samples]]\n"
       "  SampleName=\"a\"\n  SampleSize=4\n  SampleData={\n    h1 3\n    h2 1\n  }\n"
       "  SampleName=\"b\"\n  SampleSize=4\n  SampleData={\n    h1 1\n    h3 3\n  }\n"
       "  SampleName=\"c\"\n  SampleSize=4\n  SampleData={\n    h2 2\n    h4 2\n  }\n"
       "  SampleName=\"d\"\n  SampleSize=4\n  SampleData={\n    h3 2\n    h4 2\n  }\n"
       "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=" +
       std::to_string(groups_count) + "\n" + groups;
  return p;
}

// The first of two lines with one key wins: extra lines override the defaults here.
std::string amova_settings(const std::string& extra = "") {
  // Each extra line must end with a line break, or it would run into the TaskNumber line. With
  // "NumPermutationsAMOVA=20\n" as extra, the 0 at the end has no effect.
  return "[Setting for Calculations]\n" + extra +
         "TaskNumber=512\nComputeDistanceMatrixAMOVA=1\nDistanceMethodAMOVA=0\n"
         "AllowedLevelOfMissingData=0.05\nTransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\n"
         "NumPermutationsAMOVA=0\n";
}

// The project with another data type and other sequences for h1 to h5.
std::string typed_project(const std::string& project, const std::string& data_type,
                          const std::vector<std::string>& sequences) {
  std::string p = project;
  // 12 is the length of "DataType=DNA". The project must contain that text, since replace throws
  // at npos.
  p.replace(p.find("DataType=DNA"), 12, "DataType=" + data_type);
  // Each of the five sequences is found by its text and has ten letters. The search minds case, so
  // h5 is not confused with an upper-case sequence.
  for (std::size_t h = 0; h < 5; ++h) p.replace(p.find(kSequences[h]), 10, sequences[h]);
  return p;
}

const std::vector<std::string> kRflp = {"1101001011", "1100001111", "0101101011", "0101101010", "1101011011"};

// Only errors and memory reports count as failures; a log with warnings alone gives false.
bool has_failure_report(const std::string& log) {
  return log.find(" <ERROR # ") != std::string::npos || log.find(" <MEMORY # ") != std::string::npos;
}

// The status and the last log line are separate expectations: a run that got through to its end
// can close with "Successful run" and still exit with 1 because an analysis reported an error.
struct StatusCase {
  const char* name;
  std::string project;
  std::string settings;
  int status;
  const char* end_line;  // the run's last log line
};

TEST(EngineFaults, ExitStatusFollowsTheReports) {
  std::string warned = dna_project();
  // Only the first match changes: sample "a" declares 5 gene copies while its counts add up to 4,
  // which calls for a warning.
  warned.replace(warned.find("SampleSize=4"), 12, "SampleSize=5");
  std::string profile_reader_fails = dna_project();
  // A length of 0 makes replace insert: the line with a value that is not a number goes in before
  // the size of the first sample.
  profile_reader_fails.replace(profile_reader_fails.find("  SampleSize=4"), 0, "  GenotypicData=maybe\n");
  std::string matrix_without_rows = dna_project();
  // The block promises 49993 rows and holds none.
  matrix_without_rows.replace(matrix_without_rows.find("[[HaplotypeDefinition]]"), 0,
                              "[[DistanceMatrix]]\n  MatrixSize=49993\n  MatrixData={\n  }\n");
  // A missing-data level of -1 leaves no usable site, as no share of missing data is that low. The
  // ill-defined structure names "b" in both groups. These two runs exit with 1 but end with the
  // success line, unlike the three whose project cannot be opened.
  const std::vector<StatusCase> cases = {
      {"clean run", dna_project(), amova_settings(), 0, "Successful run of proj_AMO.zrp"},
      {"declared matrix size without rows", matrix_without_rows, amova_settings(), 1,
       "Error during run of proj_AMO.zrp"},
      {"a warning only", warned, amova_settings(), 0, "Successful run of proj_AMO.zrp"},
      {"distance matrix that cannot be computed (no usable RFLP site)", typed_project(dna_project(), "RFLP", kRflp),
       amova_settings("AllowedLevelOfMissingData=-1\n"), 1, "Successful run of proj_AMO.zrp"},
      {"ill-defined structure", dna_project("  Group={ \"a\" \"b\" }\n  Group={ \"b\" \"c\" }\n"), amova_settings(), 1,
       "Successful run of proj_AMO.zrp"},
      {"opening that fails after warnings only", profile_reader_fails, amova_settings(), 1,
       "Error during run of proj_AMO.zrp"},
      {"no project", "", amova_settings(), 1, "Error during run of proj_AMO.zrp"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    // An empty text stands for a run in a folder without a project file.
    if (!c.project.empty()) write_file("proj_AMO.zrp", c.project);
    write_file("zor_runfinalAMO.zrs", c.settings);
    EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), c.status);
    const std::string log = read_file("Zorvan.log");
    // Checked both ways: each run that exits with 1 must have reported a failure, and a run that
    // exits with 0 must have reported none.
    EXPECT_EQ(has_failure_report(log), c.status == 1) << log;
    const std::string last = std::string("\n") + c.end_line + "\n";
    // Compares the tail of the log, with the line break in front so that the whole last line must
    // match. The min keeps the subtraction from wrapping round when the log is shorter than that
    // line.
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), last.size())), last) << log;
    // Expected after failed runs too.
    EXPECT_TRUE(fs::exists("com_finish2.txt"));
  }
}

TEST(EngineFaults, ARunOnTheBuiltInDefaultsSaysSo) {
  const std::string line =
      "\nNo section [Setting for Calculations] read from the run-settings file zor_runfirstAMO.zrs: "
      "the built-in defaults are used\n";
  // The flag says whether the notice is due. A section that holds just a comment counts as not
  // read; a single key is enough to silence the notice.
  const std::pair<const char*, bool> cases[] = {
      {nullptr, true},
      {"[Other]\nTaskNumber=512\n", true},
      {"[Setting for Calculations]\n; only a comment\n", true},
      {"[Setting for Calculations]\nTaskNumber=512\n", false},
  };
  for (const auto& [settings, defaults] : cases) {
    SCOPED_TRACE(settings ? settings : "no file");
    testsupport::TempDir dir;
    write_file("proj_AMO.zrp", dna_project());
    if (settings) write_file("zor_runfirstAMO.zrs", settings);
    // The exit status is left unchecked here, as the test is about the notice alone.
    e2e::run_program("zorcorefirstAMO");
    const std::string log = read_file("Zorvan.log");
    EXPECT_EQ(log.find(line) != std::string::npos, defaults) << log;
  }
}

TEST(EngineFaults, ReportsGoToStandardErrorWhenTheLogCannotBeCreated) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", dna_project());
  write_file("zor_runfinalAMO.zrs", amova_settings());
  // Names taken by folders cannot be created as files, as in a folder without write access.
  fs::create_directory("Zorvan.log");
  fs::create_directory("proj_AMO.zrf");
  std::string console;
  // Neither the log nor the result file can be opened, so the console output is the one place left
  // to look for the reports.
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO", &console), 1);
  console = e2e::masked(console);
  EXPECT_NE(console.find("   1 <ERROR # 1> from function \"Errors::init_log_file() (<dir>/Zorvan.log)\" : "
                         "invalid stream\n"),
            std::string::npos)
      << console;
  // The second report shows that the count goes on after the first, although no log took either of
  // them.
  EXPECT_NE(console.find("   2 <ERROR # 2> from function \"Project::run()\" : invalid stream\n"), std::string::npos)
      << console;
  // The run still goes through to its closing message.
  EXPECT_NE(console.find("Computations are over...\n"), std::string::npos) << console;
  EXPECT_TRUE(fs::is_directory("Zorvan.log"));
}

// The options at the end have defaults, so a row names them only where it departs from two groups,
// the common settings and a full disk.
struct FullDiskCase {
  const char* name;
  const char* program;
  const char* full_file;  // made a link to /dev/full before the run (or a folder, below)
  std::string report;     // the function text of the ERROR 9 report
  // Names that must be gone after the run, a leftover link included.
  std::vector<const char*> absent;
  bool one_group = false;
  std::string settings = "";  // run-settings lines before the common ones
  bool folder = false;        // a folder in the way instead of a full disk
};

TEST(EngineFaults, AFullDiskIsError9NamingTheFile) {
  // /dev/full can be opened like any file, but writes to it fail for want of space. So it tests
  // failures that show only when data are written out; systems without the device skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // These lines go before the common settings, so they win over the NumPermutationsAMOVA=0 there.
  const std::string permutations = "TestSignificanceAMOVA=1\nNumPermutationsAMOVA=20\n";
  // The hand-over case blocks the temporary name "SSDWP.txt.tmp", while the report must give the
  // final name, and neither may remain. The rows marked with a folder test an opening that fails
  // instead of a write. TaskNumber=1536 is 512 + 1024, the AMOVA run plus the pairwise F_ST.
  const std::vector<FullDiskCase> cases = {
      {"result file", "zorcorefinalAMO", "proj_AMO.zrf", "Project::run() (proj_AMO.zrf)", {}},
      {"distance matrix file", "zorcorefinalAMO", "DM_Out.mat", "Project::write() (DM_Out.mat)", {}},
      {"F_ST record", "zorcorefinalAMO", "results_Fstdistribution.txt",
       "Amova::AMOVA_1G_P_H() (results_Fstdistribution.txt)", {}, true},
      // The F_CT record follows the permutation test.
      {"F_CT record", "zorcorefirstAMO", "results.txt", "Amova::AMOVA_G_P_H() (results.txt)", {}, false, permutations},
      {"hand-over file", "zorcorefirstAMO", "SSDWP.txt.tmp", "Amova::compute_SSDP() (SSDWP.txt)",
       {"SSDWP.txt", "SSDWP.txt.tmp"}, false, permutations},
      {"histogram, groups", "zorcorefinalAMO", "AMO_HIST.XL", "Amova::AMOVA_G_P_H() (AMO_HIST.XL)", {}, false,
       permutations},
      {"histogram, first pass", "zorcorefirstAMO", "AMO_HIST.XL", "Amova::AMOVA_G_P_H() (AMO_HIST.XL)", {}, false,
       permutations, true},
      {"histogram, one group", "zorcorefinalAMO", "AMO_HIST.XL", "Amova::AMOVA_1G_P_H() (AMO_HIST.XL)", {}, true,
       permutations, true},
      {"F_ST and its P value", "zorcorefinalAMO", "Fst_signif.txt", "Amova::AMOVA_1G_P_H() (Fst_signif.txt)", {}, true,
       permutations},
      {"F_ST and its P value, first pass", "zorcorefirstAMO", "Fst_signif.txt",
       "Amova::AMOVA_1G_P_H() (Fst_signif.txt)", {}, true, permutations, true},
      {"pairwise F_ST matrix", "zorcorefinalAMO", "Fst.txt", "Amova::CalcPairDist() (Fst.txt)", {}, false,
       "TaskNumber=1536\n"},
      {"pairwise F_ST matrix, folder", "zorcorefinalAMO", "Fst.txt", "Amova::CalcPairDist() (Fst.txt)", {}, false,
       "TaskNumber=1536\n", true},
  };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    // The group count passed has to follow the text: one group of four samples goes with 1.
    write_file("proj_AMO.zrp", c.one_group ? dna_project("  Group={ \"a\" \"b\" \"c\" \"d\" }\n", 1) : dna_project());
    const bool first_pass = std::string(c.program) == "zorcorefirstAMO";
    write_file(first_pass ? "zor_runfirstAMO.zrs" : "zor_runfinalAMO.zrs", amova_settings(c.settings));
    // The obstacle must be in place before the run. The link lets the engine open its usual file
    // name and reach the device.
    if (c.folder)
      fs::create_directory(c.full_file);
    else
      fs::create_symlink("/dev/full", c.full_file);
    EXPECT_EQ(e2e::run_program(c.program), 1);
    const std::string log = read_file("Zorvan.log");
    // The number 1 makes the blocked file the first failure reported in the run.
    EXPECT_NE(log.find("<ERROR # 1> from function \"" + c.report + "\" : invalid stream\n"), std::string::npos) << log;
    // One file that cannot be written does not stop the run: it goes on to its normal last line
    // and shows the failure in its exit status.
    EXPECT_NE(log.find("\nSuccessful run of proj_AMO.zrp\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists("com_finish2.txt"));
    // symlink_status looks at the link itself. Plain exists would follow it and answer for the
    // target.
    for (const char* name : c.absent) EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << name;
    if (first_pass && !c.one_group) {
      // The other hand-over files are whole.
      EXPECT_EQ(read_file("nbgenecopies.txt"), "4\n4\n4\n4\n");
    }
  }
}

TEST(EngineFaults, AFullDiskUnderTheLogSendsItsReportsToStandardError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", dna_project());
  write_file("zor_runfinalAMO.zrs", amova_settings());
  // Unlike a folder in its place, the link lets the log be opened, so the failure shows only once
  // text is written out. The report then has to reach the console.
  fs::create_symlink("/dev/full", "Zorvan.log");
  std::string console;
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO", &console), 1);
  EXPECT_NE(e2e::masked(console).find("<ERROR # 1> from function \"main() (<dir>/Zorvan.log)\" : invalid stream\n"),
            std::string::npos)
      << console;
}

// Number of sites at which two sequences differ, letters compared without regard to case.
int differences(const std::string& a, const std::string& b) {
  // b must be at least as long as a. TCGAACGTAC and acgaacgtac give 1: they differ at the first
  // site, and case is ignored.
  int d = 0;
  for (std::size_t k = 0; k < a.size(); ++k) d += std::toupper(a[k]) != std::toupper(b[k]);
  return d;
}

// Each row expects the same fallback: an unknown method code computes the pairwise difference, and
// the label in the file says so.
struct MatrixCase {
  const char* name;
  const char* data_type;
  std::vector<std::string> sequences;
  int method;
  const char* label;
};

TEST(EngineFaults, DistanceMatrixNamesAndCountsWhatItComputes) {
  const std::vector<std::string> dna(std::begin(kSequences), std::end(kSequences));
  const std::vector<MatrixCase> cases = {
      {"DNA with a lower-case definition no sample uses", "DNA", dna, 0, "Pairwise difference"},
      {"DNA code outside the table", "DNA", dna, 9, "Pairwise difference"},
      {"DNA code below the table", "DNA", dna, -1, "Pairwise difference"},
      {"RFLP code other than 1", "RFLP", kRflp, 2, "Pairwise difference"},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    write_file("proj_AMO.zrp", typed_project(dna_project(), c.data_type, c.sequences));
    write_file("zor_runfinalAMO.zrs", amova_settings("DistanceMethodAMOVA=" + std::to_string(c.method) + "\n"));
    // A code outside the table is no failure: the run must exit with 0.
    EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0) << read_file("Zorvan.log");
    const std::string dm = read_file("DM_Out.mat");
    EXPECT_NE(dm.find(std::string("     Distance method: ") + c.label + "\n"), std::string::npos) << dm;
    std::string labels;
    const auto rows = e2e::matrix_rows(dm, &labels);
    EXPECT_EQ(labels, "h1 h2 h3 h4 h5 ");
    ASSERT_EQ(rows.size(), 5u) << dm;
    // Only entries below the diagonal are compared, with a count made here from the sequences and
    // not with stored numbers.
    for (std::size_t i = 0; i < 5; ++i)
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_EQ(rows[i][j], differences(c.sequences[i], c.sequences[j])) << i << "," << j;
    if (std::string(c.data_type) == "DNA") {
      // h5 belongs to no sample but is still listed, with its lower-case sequence turned into
      // upper case.
      EXPECT_NE(dm.find("h5\t0\tACGAACGTAC\n"), std::string::npos) << dm;
    }
  }
}

TEST(EngineFaults, FixationIndicesWithoutAnyUsableSiteAreNotComputed) {
  struct Case {
    const char* name;
    std::string project;
    std::vector<std::string> lines;
  };
  // With two groups three indices are printed, with one group only FST. Each must appear as "not
  // computed" instead of a number.
  const std::vector<Case> cases = {
      {"groups", dna_project(),
       {"      FSC : not computed\n", "      FST : not computed\n", "      FCT : not computed\n"}},
      {"one group", dna_project("  Group={ \"a\" \"b\" \"c\" \"d\" }\n", 1),
       {" Fixation Index      FST : not computed\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    write_file("proj_AMO.zrp", c.project);
    // The level of -1 rules out each site, so there is no distance to build the indices on.
    write_file("zor_runfinalAMO.zrs", amova_settings("AllowedLevelOfMissingData=-1\n"));
    e2e::run_program("zorcorefinalAMO");
    const std::string result = read_file("proj_AMO.zrf");
    for (const std::string& line : c.lines) EXPECT_NE(result.find(line), std::string::npos) << result;
  }
}

TEST(EngineFaults, RepeatedRunsDrawDifferentStreams) {
  // The null distributions of two runs on the same data: the same stream would give the same
  // histograms, independent streams almost never do with 1000 permutations of 16 gene copies.
  std::vector<std::string> histograms;
  for (int run = 0; run < 2; ++run) {
    testsupport::TempDir dir;
    write_file("proj_AMO.zrp", dna_project());
    write_file("zor_runfinalAMO.zrs", amova_settings("TestSignificanceAMOVA=1\nNumPermutationsAMOVA=1000\n"));
    EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
    histograms.push_back(read_file("AMO_HIST.XL"));
    // Without this check one empty and one filled histogram would pass as different.
    EXPECT_FALSE(histograms.back().empty());
  }
  EXPECT_NE(histograms[0], histograms[1]);
}

}  // namespace

namespace {

// The position in this list is also the index into Run::hand_over below, so both runs are compared
// file by file.
const char* const kHandOver[] = {"nbgenecopies.txt", "SSDWP.txt", "SSDP_matrix.txt"};

struct UnusableSetting {
  const char* name;
  // The text serves twice: as the line given to the engine and as the words its warning must
  // quote, so it must match to the letter.
  const char* line;  // key=value, read before the usable settings
};
void PrintTo(const UnusableSetting& c, std::ostream* os) { *os << c.line; }

// The words "inf" and "nan" standing alone in a text; the matrix of M values writes "inf" for an
// F_ST of 0 on purpose.
int non_finite_words(const std::string& text) {
  // The result packs two counts: an "inf" adds 1 and a "nan" adds 1000. Two "inf" and one "nan"
  // give 1002, so a result below 1000 means that there is no "nan".
  int count = 0;
  for (const char* word : {"inf", "nan"})
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      // Letters on either side rule out words such as "information". The cast is needed because
      // isalpha is undefined for negative char values.
      const bool starts = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
      // The test for the end of the text comes first, so text[at + 3] is read only where it
      // exists.
      const bool ends = at + 3 == text.size() || !std::isalpha(static_cast<unsigned char>(text[at + 3]));
      if (starts && ends) count += word[0] == 'n' ? 1000 : 1;
    }
  return count;
}

class EngineSettings : public ::testing::TestWithParam<UnusableSetting> {};

}  // namespace

TEST_P(EngineSettings, AnUnusableValueGivesWayToItsDefaultInBothBuilds) {
  const UnusableSetting& c = GetParam();
  // The text stops before the default itself, so the check does not depend on its value.
  const std::string warning =
      std::string("> from function \"settings::read_settings() (") + c.line + ", default ";
  // The first pass, then every analysis of the final build.
  const std::string every_analysis =
      "TaskNumber=28671\nComputeStandardDiversityIndices=1\nComputePairwiseFST=1\nComputeDvalues=1\n"
      "EpsilonValue=1e-7\nNumSimulFuTest=50\nNumIterationsNeutralityTests=50\nMarkovChainStepsLD=1000\n"
      "InitialConditionsEM=5\n";
  struct Run {
    std::string hand_over[3], log, results;
  };
  // Both builds run in one directory, the first pass before the final one. Files and log are read
  // in between, because the final build uses the same log name.
  auto run = [&](const std::string& line) {
    testsupport::TempDir dir;
    Run r;
    write_file("proj_AMO.zrp", dna_project());
    write_file("zor_runfirstAMO.zrs", amova_settings(line));
    EXPECT_EQ(e2e::run_program("zorcorefirstAMO"), 0);
    for (int k = 0; k < 3; ++k) r.hand_over[k] = read_file(kHandOver[k]);
    r.log = read_file("Zorvan.log");
    // The line under test goes in front of the other keys, so EpsilonValue=0 is met before the
    // usable 1e-7.
    write_file("zor_runfinalAMO.zrs", amova_settings(line + every_analysis));
    EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
    r.log += read_file("Zorvan.log");
    r.results = read_file("proj_AMO.zrf");
    return r;
  };
  // The run without an extra line is the yardstick: the other one must give the same hand-over
  // files, which shows that the default was really used and not just announced.
  const Run clean = run("");
  const Run given = run(std::string(c.line) + "\n");
  int warnings = 0;
  for (std::size_t at = given.log.find(warning); at != std::string::npos; at = given.log.find(warning, at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2) << given.log;  // once in each build
  for (int k = 0; k < 3; ++k) EXPECT_EQ(given.hand_over[k], clean.hand_over[k]) << kHandOver[k];
  EXPECT_NE(given.results.find("AMOVA design and results"), std::string::npos);
  // Compared with the clean run and not with 0, as "inf" can be a proper entry in the matrix of M
  // values.
  EXPECT_EQ(non_finite_words(given.results), non_finite_words(clean.results)) << given.results;
  // A smaller number than 1000 means no "nan" even in the clean run.
  EXPECT_LT(non_finite_words(clean.results), 1000) << clean.results;
}

// A float ends near 3.4e38, so 3e38 fits but the sum of two such weights does not. -1e39 fits a
// double but not a float, 1e309 is beyond a double as well, and 99999999999 is above the largest
// int, 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Values, EngineSettings,
    ::testing::Values(UnusableSetting{"weight_whose_sums_overflow", "TranversionWeight=3e38"},
                      UnusableSetting{"infinite_weight", "TransitionWeight=1e309"},
                      UnusableSetting{"weight_beyond_a_float", "DeletionWeight=-1e39"},
                      UnusableSetting{"infinite_missing_level", "AllowedLevelOfMissingData=-1e309"},
                      UnusableSetting{"infinite_significance_level", "SignificanceLevelLD=1e309"},
                      UnusableSetting{"infinite_gamma", "GammaAValue=1e309"},
                      UnusableSetting{"infinite_mismatch_gamma", "MismatchGammaAValue=-1e309"},
                      UnusableSetting{"epsilon_zero", "EpsilonValue=0"},
                      UnusableSetting{"count_beyond_int", "NumPermutationsAMOVA=99999999999"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Two groups of microsatellite samples whose haplotype h1 has a second allele of the given size.
std::string microsat_project(const std::string& size) {
  // The size is pasted in as text and so may exceed any integer type. h1 is defined in sample "a"
  // and used again in "b" by name alone, so both carry the huge allele.
  return "[Profile]\n  Title=\"ms\"\n  NbSamples=4\n  DataType=MICROSAT\n  GenotypicData=0\n"
         "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n[[Samples]]\n"
         "  SampleName=\"a\"\n  SampleSize=3\n  SampleData={\n    h1 2 120 " + size + "\n    h2 1 122 90\n  }\n"
         "  SampleName=\"b\"\n  SampleSize=3\n  SampleData={\n    h1 1\n    h3 2 124 92\n  }\n"
         "  SampleName=\"c\"\n  SampleSize=2\n  SampleData={\n    h2 1\n    h3 1\n  }\n"
         "  SampleName=\"d\"\n  SampleSize=2\n  SampleData={\n    h3 2\n  }\n"
         "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=2\n  Group={ \"a\" \"b\" }\n  Group={ \"c\" \"d\" }\n";
}

struct HugeSizes {
  const char* name;
  const char* size;
  // The two sizes fail at different stages, so the report shows which check caught the overflow.
  const char* first_report;  // the function that refuses in the first pass
};
void PrintTo(const HugeSizes& c, std::ostream* os) { *os << c.name; }

class EngineHugeDistances : public ::testing::TestWithParam<HugeSizes> {};

}  // namespace

TEST_P(EngineHugeDistances, FailTheRunWithoutANonFiniteNumber) {
  const HugeSizes& c = GetParam();
  const std::string settings = amova_settings("DistanceMethodAMOVA=9\nTestSignificanceAMOVA=1\nNumPermutationsAMOVA=10\n");
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", microsat_project(c.size));
  write_file("zor_runfirstAMO.zrs", settings);
  EXPECT_EQ(e2e::run_program("zorcorefirstAMO"), 1);
  std::string log = read_file("Zorvan.log");
  EXPECT_NE(log.find(std::string("<ERROR # 1> from function \"") + c.first_report + "\" : numerical error"),
            std::string::npos)
      << log;
  // A first pass that meets a numerical error must leave none of the files behind.
  for (const char* name : kHandOver) EXPECT_FALSE(fs::exists(name)) << name;
  std::string written = read_file("proj_AMO.zrf");
  // These files may or may not be there after a failed run. Whatever was written is gathered and
  // searched for "inf" and "nan" at the end.
  for (const char* name : {"DM_Out.mat", "AMO_HIST.XL", "results.txt"})
    if (fs::exists(name)) written += read_file(name);

  write_file("zor_runfinalAMO.zrs", settings);
  // The final build runs in the same directory, without hand-over files, and has to find the
  // numerical error by itself.
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  log = read_file("Zorvan.log");
  EXPECT_NE(log.find(" : numerical error"), std::string::npos) << log;
  const std::string results = read_file("proj_AMO.zrf");
  written += results;
  // Here 0 is required, unlike in the settings test, as no pairwise F_ST is asked for.
  EXPECT_EQ(non_finite_words(written), 0) << written;
  // Values too long for their fields in fixed notation would run into each other in the table.
  std::istringstream lines(results);
  for (std::string line; std::getline(lines, line);) {
    // Only the rows of the variance table are measured; rfind with position 0 asks whether the
    // line begins with " Total".
    if (line.find(" Va ") == std::string::npos && line.find(" Vb ") == std::string::npos &&
        line.find(" Vc ") == std::string::npos && line.rfind(" Total", 0) != 0)
      continue;
    std::size_t digits = 0, longest = 0;
    for (const char ch : line) {
      // Any other character ends the run of digits, so a decimal point or an exponent splits a
      // number. 1500000000000000000000.0 has a run of 22, while 1.50000e+19 has none longer than
      // 5.
      digits = std::isdigit(static_cast<unsigned char>(ch)) ? digits + 1 : 0;
      longest = std::max(longest, digits);
    }
    EXPECT_LT(longest, 16u) << line;
  }
}

// The first size squared is about 1e46, beyond a float's 3.4e38, so the distance itself fails. The
// second squared is about 2.25e38, which fits, but two of them add up to 4.5e38, so the failure
// comes later, in the sums.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EngineHugeDistances,
    ::testing::Values(HugeSizes{"squares_beyond_a_float", "100000000000000000000000", "Project::calc_dist_matrix()"},
                      HugeSizes{"sums_beyond_a_float", "15000000000000000000",
                                "Amova::compute_SSDP() (SSDWP.txt, SSDP_matrix.txt)"}),
    [](const auto& info) { return std::string(info.param.name); });
