// The project operations for callers of the library: summary, structure probe, settings copy
// and the back-up of the input, read back as the same project.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/task_bits.h"
#include "engine/run/project.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// The text stops right after [Data], so a test builds a whole project by appending subsections to
// it. GameticPhase is left out here, and the summary test expects 1 for it.
const std::string kProfile =
    "[Profile]\n  Title=\"two regions\"\n  NbSamples=4\n  DataType=DNA\n  GenotypicData=0\n"
    "  LocusSeparator=NONE\n  MissingData='?'\n\n[Data]\n";
// The ids h1 to h4 are what the haplotypic samples below refer to, so this block goes ahead of
// kSamples in the projects that use both.
const std::string kList =
    "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGTACGTAA\n    h2 ACGTACGTAC\n"
    "    h3 ACTTACCTAC\n    h4 GCTAACCTTC\n  }\n";
// Each SampleSize is the sum of the counts below it: 4+2=6, 2+3=5, 4+2=6 and 1+1+2=4. A change to
// one count needs the same change to its size.
const std::string kSamples =
    "[[Samples]]\n"
    "  SampleName=\"p1\"\n  SampleSize=6\n  SampleData={\n    h1 4\n    h2 2\n  }\n"
    "  SampleName=\"p2\"\n  SampleSize=5\n  SampleData={\n    h1 2\n    h2 3\n  }\n"
    "  SampleName=\"p3\"\n  SampleSize=6\n  SampleData={\n    h3 4\n    h4 2\n  }\n"
    "  SampleName=\"p4\"\n  SampleSize=4\n  SampleData={\n    h2 1\n    h3 1\n    h4 2\n  }\n";
// The groups refer to samples by name, so text combined with this block has to define p1 to p4;
// typed_project() generates the same four names for that reason.
const std::string kStructure =
    "[[Structure]]\n  StructureName=\"west east\"\n  NbGroups=2\n  Group={ p1 p2 }\n  Group={ p3 p4 }\n";

// Gives each test its own directory and log. The member dir is constructed before SetUp() opens
// the log by its relative name and destroyed after TearDown(), so the log's lifetime falls within
// that of the directory.
class ProjectExplore : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  std::ostream* saved_ = nullptr;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    // _ZOS_ is a global pointer, so its old value is kept here and put back in TearDown() before E
    // is reset. In the other order it would still point at the log stream during the reset.
    saved_ = _ZOS_;
    _ZOS_ = &E.log_stream();
  }
  void TearDown() override {
    _ZOS_ = saved_;
    E.reset_for_tests();
  }
  // Flushes first, because text still in the stream's buffer would be missing from the file that
  // is read back.
  static std::string log() {
    E.log_stream().flush();
    return read_file("Zorvan.log");
  }
};

TEST_F(ProjectExplore, SummaryFileListsTheProfileFields) {
  // The matrix block gives no name and the haplotype list is called "l", so the expectations below
  // show what explore() reports for a matrix without a name and whether the list is taken up.
  write_file("p.zrp", kProfile + "[[DistanceMatrix]]\n  MatrixSize=2\n  MatrixData={\nh1 0\nh2 1 0\n}\n" +
                          kList + kSamples + kStructure);
  Project p;
  p.run_settings().ProjectFileName = "p.zrp";
  ASSERT_EQ(p.explore("run_"), 1);
  // The argument "run_" is put before zor_pro.txt to form the file name. NbGroups stays 0 and
  // UsedHaplList stays NONE although the text defines two groups and a list. The separator NONE
  // comes out as one zero byte; it is built with std::string(1, '\0') because a zero byte inside a
  // plain literal would end the text there.
  EXPECT_EQ(read_file("run_zor_pro.txt"),
            "two regions=Title;\n4=NbSamples;\n0=NbGroups; \n0=GenotypicData;\n1=GameticPhase;\n"
            "DNA=DataType;\n" + std::string(1, '\0') + "=LocusSeparator;\n?=MissingData;\n=DistMatLabel;\n"
            "NONE=UsedHaplList; \n=ExtHaplFile; \n0=Interleave; \n0=IndividualLevel;\n0=Frequency; \n"
            "0=RecessiveData; \nnull=RecessiveAllele;\n1=GivenDistMat; \n1e-07=EpsilonValue;\n"
            "1e-05=FrequencyThreshold;\n");
  EXPECT_EQ(p.dist_mat().matrix_name(), "Defined In project file");
  EXPECT_EQ(p.samples().size(), 0);  // samples are not read
  const std::string l = log();
  // Matched as one string, so the order is tested too: the matrix and structure steps have to
  // finish before the closing "done !" of the general settings.
  EXPECT_NE(l.find("Reading general settings in input file ...\ndone ! \n\tReading distance matrix ...\n\tdone ! \n"
                   "\tReading genetic structure...\n\tdone ! \ndone ! \n"),
            std::string::npos)
      << l;
}

