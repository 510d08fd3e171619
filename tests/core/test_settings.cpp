/*
 * Checks how a settings object gets its defaults, reads and writes its file, names the null
 * distribution files and prints the linkage disequilibrium table. In a section that has keys, a
 * usable value is converted to the type of its field, a missing key reads as zero and an unusable
 * value gives way to the default with a warning; EpsilonValue is the exception that never stays
 * zero. Without the section or without keys the defaults come back instead. read_settings and
 * print_settings rewrite the file name passed to them, so the tests set it again before reusing
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// Each test gets its own directory and a new settings object, but s keeps its values between
// several reads within one test.
class SettingsFile : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  settings s;
  void read(const std::string& content, const std::string& name = "run.zrs") {
    write_file(name, content);
    // read_settings changes the name it is given, so it gets a copy.
    std::string file = name;
    s.read_settings(file);
  }
};

// The values that a read without any usable key must restore, shared with the constructor test.
// Fields that are not read from the file, such as DiffTestSteps, are checked only there.
void expect_keyed_defaults(const settings& s) {
  EXPECT_EQ(s.TaskNumber, 0);
  EXPECT_EQ(s.NumPermutationsAMOVA, 1000);
  EXPECT_EQ(s.ComputeDistanceMatrixAMOVA, 1);
  EXPECT_EQ(s.MarkovChainStepsHW, 100000);
  EXPECT_EQ(s.MarkovChainDememorisationStepsLD, 1000);
  EXPECT_EQ(s.SignificanceLevelHW, 2);
  EXPECT_FLOAT_EQ(s.SignificanceLevelLD, 0.05f);
  EXPECT_FLOAT_EQ(s.EpsilonValue, 1e-7f);
  EXPECT_FLOAT_EQ(s.FrequencyThreshold, 1e-5f);
  EXPECT_EQ(s.InitialConditionsEM, 50);
  EXPECT_EQ(s.MaximumNumOfIterationsEM, 5000);
  EXPECT_EQ(s.NumInitCondBootstrapEM, 10);
  EXPECT_EQ(s.InitialCondEMLD, 10);
  EXPECT_EQ(s.NumPermutationsFST, 100);
  EXPECT_EQ(s.NumIterationsNeutralityTests, 1000);
  EXPECT_EQ(s.NumSimulFuTest, 1000);
  EXPECT_FLOAT_EQ(s.DeletionWeight, 1.0f);
  EXPECT_FLOAT_EQ(s.TransitionWeight, 1.0f);
  EXPECT_FLOAT_EQ(s.TranversionWeight, 1.0f);
  EXPECT_FLOAT_EQ(s.AllowedLevelOfMissingData, 0.05f);
  EXPECT_FLOAT_EQ(s.PrecisionOnPValueHW, 0.01f);
  EXPECT_EQ(s.NoOriginalHaplotypicInformation, 1);
}

TEST(Settings, ConstructorGivesTheBuiltInDefaults) {
  settings s;
  expect_keyed_defaults(s);
  EXPECT_EQ(s.ResultStream, nullptr);
  EXPECT_EQ(s.ProjectSamples, nullptr);
  EXPECT_EQ(s.ProjectHaploDB, nullptr);
  EXPECT_EQ(s.TestAllPairsLD, 1);
  EXPECT_EQ(s.PrintHeaders, 1);
  EXPECT_EQ(s.AppendResults, 1);
  EXPECT_EQ(s.DiffTestSteps, 10000);
  EXPECT_EQ(s.DiffTestDememorisationSteps, 1000);
  EXPECT_FLOAT_EQ(s.SignificanceLevelFST, 0.05f);
  EXPECT_EQ(s.LinkedLociFile, "ld_dis.xl");
  EXPECT_EQ(s.ProjectFileName, "");
  EXPECT_EQ(s.CurrentTask, "");
}

TEST(Settings, ResetKeepsTheTwoDataBasePointers) {
  settings s;
  // These are just two distinct addresses to compare, not real objects. reset_initial_values()
  // must not follow them, only keep or clear them.
  auto* hdb = reinterpret_cast<Haplo_DB*>(&s);
  auto* adb = reinterpret_cast<TAlleleDB*>(&s.TaskNumber);
  s.ProjectHaploDB = hdb;
  s.ProjectAlleleDB = adb;
  s.RunAlleleDB = adb;
  s.TaskNumber = 7;
  s.ProjectFileName = "p.zrp";
  s.reset_initial_values();
  EXPECT_EQ(s.ProjectHaploDB, hdb);
  EXPECT_EQ(s.ProjectAlleleDB, adb);
  // It held the same address as ProjectAlleleDB, yet only that one survives the reset.
  EXPECT_EQ(s.RunAlleleDB, nullptr);
  EXPECT_EQ(s.TaskNumber, 0);
  EXPECT_EQ(s.ProjectFileName, "");
}

TEST_F(SettingsFile, NothingToReadRestoresKeyedDefaultsAndKeepsFileNames) {
  const char* const contents[] = {
      nullptr,                                              // no file
      "[Other]\nTaskNumber=512\n",                          // no such section
      "[Setting for Calculations]\n[Other]\nTaskNumber=5\n",  // empty section
      "[Setting for Calculations]\n; TaskNumber=512\n\n",   // comments only
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content ? content : "(no file)");
    // Values other than the defaults, so a read that left the object untouched would fail the
    // checks below.
    s.TaskNumber = 99;
    s.NumPermutationsAMOVA = 3;
    s.ProjectFileName = "proj_AMO.zrp";
    s.ResultFileName = "proj_AMO.zrf";
    s.BackupFileName = "proj_AMO.bac";
    s.CurrentTask = "Opening Project...";
    std::string file = "run.zrs";
    if (content) write_file("run.zrs", content);
    s.read_settings(file);
    // The name comes back with the directory in front even when there is no such file.
    EXPECT_EQ(file, "./run.zrs");
    expect_keyed_defaults(s);
    EXPECT_EQ(s.ProjectFileName, "proj_AMO.zrp");
    EXPECT_EQ(s.ResultFileName, "proj_AMO.zrf");
    EXPECT_EQ(s.BackupFileName, "proj_AMO.bac");
    std::remove("run.zrs");
  }
}

TEST_F(SettingsFile, AMissingKeyReadsAsZero) {
  // One key is enough to stop the defaults from being restored: NumPermutationsAMOVA then reads as
  // 0 and not as 1000.
  read("[Setting for Calculations]\nTaskNumber=512\n");
  EXPECT_EQ(s.TaskNumber, 0x200);
  EXPECT_EQ(s.NumPermutationsAMOVA, 0);
  EXPECT_EQ(s.ComputeDistanceMatrixAMOVA, 0);
  EXPECT_EQ(s.MarkovChainStepsHW, 0);
  EXPECT_EQ(s.SignificanceLevelHW, 0);
  EXPECT_EQ(s.EpsilonValue, 1e-7f);  // 0 would never stop the EM
  EXPECT_EQ(s.FrequencyThreshold, 0.0f);
  EXPECT_EQ(s.DeletionWeight, 0.0f);
  EXPECT_EQ(s.TransitionWeight, 0.0f);
  EXPECT_EQ(s.TranversionWeight, 0.0f);
  // Derived as the opposite of UseOriginalHaplotypicInformation, whose missing key reads as 0.
  EXPECT_EQ(s.NoOriginalHaplotypicInformation, 1);
  // Fields without a key keep their values.
  EXPECT_EQ(s.TestAllPairsLD, 1);
  EXPECT_EQ(s.DiffTestSteps, 10000);
  EXPECT_EQ(s.LinkedLociFile, "ld_dis.xl");
}

TEST_F(SettingsFile, ValuesConvertByTheTypeOfTheirField) {
  // The text starts with a UTF-8 byte order mark, ends its lines with CR LF, writes section and
  // key in another case and puts blanks around an equals sign. TaskNumber can be right only if all
  // of this is tolerated.
  read("\xEF\xBB\xBF; run settings\r\n"
       "[setting FOR calculations]\r\n"
       "  tasknumber = 16896 \r\n"
       "SignificanceLevelHW=0.05\r\n"
       "NumPermutationsAMOVA=1000abc\r\n"
       "NumPermutationsFST=\r\n"
       "SignificanceLevelLD=\"0.01\"\r\n"
       "EpsilonValue=1e-6\r\n"
       "GammaAValue=.5x\r\n"
       "DistanceMethodAMOVA=-3\r\n"
       "MarkovChainStepsHW=+250\r\n"
       "NumSimulFuTest=12.9\r\n"
       "TransitionWeight=inf\r\n"
       "TranversionWeight=0x10\r\n"
       "UseOriginalHaplotypicInformation=1\r\n"
       "NumPermutationsAMOVA=5\r\n"
       "DiffTestSteps=5\r\n"
       "LinkedLociFile=other.xl\r\n");
  EXPECT_EQ(s.TaskNumber, 0x4200);
  // The field is an integer, so 0.05 is cut to 0, just as 12.9 gives 12 below.
  EXPECT_EQ(s.SignificanceLevelHW, 0);
  // Reading stops at the first character that is not part of the number, so 1000abc gives 1000.
  EXPECT_EQ(s.NumPermutationsAMOVA, 1000);  // first key wins
  EXPECT_EQ(s.NumPermutationsFST, 0);
  EXPECT_FLOAT_EQ(s.SignificanceLevelLD, 0.01f);
  EXPECT_FLOAT_EQ(s.EpsilonValue, 1e-6f);
  EXPECT_FLOAT_EQ(s.GammaAValue, 0.5f);
  EXPECT_EQ(s.DistanceMethodAMOVA, -3);
  EXPECT_EQ(s.MarkovChainStepsHW, 250);
  EXPECT_EQ(s.NumSimulFuTest, 12);
  // Only plain decimal numbers are understood: inf has no digits to read and 0x10 stops at the x,
  // so both give 0 without falling back to the default of 1.
  EXPECT_EQ(s.TransitionWeight, 0.0f);
  EXPECT_EQ(s.TranversionWeight, 0.0f);
  EXPECT_EQ(s.UseOriginalHaplotypicInformation, 1);
  EXPECT_EQ(s.NoOriginalHaplotypicInformation, 0);
  // DiffTestSteps and LinkedLociFile are not keys of the file, so their lines are ignored.
  EXPECT_EQ(s.DiffTestSteps, 10000);
  EXPECT_EQ(s.LinkedLociFile, "ld_dis.xl");
}

// One line of a settings file and what reading must make of it. An empty report means no warning,
// but the field may still end up with its default, as for an empty EpsilonValue.
struct UnusableValue {
  const char* name;
  const char* line;
  const char* report;  // the warning's function text and message, "" when the value stands
  std::function<bool(const settings&)> holds;
};
// GoogleTest finds this overload and prints the settings line for a failing case, not the raw
// bytes of the struct.
void PrintTo(const UnusableValue& c, std::ostream* os) { *os << c.line; }

// E is reset before each case, so the counter starts again and the expected warning is number 1.
class SettingsValues : public ::testing::TestWithParam<UnusableValue> {
protected:
  testsupport::TempDir dir;
  settings s;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
};

TEST_P(SettingsValues, AnUnusableValueGivesWayToTheDefaultWithAWarning) {
  const UnusableValue& c = GetParam();
  // The first key wins: the case's line comes before a usable EpsilonValue.
  write_file("run.zrs", std::string("[Setting for Calculations]\n") + c.line +
                            "\nTaskNumber=512\nEpsilonValue=1e-6\nNumPermutationsAMOVA=77\n");
  std::string file = "run.zrs";
  s.read_settings(file);
  EXPECT_TRUE(c.holds(s));
  // This line stands after the unusable one, so a bad value must not stop the rest from being
  // read.
  EXPECT_EQ(s.NumPermutationsAMOVA, 77);
  const std::string log = read_file("Zorvan.log");
  if (*c.report) {
    // The report is matched as a prefix of what follows the function name, so a case may leave out
    // the end of the line.
    EXPECT_NE(log.find(std::string("<WARNING # 1> from function \"settings::read_settings() (") + c.report),
              std::string::npos)
        << log;
  } else {
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
  }
}

using S = const settings&;
// The cases lie on both sides of the limits. A weight of 100 stands and 100.5 does not; 3e38 fits
// a float and is refused all the same. The count 2147483647 is the largest 32-bit int, and one
// more falls back to 100. For epsilon 1e-30 stands, while 0, -0, nan and 1 bring back 1e-7 with a
// warning; an empty value does so silently.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValues,
    ::testing::Values(
        UnusableValue{"weight_overflowing_a_float", "TranversionWeight=1e39",
                      "TranversionWeight=1e39, default 1 used)\" : invalid value assigned to keyword",
                      [](S s) { return s.TranversionWeight == 1.0f; }},
        UnusableValue{"weight_overflowing_a_double", "TransitionWeight=1e309",
                      "TransitionWeight=1e309, default 1 used)\" : invalid value assigned to keyword",
                      [](S s) { return s.TransitionWeight == 1.0f; }},
        UnusableValue{"weight_whose_sums_overflow", "TranversionWeight=3e38", "TranversionWeight=3e38, default 1",
                      [](S s) { return s.TranversionWeight == 1.0f; }},
        UnusableValue{"negative_weight", "DeletionWeight=-2", "DeletionWeight=-2, default 1",
                      [](S s) { return s.DeletionWeight == 1.0f; }},
        UnusableValue{"largest_weight", "DeletionWeight=100", "", [](S s) { return s.DeletionWeight == 100.0f; }},
        UnusableValue{"weight_above_the_bound", "TransitionWeight=100.5", "TransitionWeight=100.5, default 1",
                      [](S s) { return s.TransitionWeight == 1.0f; }},
        UnusableValue{"weight_read_as_zero", "TransitionWeight=inf", "",
                      [](S s) { return s.TransitionWeight == 0.0f; }},
        UnusableValue{"missing_level_below_any_float", "AllowedLevelOfMissingData=-1e309",
                      "AllowedLevelOfMissingData=-1e309, default 0.05 used)",
                      [](S s) { return s.AllowedLevelOfMissingData == 0.05f; }},
        UnusableValue{"significance_level", "SignificanceLevelLD=1e309", "SignificanceLevelLD=1e309, default 0.05",
                      [](S s) { return s.SignificanceLevelLD == 0.05f; }},
        UnusableValue{"gamma", "GammaAValue=-1e309", "GammaAValue=-1e309, default 0 used)",
                      [](S s) { return s.GammaAValue == 0.0f; }},
        UnusableValue{"mismatch_gamma", "MismatchGammaAValue=1e400", "MismatchGammaAValue=1e400, default 0",
                      [](S s) { return s.MismatchGammaAValue == 0.0f; }},
        UnusableValue{"frequency_threshold", "FrequencyThreshold=1e309",
                      "FrequencyThreshold=1e309, default 1e-05 used)\" : invalid frequency threshold value",
                      [](S s) { return s.FrequencyThreshold == 1e-5f; }},
        UnusableValue{"epsilon_zero", "EpsilonValue=0",
                      "EpsilonValue=0, default 1e-07 used)\" : invalid epsilon value, restoring default (1e-7)",
                      [](S s) { return s.EpsilonValue == 1e-7f; }},
        UnusableValue{"epsilon_empty", "EpsilonValue=", "", [](S s) { return s.EpsilonValue == 1e-7f; }},
        UnusableValue{"epsilon_minus_zero", "EpsilonValue=-0", "EpsilonValue=-0, default 1e-07",
                      [](S s) { return s.EpsilonValue == 1e-7f; }},
        UnusableValue{"epsilon_nan", "EpsilonValue=nan", "EpsilonValue=nan, default 1e-07",
                      [](S s) { return s.EpsilonValue == 1e-7f; }},
        UnusableValue{"epsilon_infinite", "EpsilonValue=1e309", "EpsilonValue=1e309, default 1e-07",
                      [](S s) { return s.EpsilonValue == 1e-7f; }},
        UnusableValue{"epsilon_one", "EpsilonValue=1", "EpsilonValue=1, default 1e-07",
                      [](S s) { return s.EpsilonValue == 1e-7f; }},
        UnusableValue{"epsilon_small", "EpsilonValue=1e-30", "", [](S s) { return s.EpsilonValue == 1e-30f; }},
        UnusableValue{"count_beyond_int", "NumPermutationsFST=2147483648",
                      "NumPermutationsFST=2147483648, default 100 used)\" : invalid value assigned to keyword",
                      [](S s) { return s.NumPermutationsFST == 100; }},
        UnusableValue{"count_below_int", "MarkovChainStepsHW=-99999999999999999999999",
                      "MarkovChainStepsHW=-99999999999999999999999, default 100000 used)",
                      [](S s) { return s.MarkovChainStepsHW == 100000; }},
        UnusableValue{"largest_count", "NumSimulFuTest=2147483647", "",
                      [](S s) { return s.NumSimulFuTest == 2147483647; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, FileNameMatchesWithoutRegardToCase) {
  read("[Setting for Calculations]\nTaskNumber=4\n", "Zor_RunFinalAMO.ZRS");
  std::string file = "zor_runfinalAMO.zrs";
  // The first read has already set this to 4. Clearing it makes the check prove that the second
  // read found the file under the differently cased name.
  s.TaskNumber = 0;
  s.read_settings(file);
  EXPECT_EQ(s.TaskNumber, 4);
}

TEST_F(SettingsFile, PrintedSettingsReadBack) {
  settings out;
  out.TaskNumber = 0x4201;
  out.NumPermutationsAMOVA = 16000;
  out.DistanceMethodAMOVA = 9;
  out.EpsilonValue = 2.5e-8f;
  out.FrequencyThreshold = 3e-4f;
  out.GammaAValueAMOVA = 0.75f;
  out.UseOriginalHaplotypicInformation = 1;
  out.SignificanceLevelHW = 3;
  out.Divergencetime = 8;
  std::string file = "saved.zrs";
  out.print_settings(file);
  EXPECT_EQ(file, "./saved.zrs");
  const std::string text = read_file("saved.zrs");
  // Searching backwards from position 0 can match only at the start of the text. TaskNumber is
  // written in decimal: 0x4201 = 16384 + 512 + 1 = 16897.
  EXPECT_EQ(text.rfind("[Setting for Calculations]\nTaskNumber=16897\nDeletionWeight=1.000000\n", 0), 0u);
  EXPECT_NE(text.find("\nEpsilonValue=2.500000e-08\nFrequencyThreshold=3.000000e-04\n"), std::string::npos);
  EXPECT_EQ(text.find("Divergencetime"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 55);

  // print_settings has turned the name into ./saved.zrs, so start again from the plain one.
  file = "saved.zrs";
  s.read_settings(file);
  EXPECT_EQ(s.TaskNumber, 0x4201);
  EXPECT_EQ(s.NumPermutationsAMOVA, 16000);
  EXPECT_EQ(s.DistanceMethodAMOVA, 9);
  EXPECT_FLOAT_EQ(s.EpsilonValue, 2.5e-8f);
  EXPECT_FLOAT_EQ(s.FrequencyThreshold, 3e-4f);
  EXPECT_FLOAT_EQ(s.GammaAValueAMOVA, 0.75f);
  EXPECT_EQ(s.NoOriginalHaplotypicInformation, 0);
  EXPECT_EQ(s.SignificanceLevelHW, 3);
  EXPECT_EQ(s.MarkovChainStepsLD, 100000);
  // This field is not written to the file, so the 8 in out is lost and s keeps its own 0.
  EXPECT_EQ(s.Divergencetime, 0);

  // Writing again replaces the values in place.
  out.TaskNumber = 2;
  file = "saved.zrs";
  out.print_settings(file);
  const std::string again = read_file("saved.zrs");
  // The line count is unchanged, so no key was added a second time.
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 55);
  EXPECT_NE(again.find("\nTaskNumber=2\n"), std::string::npos);
}

TEST(Settings, NullDistributionNamesFromTheProjectName) {
  // The name is cut at the first dot, not the last: a.b.c gives a.va. An empty project name leaves
  // only the extensions.
  const std::pair<const char*, const char*> cases[] = {
      {"proj_AMO.zrp", "proj_AMO"}, {"noext", "noext"}, {"a.b.c", "a"}, {"", ""}};
  settings s;
  for (const auto& [project, base] : cases) {
    s.ProjectFileName = project;
    s.build_sigm_histo_f_name();
    const std::string b = base;
    EXPECT_EQ(s.NullDistributionFiles[0], b + ".va");
    EXPECT_EQ(s.NullDistributionFiles[1], b + ".vb");
    EXPECT_EQ(s.NullDistributionFiles[2], b + ".vc");
    EXPECT_EQ(s.NullDistributionFiles[3], b + ".vd");
  }
}

// Three loci labelled 1, 3 and 4; the gap shows whether the table prints labels or indices. Only
// the lower triangle of p is filled, and full tables show it mirrored around a diagonal of stars.
// 0.04999 lies just below the level of 0.05.
class DiseqTable : public ::testing::Test {
protected:
  settings s;
  std::ostringstream out;
  TriMat p{3};
  int numbers[3] = {1, 3, 4};
  void SetUp() override {
    s.ResultStream = &out;
    s.SignificanceLevelLD = 0.05f;
    p(1, 0) = 0.01f;
    p(2, 0) = 0.5f;
    p(2, 1) = 0.04999f;
  }
};

TEST_F(DiseqTable, PValuesWithFlagOne) {
  s.PrintFlagHistogramLD = 1;
  EXPECT_EQ(s.print_diseq_table(nullptr, p, 3, numbers), 1);
  // Columns are 8 characters wide here, so the rule has 3 * 8 = 24 dashes.
  EXPECT_EQ(out.str(),
            "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
            "          ------------------------\n"
            "Locus  # |      1|      3|      4|\n"
            "          ------------------------\n"
            "       1 |      *    0.01     0.5 \n"
            "       3 |   0.01       * 0.04999 \n"
            "       4 |    0.5 0.04999       * \n");
  // The precision of four digits stays set on the caller's stream after the table is printed.
  EXPECT_EQ(out.precision(), 4);
}

TEST_F(DiseqTable, SignsWithFlagTwo) {
  s.PrintFlagHistogramLD = 2;
  s.print_diseq_table(nullptr, p, 3, numbers);
  // A value below the level gives a plus: 0.01 and 0.04999 do, 0.5 gives a minus. Columns shrink
  // to 4 characters, so the rule has 12 dashes.
  EXPECT_EQ(out.str(),
            "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
            "          ------------\n"
            "Locus  # |  1|  3|  4|\n"
            "          ------------\n"
            "       1 |  *   +   - \n"
            "       3 |  +   *   + \n"
            "       4 |  -   +   * \n");
}

TEST_F(DiseqTable, OtherFlagsKeepOnlyTheFrame) {
  for (int flag : {0, 3}) {
    // This clears only the text. Format flags and precision from the first pass stay on the stream
    // for the second.
    out.str("");
    out.setf(std::ios::fixed);  // the heading's value is in general notation all the same
    s.PrintFlagHistogramLD = flag;
    s.print_diseq_table(nullptr, p, 3, numbers);
    // A row holds just its star, with no blanks for the cells before it, so the stars do not form
    // a diagonal. Columns are 3 characters wide, giving 9 dashes.
    EXPECT_EQ(out.str(),
              "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
              "          ---------\n"
              "Locus  # | 1| 3| 4|\n"
              "          ---------\n"
              "       1 | * \n"
              "       3 | * \n"
              "       4 | * \n");
  }
}

TEST(CurrentDirectory, IsTheWorkingDirectoryWithASlash) {
  testsupport::TempDir dir;
  // The slash at the end lets a file name be appended directly, as in the ./run.zrs form of the
  // names above.
  EXPECT_EQ(current_directory(), std::filesystem::current_path().string() + "/");
}

}  // namespace
