/*
 * Feeds small project texts to Project and checks the return value, the log, the result stream and
 * the loaded data. The texts are put together from the section constants and the two profile
 * builders; open_project stops after open(), while check_project goes on to adjust the run
 * settings and call make_run_possible(). Both helpers take over global state, the error object E
 * and the stream pointer _ZOS_, and put the pointer back only after the Project is gone. They
 * write p.zrp and Zorvan.log under fixed names, so a temporary directory must exist before either
 * is called.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/run/project.h"
#include "tests/support/test_support.h"

namespace {

// The width applies only to the next value, so n is right-aligned in four columns and count is not
// padded: for n = 1 the line starts with three blanks and the 1.
std::string line(int n, const char* type, int count, int msg, const std::string& fn) {
  std::ostringstream os;
  os.width(4);
  os << n << " <" << type << " # " << count << "> from function \"" << fn << "\" : " << Errors::message(msg)
     << "\n";
  return os.str();
}

// extra goes into the [Profile] section and must bring its own line ends. The text stops right
// after [Data], so the data subsections can be appended directly.
std::string profile(const std::string& type, const std::string& extra = "") {
  return "[Profile]\n  Title=\"t\"\n  NbSamples=2\n  DataType=" + type +
         "\n  GenotypicData=0\n  LocusSeparator=NONE\n" + extra + "\n[Data]\n";
}

// Genotypic samples leave the haplotype list empty.
std::string genotypic(const std::string& extra = "") {
  return "[Profile]\n  Title=\"t\"\n  NbSamples=1\n  DataType=STANDARD\n  GenotypicData=1\n  GameticPhase=1\n" +
         extra + "\n[Data]\n[[Samples]]\n  SampleName=\"a\"\n  SampleSize=1\n  SampleData={\n    i1 1 A B\n         A C\n  }\n";
}

// A lower triangle with its diagonal. Its two labels, h1 and h2, are the count of 2 expected when
// the matrix is kept.
const std::string kMatrix = "[[DistanceMatrix]]\n  MatrixSize=2\n  MatrixData={\nh1 0\nh2 1 0\n}\n";
const std::string kList = "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGT\n    h2 ACGA\n  }\n";
// Uses only h1 and h2, which kList defines, and names the samples a and b, which kStructure puts
// into its group. Renaming one means changing the others.
const std::string kSamples =
    "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=2\n  SampleData={\n    h1 1\n    h2 1\n  }\n"
    "  SampleName=\"b\"\n  SampleSize=1\n  SampleData={\n    h2 1\n  }\n";
const std::string kStructure = "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=1\n  Group={ a b }\n";

// Opens p.zrp holding text; returns open()'s result, the log and whatever check() gathers.
struct Opened {
  int result;
  std::string log;
};
Opened open_project(const std::string& text, const std::function<void(Project&)>& check = nullptr) {
  testsupport::write_file("p.zrp", text);
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  std::ostream* saved = _ZOS_;
  _ZOS_ = &E.log_stream();
  int r = -1;
  {
    // The inner block destroys p while _ZOS_ still points at the log stream. Without it the
    // destructor would run after the pointer is restored and E is reset.
    Project p;
    p.run_settings().ProjectFileName = "p.zrp";
    r = p.open();
    // Called even when open() returned 0, so check must cope with a project that was only partly
    // read.
    if (check) check(p);
  }
  _ZOS_ = saved;
  E.reset_for_tests();
  return {r, testsupport::read_file("Zorvan.log")};
}

TEST(ReviewProjectOpen, WarningsAndTheFifthSubsection) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::string report;  // "" for none
    int dist_labels;     // label_count after opening, -1 unchecked
  };
  const std::string fn = "Project::open()";
  // The skipped matrix and the missing list are warnings and leave the result at 1; the fifth
  // subsection is an error and makes it 0. That case reaches five by giving kMatrix twice.
  const Case cases[] = {
      {"matrix read", profile("DNA") + kMatrix + kList + kSamples, 1, "", 2},
      {"matrix skipped when it is to be computed", profile("DNA", "  CompDistMatrix=1\n") + kMatrix + kList + kSamples,
       1, line(1, "WARNING", 1, 129, fn), 0},
      {"used list missing", genotypic("  UsedHaplList=\"l\"\n"),
       1, line(1, "WARNING", 1, 130, fn), -1},
      {"no used list named", genotypic(),
       1, "", -1},
      {"four subsections", profile("DNA") + kMatrix + kList + kSamples + kStructure, 1, "", 2},
      {"five subsections", profile("DNA") + kMatrix + kMatrix + kList + kSamples + kStructure, 0,
       line(1, "ERROR", 1, 131, fn), -1},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    int labels = -1;
    const Opened o = open_project(c.text, [&](Project& p) { labels = p.dist_mat().label_count(); });
    EXPECT_EQ(o.result, c.result) << c.name << "\n" << o.log;
    // No report means neither an error nor a warning: both carry this text, whatever their type or
    // number.
    if (c.report.empty()) {
      EXPECT_EQ(o.log.find("> from function"), std::string::npos) << c.name << "\n" << o.log;
    } else {
      EXPECT_NE(o.log.find(c.report), std::string::npos) << c.name << "\n" << o.log;
    }
    if (c.dist_labels >= 0) {
      EXPECT_EQ(labels, c.dist_labels) << c.name;
    }
  }
}

// Runs make_run_possible on text with the given settings.
struct Checked {
  int result;
  std::string log;
  std::string results;
};
// The order matters: open() comes first, so the values set by adjust are not overwritten by it,
// then make_run_possible() works on them, and verify looks at the project while it is still alive.
Checked check_project(const std::string& text, const std::function<void(settings&)>& adjust,
                      const std::function<void(Project&)>& verify) {
  testsupport::write_file("p.zrp", text);
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  std::ostream* saved = _ZOS_;
  _ZOS_ = &E.log_stream();
  std::ostringstream results;
  int r = -1;
  {
    Project p;
    settings& s = p.run_settings();
    s.ProjectFileName = "p.zrp";
    s.ResultStream = &results;
    EXPECT_EQ(p.open(), 1);
    adjust(s);
    r = p.make_run_possible();
    verify(p);
    // Cleared before p is destroyed, so the settings no longer point at the local stream when the
    // destructor runs.
    s.ResultStream = nullptr;
  }
  _ZOS_ = saved;
  E.reset_for_tests();
  return {r, testsupport::read_file("Zorvan.log"), results.str()};
}

// h1 and h3 have the same sequence ACGT, while h2 differs in its last letter. h1 occurs only in
// sample a and h3 only in sample b, so the pair is shared between populations.
const std::string kIdentical =
    profile("DNA") +
    "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGT\n    h2 ACGA\n    h3 ACGT\n  }\n"
    "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=2\n  SampleData={\n    h1 1\n    h2 1\n  }\n"
    "  SampleName=\"b\"\n  SampleSize=1\n  SampleData={\n    h3 1\n  }\n";

TEST(ReviewOptionChecks, RedundantDefinitionsAreReportedAndTheMatrixComputedAfresh) {
  // The outcome must be the same whether or not the matrix for AMOVA is to be computed.
  for (int computed : {0, 1}) {
    testsupport::TempDir dir;
    const Checked c = check_project(
        kIdentical,
        [&](settings& s) {
          s.TaskNumber = 0x1;
          s.EliminateRedondHaplodefs = 1;
          s.ComputeDistanceMatrixAMOVA = computed;
        },
        [](Project& p) { EXPECT_EQ(p.dist_mat().label_count(), 0); });
    EXPECT_EQ(c.result, 1) << c.log;
    EXPECT_NE(c.log.find("\t\t\tChecking haplotype redundancy from a computed distance matrix:\n"
                         "\t\t\t\tDistance( h1 , h3 )=0\n"),
              std::string::npos)
        << c.log;
    // ACGT and ACGA differ, so this pair must not be listed as redundant.
    EXPECT_EQ(c.log.find("Distance( h1 , h2 )"), std::string::npos) << c.log;
    EXPECT_NE(c.results.find("==Checking for similar haplotypes shared between all pairs of populations:"),
              std::string::npos)
        << c.results;
    EXPECT_NE(c.results.find("\n Population: a\n ----------\n"), std::string::npos) << c.results;
    EXPECT_NE(c.results.find("\n Population: b\n ----------\n"), std::string::npos) << c.results;
  }
}

TEST(ReviewOptionChecks, RedundancyIsNotCheckedWithoutTheOption) {
  // The same data as in the test before, so the missing texts are due to the option alone.
  testsupport::TempDir dir;
  const Checked c = check_project(
      kIdentical, [](settings& s) { s.TaskNumber = 0x1; s.EliminateRedondHaplodefs = 0; }, [](Project&) {});
  EXPECT_EQ(c.result, 1) << c.log;
  EXPECT_EQ(c.log.find("Checking haplotype redundancy"), std::string::npos) << c.log;
  EXPECT_EQ(c.results.find("Checking for similar haplotypes"), std::string::npos) << c.results;
}

// FREQUENCY data with redundancy elimination go through the matrix checks even without AMOVA.
TEST(ReviewOptionChecks, FrequencyRedundancyEliminationForcesConventionalFst) {
  testsupport::TempDir dir;
  const std::string text =
      "[Profile]\n  Title=\"t\"\n  NbSamples=1\n  DataType=FREQUENCY\n  GenotypicData=0\n\n[Data]\n"
      "[[Samples]]\n  SampleName=\"f\"\n  SampleSize=3\n  SampleData={\n    a 2\n    b 1\n  }\n";
  // Neither option is -1 after a run, so a verify that was never called would fail the checks
  // below.
  int dm = -1, conv = -1;
  const Checked c = check_project(
      text,
      [](settings& s) {
        // Both AMOVA options are switched off here and found at 1 afterwards, so it is
        // make_run_possible() that turns them on.
        s.TaskNumber = 0x1;
        s.EliminateRedondHaplodefs = 1;
        s.ComputeDistanceMatrixAMOVA = 0;
        s.ComputeConventionalFST = 0;
      },
      [&](Project& p) {
        dm = p.run_settings().ComputeDistanceMatrixAMOVA;
        conv = p.run_settings().ComputeConventionalFST;
      });
  EXPECT_EQ(c.result, 1) << c.log;
  EXPECT_NE(c.log.find("so Zorvan will do this automatiquely."), std::string::npos) << c.log;
  EXPECT_NE(c.log.find("option automatically. \n"), std::string::npos) << c.log;
  EXPECT_EQ(dm, 1);
  EXPECT_EQ(conv, 1);
}

}  // namespace

namespace {

// Known-phase DNA genotypes written with a locus separator: the converted definitions lose it, once.
TEST(ReviewOptionChecks, ConvertedDnaGenotypesLoseTheirLocusSeparator) {
  testsupport::TempDir dir;
  const std::string text =
      "[Profile]\n  Title=\"t\"\n  NbSamples=1\n  DataType=DNA\n  GenotypicData=1\n  GameticPhase=1\n"
      "  LocusSeparator=':'\n\n[Data]\n"
      "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=2\n  SampleData={\n"
      "    i1 1 AC:GT\n         AC:GA\n    i2 1 TC:GT\n         AC:GT\n  }\n";
  std::vector<std::string> definitions;
  const Checked c = check_project(
      text, [](settings& s) { s.TaskNumber = 0x1; },
      [&](Project& p) {
        for (int i = 0; i < p.haplo_list().size(); ++i) definitions.push_back(p.haplo_list()[i].data);
        for (const PHaploDef& h : p.samples()[0].haplo_list) EXPECT_EQ(h.hapl->data.find(':'), std::string::npos);
      });
  EXPECT_EQ(c.result, 1) << c.log;
  // Four phases give three definitions: AC:GT occurs in both i1 and i2 and is listed once, and the
  // order is that of first appearance.
  EXPECT_EQ(definitions, (std::vector<std::string>{"ACGT", "ACGA", "TCGT"})) << c.log;
  const std::string warning = "\nWarning: For convenience, the locus separator has been removed\n\n";
  const std::size_t at = c.log.find(warning);
  // The second search starts one character after the first hit, so it would find a repeated
  // warning.
  EXPECT_NE(at, std::string::npos) << c.log;
  EXPECT_EQ(c.log.find(warning, at + 1), std::string::npos) << c.log;
  EXPECT_NE(c.results.find("\nWarning: For convenience, the locus separator has been removed\n-------\n\n"),
            std::string::npos)
      << c.results;
}

}  // namespace