TEST_F(ProjectExplore, FailuresAreReportedFromExplore) {
  // Each message is the number handed to Errors::message(), so the expected wording comes from the
  // same table as the logged one and a rewording does not break the test.
  struct Case {
    const char* name;
    std::string text;  // empty: no file
    int message;
  } cases[] = {
      {"no file", "", 126},
      {"no subsection", kProfile, 128},
      {"six subsections", kProfile + kList + kList + kList + kList + kList + kList, 131},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting afresh makes each case log its failure as error number 1, which the expected text
    // relies on. _ZOS_ is then set again to the stream of the newly opened log.
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    _ZOS_ = &E.log_stream();
    // Removing a file that does not exist is no error for fs::remove, so this also works in the
    // first case. It keeps a project left by an earlier case from being read in a case that wants
    // no file.
    fs::remove("p.zrp");
    if (!c.text.empty()) write_file("p.zrp", c.text);
    Project p;
    p.run_settings().ProjectFileName = "p.zrp";
    EXPECT_EQ(p.explore(""), 0);
    std::ostringstream expected;
    expected << "<ERROR # 1> from function \"Project::explore()\" : " << Errors::message(c.message);
    EXPECT_NE(log().find(expected.str()), std::string::npos) << log();
  }
}

// Covers three outcomes with two return values: 1 when a structure is present, 0 when it is absent
// and 0 again when the project cannot be opened. The last two are told apart by the summary file
// and the log.
TEST_F(ProjectExplore, PrintStructTellsWhetherAStructureIsDefined) {
  write_file("p.zrp", kProfile + kList + kSamples + kStructure);
  {
    Project p;
    p.run_settings().ProjectFileName = "p.zrp";
    EXPECT_EQ(p.print_struct(), 1);
    // The structure is detected without being stored: the text has NbGroups=2, yet the project's
    // own count is still 0 after the call.
    EXPECT_EQ(p.structure().nb_groups, 0);
  }
  write_file("p.zrp", kProfile + kList + kSamples);
  {
    Project p;
    p.run_settings().ProjectFileName = "p.zrp";
    EXPECT_EQ(p.print_struct(), 0);
    // No prefix here, unlike the explore("run_") test, so the summary has the bare name. The
    // remark about the missing structure follows its last field.
    const std::string summary = read_file("zor_pro.txt");
    EXPECT_NE(summary.find("=FrequencyThreshold;\n\n\nNo Group Structure is defined\n"), std::string::npos);
  }
  fs::remove("p.zrp");
  Project p;
  p.run_settings().ProjectFileName = "p.zrp";
  EXPECT_EQ(p.print_struct(), 0);
  EXPECT_NE(log().find("Error opening project... p.zrp\n"), std::string::npos);
}

