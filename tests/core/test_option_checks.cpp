/*
 * Opens small project texts through Project and checks whether make_run_possible and
 * IsAmovaStructure let a run go ahead, and what they change or report on the way. A table row
 * supplies the project text, the task bits and further settings; the test writes the text to
 * p.zrp, opens it, applies the settings, runs the check and then compares the result, the
 * remaining bits and the log. The globals E and _ZOS_ are redirected to a log in each test, so
 * _ZOS_ has to be restored and E reset afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/run/project.h"
#include "tests/support/test_support.h"

namespace {

// The n-th report, the count-th of its type, of message msg.
std::string line(int n, const char* type, int count, int msg, const std::string& fn) {
  std::ostringstream os;
  os.width(4);
  os << n << " <" << type << " # " << count << "> from function \"" << fn << "\" : " << Errors::message(msg)
     << "\n";
  return os.str();
}

// The text ends at the [Data] header, so callers append their data sections; extra goes before it
// and so still belongs to the profile.
std::string profile(const std::string& type, int genotypic, int phase, int nb_samples = 2,
                    const std::string& extra = "") {
  return "[Profile]\n  Title=\"t\"\n  NbSamples=" + std::to_string(nb_samples) + "\n  DataType=" + type +
         "\n  GenotypicData=" + std::to_string(genotypic) + "\n  GameticPhase=" + std::to_string(phase) +
         "\n  LocusSeparator=WHITESPACE\n" + extra + "\n[Data]\n";
}

const std::string kHaplotypicDna =
    profile("DNA", 0, 1) +
    "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGT\n    h2 ACGA\n  }\n"
    "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=3\n  SampleData={\n    h1 2\n    h2 1\n  }\n"
    "  SampleName=\"b\"\n  SampleSize=2\n  SampleData={\n    h2 2\n  }\n"
    "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=2\n  Group={ a }\n  Group={ b }\n";

const std::string kMicrosat =
    profile("MICROSAT", 0, 1, 1) +
    "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 10 12\n    h2 10 14\n  }\n"
    "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=3\n  SampleData={\n    h1 2\n    h2 1\n  }\n";

// Counts are given without haplotype definitions or a matrix, which drives the AMOVA case into
// conventional FST.
const std::string kFrequency =
    profile("FREQUENCY", 0, 1, 1) +
    "[[Samples]]\n  SampleName=\"f\"\n  SampleSize=3\n  SampleData={\n    a 2\n    b 1\n  }\n";

// An individual takes two lines: the first starts with its name and count, the second holds the
// other allele of both loci. Read along the lines, i1 is AB and AC.
std::string genotypes(int phase, const std::string& extra = "") {
  return profile("STANDARD", 1, phase, 2, extra) +
         "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=2\n  SampleData={\n    i1 1 A B\n         A C\n"
         "    i2 1 B B\n         A C\n  }\n"
         "  SampleName=\"b\"\n  SampleSize=1\n  SampleData={\n    i3 1 A D\n         B C\n  }\n";
}

const std::string kNoSamples =
    profile("DNA", 0, 1, 0) + "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGT\n  }\n";

// One row of the table. adjust runs after the project is open and before the check, so its values
// are the ones the check meets; verify runs while the project still exists. task_after is compared
// when result is 1 and ignored when it is 0.
struct CheckCase {
  const char* name;
  std::string project;
  int task;
  std::function<void(settings&)> adjust;  // further settings before the check
  int result;
  int task_after;
  std::vector<std::string> in_log;   // texts the log must hold
  std::vector<std::string> not_in_log;
  std::function<void(Project&)> verify;  // further checks on the project
};

// These texts are searched for in the log letter by letter, so their spelling, blanks and line
// breaks are part of the test.
const std::string kHwHaplotypic =
    "     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
    "        this task willbe skipped.\n";
const std::string kHwRecessive =
    "     !!!Hardy-Weinberg disequilibrium test is not possible with recessive data,\n"
    "        this task willbe skipped.\n";
const std::string kMatrixNotGiven =
    "      !!!The matrix is not given, and it was not specified that\n"
    "         one should be computed, so Zorvan will do this automatiquely.\n";
const std::string kConventional =
    "     !!!Having no information about the haplotypes and no distance\n"
    "        matrix, it is only possible to make the genetic structure\n "
    "        analysis using conventional FST, so Zorvan will choose this\n"
    "        option automatically. \n";
const std::string kLD499 =
    "      A value of 499 dememorisation steps is not sufficient,\n"
    "      we shall use 1000 steps for the Linkage disequilibrium test.\n";
const std::string kHW100 =
    "      A value of 100 dememorisation steps is not sufficient,\n"
    "      we shall use 1000 steps for the Hardy-Weinberg disequilibrium test.\n";

void none(settings&) {}
void no_computed_matrix(settings& s) {
  s.ComputeDistanceMatrixAMOVA = 0;
  s.ComputeConventionalFST = 0;
}
void no_verify(Project&) {}

class OptionChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(OptionChecks, ClearBitsOrFail) {
  const CheckCase& c = GetParam();
  testsupport::TempDir dir;
  testsupport::write_file("p.zrp", c.project);
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  std::ostream* saved = _ZOS_;
  // Messages written to _ZOS_ have to land in the same file as the reports of E, since in_log and
  // not_in_log are searched in one log text.
  _ZOS_ = &E.log_stream();
  std::ostringstream result;
  int r = -1;
  int task_after = -1;
  {
    Project p;
    settings& s = p.run_settings();
    s.ProjectFileName = "p.zrp";
    s.ResultStream = &result;
    ASSERT_EQ(p.open(), 1);
    s.TaskNumber = c.task;
    c.adjust(s);
    r = p.make_run_possible();
    task_after = s.TaskNumber;
    c.verify(p);
    s.ResultStream = nullptr;
  }
  // _ZOS_ still points at the stream that belongs to E; it goes back to the saved stream before E
  // is reset.
  _ZOS_ = saved;
  E.reset_for_tests();
  const std::string log = testsupport::read_file("Zorvan.log");
  EXPECT_EQ(r, c.result) << log;
  if (c.result) {
    EXPECT_EQ(task_after, c.task_after);
  }
  for (const auto& t : c.in_log) EXPECT_NE(log.find(t), std::string::npos) << t << "\n---\n" << log;
  for (const auto& t : c.not_in_log) EXPECT_EQ(log.find(t), std::string::npos) << t << "\n---\n" << log;
}

// Bits in TaskNumber that the data cannot serve are cleared and the others kept: haplotypic data
// turn 0x21 into 0x1 with the Hardy-Weinberg message, and microsatellites turn 0x1C0 into 0x40
// without one. Other conflicts refuse the run with 0, such as genotypes of known phase with 0x801
// or recessive data of known phase with 0x200. When data are haplotypic and recessive alleles are
// set too, the haplotypic message is the one written.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionChecks,
    ::testing::Values(
        CheckCase{"GenotypicWithDistanceMatrixTask", genotypes(1), 0x801, none, 0, 0,
                  {line(1, "ERROR", 1, 137, "make_run_possible()")}, {"  done!"},
                  [](Project& p) { EXPECT_EQ(p.haplo_list().size(), 0); }},
        CheckCase{"HaplotypicHardyWeinberg", kHaplotypicDna, 0x21, none, 1, 0x1, {kHwHaplotypic}, {kHwRecessive},
                  no_verify},
        CheckCase{"HaplotypicHardyWeinbergRecessive", kHaplotypicDna, 0x20,
                  [](settings& s) { s.RecessiveAllelesEM = 1; }, 1, 0, {kHwHaplotypic}, {kHwRecessive}, no_verify},
        CheckCase{"GenotypicHardyWeinbergRecessive", genotypes(0), 0x20,
                  [](settings& s) { s.RecessiveAllelesEM = 1; }, 1, 0, {kHwRecessive}, {kHwHaplotypic},
                  no_verify},
        CheckCase{"DememorisationRaised", kHaplotypicDna, 0x1,
                  [](settings& s) {
                    s.MarkovChainDememorisationStepsLD = 499;
                    s.MarkovChainDememorisationStepsHW = 100;
                  },
                  1, 0x1, {kLD499, kHW100}, {},
                  [](Project& p) {
                    // Both counts are raised although the task 0x1 does not hold the
                    // Hardy-Weinberg bit 0x20.
                    EXPECT_EQ(p.run_settings().MarkovChainDememorisationStepsLD, 1000);
                    EXPECT_EQ(p.run_settings().MarkovChainDememorisationStepsHW, 1000);
                  }},
        CheckCase{"DememorisationAt500Stays", kHaplotypicDna, 0x1,
                  [](settings& s) {
                    // A count of 500 is kept as it is; 499 goes up to 1000, not to 500.
                    s.MarkovChainDememorisationStepsLD = 500;
                    s.MarkovChainDememorisationStepsHW = 500;
                  },
                  1, 0x1, {}, {"dememorisation steps"},
                  [](Project& p) { EXPECT_EQ(p.run_settings().MarkovChainDememorisationStepsLD, 500); }},
        CheckCase{"MicrosatNeutralityBitsSilently", kMicrosat, 0x1C0, none, 1, 0x40, {}, {"!!!"}, no_verify},
        CheckCase{"FrequencyAmovaWithoutMatrix", kFrequency, 0x200, no_computed_matrix, 1, 0x200, {kMatrixNotGiven, kConventional},
                  {},
                  [](Project& p) {
                    // Two steps follow from the cleared settings: with no matrix given, computing
                    // one is switched on, and with no haplotypes to compute it from, conventional
                    // FST is switched on as well. The DNA case below stops after the first step.
                    EXPECT_EQ(p.run_settings().ComputeDistanceMatrixAMOVA, 1);
                    EXPECT_EQ(p.run_settings().ComputeConventionalFST, 1);
                    EXPECT_EQ(p.run_settings().NoOriginalHaplotypicInformation, 1);
                  }},
        CheckCase{"AmovaWithoutMatrixComputesOne", kHaplotypicDna, 0x200, no_computed_matrix, 1, 0x200, {kMatrixNotGiven},
                  {kConventional},
                  [](Project& p) {
                    EXPECT_EQ(p.run_settings().ComputeDistanceMatrixAMOVA, 1);
                    EXPECT_EQ(p.run_settings().ComputeConventionalFST, 0);
                  }},
        CheckCase{"ConventionalFstImpliesComputedMatrix", kHaplotypicDna, 0x400,
                  [](settings& s) { s.ComputeConventionalFST = 1; }, 1, 0x400, {}, {kMatrixNotGiven},
                  [](Project& p) { EXPECT_EQ(p.run_settings().ComputeDistanceMatrixAMOVA, 1); }},
        CheckCase{"NoSample", kNoSamples, 0x1, none, 0, 0, {line(1, "ERROR", 1, 123, "Project::make_run_possible()")},
                  {}, no_verify},
        CheckCase{"RecessiveKnownPhaseDifferentiation", genotypes(1, "  RecessiveData=1\n"), 0x2000, none, 0, 0,
                  {"<ERROR # 1> from function \"Project::make_run_possible()\" : " + Errors::message(138)}, {},
                  no_verify},
        CheckCase{"RecessiveKnownPhaseAmova", genotypes(1, "  RecessiveData=1\n"), 0x200, none, 0, 0,
                  {"<ERROR # 1> from function \"Project::make_run_possible()\" : " + Errors::message(138)}, {},
                  no_verify},
        CheckCase{"RecessiveUnknownPhaseAmovaPasses", genotypes(0, "  RecessiveData=1\n"), 0x200, none, 1, 0x200,
                  {}, {"<ERROR"}, no_verify},
        CheckCase{"KnownPhaseGenotypesConverted", genotypes(1), 0x4, none, 1, 0x4, {}, {"<ERROR"},
                  [](Project& p) {
                    // a: A A B B / B C A C -> AB AC BB AC ; b: AD BC -> 5 definitions
                    EXPECT_EQ(p.haplo_list().size(), 5);
                    EXPECT_EQ(p.samples()[0].haplo_list.size(), 3u);
                    EXPECT_EQ(p.samples()[0].converted, 1);
                    EXPECT_EQ(p.haplo_list()[0].alleles.size(), 2u);  // vectors built
                  }},
        CheckCase{"UnknownPhaseConvertedForDiversity", genotypes(0), 0x1, none, 1, 0x1, {}, {"<ERROR"},
                  [](Project& p) { EXPECT_EQ(p.haplo_list().size(), 5); }},
        CheckCase{"UnknownPhaseNotConvertedForMismatch", genotypes(0), 0x4, none, 1, 0x4, {}, {"<ERROR"},
                  [](Project& p) {
                    // The task decides for unknown phase: the same genotypes are converted for 0x1
                    // and stay as they are for 0x4, while known phase is converted for 0x4 too.
                    EXPECT_EQ(p.haplo_list().size(), 0);
                    EXPECT_EQ(p.samples()[0].converted, 0);
                  }},
        CheckCase{"UnknownPhaseRecessiveEMNotConverted", genotypes(0), 0x1,
                  [](settings& s) { s.RecessiveAllelesEM = 1; }, 1, 0x1, {}, {"<ERROR"},
                  [](Project& p) { EXPECT_EQ(p.haplo_list().size(), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised suite runs as Table/OptionChecks, so the plain name is free for this test.
TEST(OptionChecks, FailedSampleCheckFailsTheOptionCheck) {
  testsupport::TempDir dir;
  const std::string text =
      profile("DNA", 0, 1) +
      "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGT\n    h2 ACGTA\n  }\n"
      "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=1\n  SampleData={\n    h1 1\n  }\n"
      "  SampleName=\"b\"\n  SampleSize=1\n  SampleData={\n    h2 1\n  }\n";
  std::string none_sep = text;
  // The 10 is the length of WHITESPACE. With NONE in its place the sequences are read without
  // separators, and h2 has five letters against four in h1, which the sample check refuses.
  none_sep.replace(none_sep.find("WHITESPACE"), 10, "NONE");
  testsupport::write_file("p.zrp", none_sep);
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  std::ostream* saved = _ZOS_;
  _ZOS_ = &E.log_stream();
  int r = -1;
  {
    Project p;
    p.run_settings().ProjectFileName = "p.zrp";
    ASSERT_EQ(p.open(), 1);
    p.run_settings().TaskNumber = 0x1;
    r = p.make_run_possible();
  }
  _ZOS_ = saved;
  E.reset_for_tests();
  EXPECT_EQ(r, 0);
  const std::string log = testsupport::read_file("Zorvan.log");
  // Dropping the first four characters removes the running number, so the report is found wherever
  // it stands in the log, as long as it is the first ERROR.
  EXPECT_NE(log.find(line(1, "ERROR", 1, 71, "Samples::verify_data()").substr(4)), std::string::npos) << log;
}

TEST(AmovaStructureCheck, ReportsOfTheStructure) {
  const char* const fn = "Project::IsAmovaStructure()";
  struct Case {
    const char* structure;
    int result;
    std::string log;
  };
  // The populations a and b alone in two groups give the warning 125 and a refusal, while a single
  // group passes with one population or two. A population named in two groups is an error instead
  // of a warning.
  const Case cases[] = {
      // No [[Structure]]: all three reports.
      {"", 0,
       line(1, "WARNING", 1, 123, fn) + line(2, "WARNING", 2, 124, fn) + line(3, "WARNING", 3, 125, fn)},
      {"[[Structure]]\n NbGroups=2\n Group={ a }\n Group={ b }\n", 0, line(1, "WARNING", 1, 125, fn)},
      {"[[Structure]]\n NbGroups=1\n Group={ a }\n", 1, ""},
      {"[[Structure]]\n NbGroups=1\n Group={ a b }\n", 1, ""},
      {"[[Structure]]\n NbGroups=2\n Group={ a b }\n Group={ a }\n", 0, line(1, "ERROR", 1, 2, fn)},
  };
  const std::string base =
      profile("DNA", 0, 1) +
      "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGT\n  }\n"
      "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=1\n  SampleData={\n    h1 1\n  }\n"
      "  SampleName=\"b\"\n  SampleSize=1\n  SampleData={\n    h1 1\n  }\n";
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    testsupport::write_file("p.zrp", base + c.structure);
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    std::ostream* saved = _ZOS_;
    _ZOS_ = &E.log_stream();
    int r = -1;
    {
      Project p;
      p.run_settings().ProjectFileName = "p.zrp";
      ASSERT_EQ(p.open(), 1);
      // Opening may write to the log itself. Switching to checks.log after it leaves just the
      // reports of IsAmovaStructure there, numbered from 1 again; _ZOS_ is put back first because
      // it points into E.
      _ZOS_ = saved;
      E.reset_for_tests();
      E.init_log_file("checks.log");
      r = p.IsAmovaStructure();
    }
    E.reset_for_tests();
    EXPECT_EQ(r, c.result) << c.structure;
    EXPECT_EQ(testsupport::read_file("checks.log"), c.log) << c.structure;
  }
}

}  // namespace