// Creating the example replaces an existing file with an empty one. The settings file takes its
// name from the project up to the first dot, so study.v2.zrp gives study.zrs and not study.v2.zrs.
TEST_F(ProjectExplore, ExampleFileAndAssociatedSettings) {
  write_file("ex.zrp", "old content");
  Project p;
  EXPECT_EQ(p.create_zrp_example("ex.zrp"), 1);
  EXPECT_EQ(read_file("ex.zrp"), "");
  p.run_settings().ProjectFileName = "study.v2.zrp";
  // The number is written in decimal: 0x240 is 2*256 + 4*16 = 576, the value looked for below.
  p.run_settings().TaskNumber = 0x240;
  p.run_settings().NumPermutationsAMOVA = 321;
  p.save_associated_set();
  const std::string zrs = read_file("study.zrs");
  EXPECT_NE(zrs.find("[Setting for Calculations]"), std::string::npos) << zrs;
  EXPECT_NE(zrs.find("TaskNumber=576"), std::string::npos) << zrs;
  EXPECT_NE(zrs.find("NumPermutationsAMOVA=321"), std::string::npos) << zrs;
}

// One run of the project file name with AMOVA and the matrix computed; the result file's text.
std::string run_project(const std::string& file, bool backup) {
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  _ZOS_ = &E.log_stream();
  Project p;
  settings& s = p.run_settings();
  s.ProjectFileName = file;
  // The result name is derived from ProjectFileName, so that has to be set first. A result file
  // left from before is then deleted, so the text returned at the end cannot come from an earlier
  // run.
  p.build_res_bac_names();
  fs::remove(s.ResultFileName);
  s.TaskNumber = 0x200;
  s.ComputeDistanceMatrixAMOVA = 1;
  s.DistanceMethodAMOVA = 0;
  s.NumPermutationsAMOVA = 0;
  s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0f;
  p.set_valid(1);
  p.set_save_backup(backup ? 1 : 0);
  // EXPECT and not ASSERT, because the fatal form needs a function returning void. After a failed
  // run the function still goes on to return whatever the result file holds.
  EXPECT_EQ(p.run(), 1);
  return read_file(s.ResultFileName);
}

// The AMOVA block of a result file, times masked.
std::string amova_block(const std::string& result) {
  // The block starts at the analysis heading and stops before the end line of the run. If that end
  // line is absent, the length becomes so large that substr() takes everything up to the end of
  // the text.
  const auto start = result.find("== GENETIC STRUCTURE ANALYSIS");
  const auto end = result.find("END OF RUN NUMBER");
  EXPECT_NE(start, std::string::npos);
  std::string block = result.substr(start, end - start);
  // Durations and dates differ between two runs of the same data. A text such as "15 ms" becomes
  // "#", and so does a date and time joined by "at", which leaves the rest comparable as plain
  // text.
  return std::regex_replace(block, std::regex("[0-9]+ ms|[0-9/]+ at [0-9:]+"), "#");
}

TEST_F(ProjectExplore, BackUpReadsBackAsTheSameProject) {
  write_file("orig.zrp", kProfile + kList + kSamples + kStructure);
  const std::string first = run_project("orig.zrp", true);
  ASSERT_TRUE(fs::exists("orig.bac"));
  EXPECT_NE(log().find("Back-up file with input data written in orig.bac\n"), std::string::npos) << log();
  // The copy gets a base name of its own, so the second run writes copy.zrf and leaves the first
  // result alone. It asks for no back-up, so orig.bac stays the one under test.
  fs::copy_file("orig.bac", "copy.zrp");
  const std::string second = run_project("copy.zrp", false);
  EXPECT_EQ(amova_block(second), amova_block(first));
  // Two blocks without any statistics would also be equal, so this makes sure that the analysis
  // was printed.
  EXPECT_NE(amova_block(first).find("FCT"), std::string::npos);
}

// Every data type and phase: the back-up opens as the same project and gives the same AMOVA block.
struct BackUpCase {
  const char* name;
  const char* type;
  int genotypic;
  int phase;
  const char* separator;
  const char* alleles[4];
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages in place of the raw bytes of the struct.
void PrintTo(const BackUpCase& c, std::ostream* os) { *os << c.name; }

// Four samples in two groups; one count of 1200 needs more digits than a short notation keeps.
std::string typed_project(const BackUpCase& c) {
  std::ostringstream p;
  p << "[Profile]\n  Title=\"back-up\"\n  NbSamples=4\n  DataType=" << c.type << "\n  GenotypicData=" << c.genotypic
    << "\n  GameticPhase=" << c.phase << "\n  LocusSeparator=" << c.separator << "\n  MissingData='?'\n\n[Data]\n";
  if (!c.genotypic) {
    p << "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n";
    for (int h = 0; h < 4; ++h) p << "    h" << h + 1 << " " << c.alleles[h] << "\n";
    p << "  }\n";
  }
  p << "[[Samples]]\n";
  const int counts[4][2] = {{1200, 3}, {2, 5}, {4, 1}, {1, 2}};
  for (int k = 0; k < 4; ++k) {
    // Neighbouring samples share a haplotype, and the last wraps round: p1 has h1 and h2, while p4
    // has h4 and h1.
    const int first = k, second = (k + 1) % 4;
    p << "  SampleName=\"p" << k + 1 << "\"\n  SampleSize=" << counts[k][0] + counts[k][1] << "\n  SampleData={\n";
    if (c.genotypic) {
      // A genotype takes two lines: id, count and first haplotype, then the second haplotype
      // alone. For p1 that is i0a, 1200 times with alleles 0 and 1, and i0b, 3 times with allele 1
      // on both lines.
      p << "    i" << k << "a " << counts[k][0] << " " << c.alleles[first] << "\n        " << c.alleles[second] << "\n"
        << "    i" << k << "b " << counts[k][1] << " " << c.alleles[second] << "\n        " << c.alleles[second] << "\n";
    } else {
      p << "    h" << first + 1 << " " << counts[k][0] << "\n    h" << second + 1 << " " << counts[k][1] << "\n";
    }
    p << "  }\n";
  }
  p << kStructure;
  return p.str();
}

// A constant seed gives both runs of a round trip the same random numbers, so a difference between
// their results has to come from the data.
long fixed_seed() { return 12345; }

// Takes the directory and log handling from ProjectExplore and adds the parameter, so GetParam()
// is available in the same body.
class BackUpRoundTrip : public ProjectExplore, public ::testing::WithParamInterface<BackUpCase> {};

TEST_P(BackUpRoundTrip, OpensAsTheSameProject) {
  // The seed source is global. It is set before the first run and taken back with nullptr after
  // the second, so later tests do not inherit it.
  set_analysis_seed_source(fixed_seed);
  write_file("orig.zrp", typed_project(GetParam()));
  const std::string first = run_project("orig.zrp", true);
  const std::string backup = read_file("orig.bac");
  // Numbers in the back-up have to be in decimal notation; a hexadecimal one would show its 0x
  // prefix.
  EXPECT_EQ(backup.find("0x"), std::string::npos) << backup;
  fs::copy_file("orig.bac", "copy.zrp");
  const std::string second = run_project("copy.zrp", false);
  set_analysis_seed_source(nullptr);
  EXPECT_EQ(log().find("<ERROR"), std::string::npos) << log();
  EXPECT_EQ(amova_block(second), amova_block(first)) << backup;
  EXPECT_NE(amova_block(first).find("FCT"), std::string::npos) << first;
}

// The DNA and RFLP entries are six one-character loci without a separator. The microsatellite and
// standard entries are two loci with a blank between them, which is why typed() picks WHITESPACE
// for those types and NONE for the others.
constexpr const char* kDna[4] = {"ACGTAC", "ACGTAA", "ATGTAC", "GCGTTC"};
constexpr const char* kRflp[4] = {"010110", "010111", "110110", "011001"};
constexpr const char* kMicrosat[4] = {"10 20", "10 21", "12 20", "13 22"};
constexpr const char* kStandard[4] = {"A X", "A Y", "B X", "C Z"};

// The table is passed as a reference to an array of exactly four, so one of another length does
// not compile and the four reads below stay in range.
BackUpCase typed(const char* name, const char* type, int genotypic, int phase, const char* const (&alleles)[4]) {
  const bool blanks = std::string(type) == "MICROSAT" || std::string(type) == "STANDARD";
  return {name, type, genotypic, phase, blanks ? "WHITESPACE" : "NONE", {alleles[0], alleles[1], alleles[2], alleles[3]}};
}

// Four data types by three forms make twelve cases: haplotypic (0, 0), genotypic with known phase
// (1, 1) and genotypic with unknown phase (1, 0). The case name becomes part of the test name, so
// it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    DataTypesAndPhases, BackUpRoundTrip,
    ::testing::Values(typed("DnaHaplotypic", "DNA", 0, 0, kDna), typed("DnaKnownPhase", "DNA", 1, 1, kDna),
                      typed("DnaUnknownPhase", "DNA", 1, 0, kDna), typed("RflpHaplotypic", "RFLP", 0, 0, kRflp),
                      typed("RflpKnownPhase", "RFLP", 1, 1, kRflp), typed("RflpUnknownPhase", "RFLP", 1, 0, kRflp),
                      typed("MicrosatHaplotypic", "MICROSAT", 0, 0, kMicrosat),
                      typed("MicrosatKnownPhase", "MICROSAT", 1, 1, kMicrosat),
                      typed("MicrosatUnknownPhase", "MICROSAT", 1, 0, kMicrosat),
                      typed("StandardHaplotypic", "STANDARD", 0, 0, kStandard),
                      typed("StandardKnownPhase", "STANDARD", 1, 1, kStandard),
                      typed("StandardUnknownPhase", "STANDARD", 1, 0, kStandard)),
    [](const ::testing::TestParamInfo<BackUpCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectExplore, BackUpThatCannotBeWrittenFailsTheWrite) {
  write_file("orig.zrp", kProfile + kList + kSamples + kStructure);
  fs::create_directory("orig.bac");  // a directory cannot be opened as the back-up file
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  _ZOS_ = &E.log_stream();
  Project p;
  settings& s = p.run_settings();
  s.ProjectFileName = "orig.zrp";
  p.build_res_bac_names();
  s.TaskNumber = 0;
  p.set_valid(1);
  p.set_save_backup(1);
  // The run still returns 1 when the back-up fails. What shows the failure is the log and the
  // unfinished result file, so those are checked next.
  EXPECT_EQ(p.run(), 1);
  const std::string l = log();
  EXPECT_NE(l.find("from function \"Project::write()\" : " + Errors::message(133)), std::string::npos) << l;
  EXPECT_NE(l.find("Error saving project,  ERROR!\n"), std::string::npos) << l;
  // The result file was closed early: its end lines are missing.
  EXPECT_EQ(read_file("orig.zrf").find("END OF RUN NUMBER"), std::string::npos);
}

}  // namespace

namespace {

// The sections are found by the readers, not by scanning over long lines: a long title with
// punctuation and brackets past its 80th character opens and explores as any other.
TEST_F(ProjectExplore, LongProfileLinesOpen) {
  // 90 letters and 14 further characters make 104, so the dash, brackets and comma lie beyond the
  // 80th character.
  const std::string title = std::string(90, 't') + " - [x] (y), z.";
  std::string text = kProfile + kList + kSamples + kStructure;
  // 11 is the length of "two regions", so the new title goes between the quotes and the rest of
  // the profile is untouched.
  text.replace(text.find("two regions"), 11, title);
  write_file("p.zrp", text);
  Project p;
  p.run_settings().ProjectFileName = "p.zrp";
  ASSERT_EQ(p.open(), 1) << log();
  EXPECT_EQ(p.title(), title);
  EXPECT_EQ(p.samples().size(), 4);
  // A second project object, so explore() starts without the title and samples that open() has
  // already stored in the first one.
  Project q;
  q.run_settings().ProjectFileName = "p.zrp";
  EXPECT_EQ(q.explore(""), 1) << log();
}

}  // namespace
