// Data-preparation runs of the final engine on projects of every data type and phase: they read
// without a report and end successfully, and CR LF copies give the same log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// Puts a carriage return before each newline, so "a\nb" becomes "a\r\nb". The input must have
// plain LF ends, since an existing CR LF would get a second carriage return.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Returns the project text up to and including the samples header, and the caller appends the
// samples. The keys must end with a newline because the data header follows them directly. The
// number of samples has to agree with the blocks appended.
std::string profile(const std::string& keys, int samples = 2) {
  return "[Profile]\n  Title=\"kinds\"\n  NbSamples=" + std::to_string(samples) + "\n" + keys + "[Data]\n[[Samples]]\n";
}

// One project that must be read without any report. An empty list of samples skips the check of
// their names in the log, as the bundled fixtures do.
struct KindCase {
  const char* name;
  std::string project;
  std::vector<std::string> samples;  // names, in reading order
};

// Each project has two samples, matching the default of profile(). Genotypes take two lines, the
// second without name or count. A haplotype defined earlier may come back with its count alone, as
// h1 does in m2 and f2. The relative frequencies add up to 1 in each sample and give whole copies:
// 0.75 and 0.25 of 8 are 6 and 2.
std::vector<KindCase> inline_cases() {
  return {
      {"DNA genotypes of known phase with missing data",
       profile("  DataType=DNA\n  GenotypicData=1\n  GameticPhase=1\n  LocusSeparator=NONE\n  MissingData='?'\n") +
           "  SampleName=\"d1\"\n  SampleSize=2\n  SampleData={\n    g1 1 ACGT\n         AC?T\n"
           "    g2 1 ACGA\n         ACGT\n  }\n"
           "  SampleName=\"d2\"\n  SampleSize=1\n  SampleData={\n    g3 1 TCGA\n         ACGA\n  }\n",
       {"d1", "d2"}},
      {"RFLP genotypes of unknown phase",
       profile("  DataType=RFLP\n  GenotypicData=1\n  GameticPhase=0\n  LocusSeparator=NONE\n") +
           "  SampleName=\"r1\"\n  SampleSize=2\n  SampleData={\n    i1 1 0110\n         0100\n"
           "    i2 1 1110\n         0110\n  }\n"
           "  SampleName=\"r2\"\n  SampleSize=1\n  SampleData={\n    i3 1 0011\n         0111\n  }\n",
       {"r1", "r2"}},
      {"microsatellite haplotypes with separators and missing data",
       profile("  DataType=MICROSAT\n  GenotypicData=0\n  LocusSeparator=WHITESPACE\n  MissingData='?'\n") +
           "  SampleName=\"m1\"\n  SampleSize=3\n  SampleData={\n    h1 2 120 134 90\n    h2 1 122 ? 92\n  }\n"
           "  SampleName=\"m2\"\n  SampleSize=2\n  SampleData={\n    h3 1 124 136 90\n    h1 1\n  }\n",
       {"m1", "m2"}},
      {"standard haplotypes with a colon as locus separator",
       profile("  DataType=STANDARD\n  GenotypicData=0\n  LocusSeparator=\":\"\n") +
           "  SampleName=\"s1\"\n  SampleSize=3\n  SampleData={\n    h1 2 A:B:C\n    h2 1 A:D:C\n  }\n"
           "  SampleName=\"s2\"\n  SampleSize=1\n  SampleData={\n    h3 1 E:B:C\n  }\n",
       {"s1", "s2"}},
      {"DNA haplotypes as relative frequencies",
       profile("  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n  Frequency=REL\n") +
           "  SampleName=\"f1\"\n  SampleSize=8\n  SampleData={\n    h1 0.75 ACGT\n    h2 0.25 ACGA\n  }\n"
           "  SampleName=\"f2\"\n  SampleSize=4\n  SampleData={\n    h1 0.5\n    h3 0.5 TCGA\n  }\n",
       {"f1", "f2"}},
      {"FREQUENCY data as absolute counts",
       profile("  DataType=FREQUENCY\n  GenotypicData=0\n  Frequency=ABS\n") +
           "  SampleName=\"q1\"\n  SampleSize=5\n  SampleData={\n    a 3\n    b 2\n  }\n"
           "  SampleName=\"q2\"\n  SampleSize=4\n  SampleData={\n    a 1\n    c 3\n  }\n",
       {"q1", "q2"}},
  };
}

// Runs a data-preparation-only run (TaskNumber 0x1000) and returns the masked log.
std::string prepare(const std::string& project, int* status) {
  // Both files are written under relative names, so the caller must keep a TempDir alive during
  // the call and while it reads any output.
  write_file("proj_AMO.zrp", project);
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=4096\n");
  *status = e2e::run_program("zorcorefinalAMO");
  // A failure here is recorded but does not stop the helper, so the caller still gets the log to
  // print with its own checks.
  EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
  return e2e::masked(read_file("Zorvan.log"));
}

// Runs the project twice, first with LF and then with CR LF line ends. Each run must succeed
// without errors or warnings, and the two masked logs must be identical.
void expect_clean_run(const KindCase& c) {
  std::string lf_log;
  // The order matters: the LF pass fills lf_log, which the CR LF pass then compares against.
  for (bool windows : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (windows ? " (CR LF)" : " (LF)"));
    // Each pass gets its own directory, because a result file left by the first pass would be
    // appended to by the second.
    testsupport::TempDir dir;
    // Starts at a value that is neither success nor the engine's failure status of 1, so a status
    // that was never set cannot pass for either.
    int status = -1;
    const std::string log = prepare(windows ? crlf(c.project) : c.project, &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("<WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("Successful run of proj_AMO.zrp\n"), std::string::npos) << log;
    // Each named sample must have its opening line directly followed by its closing line, with no
    // message in between.
    for (const std::string& name : c.samples)
      EXPECT_NE(log.find("\t\tReading " + name + " ... \n\t\tdone ! (<ms> ms)\n"), std::string::npos) << log;
    const std::string result = e2e::masked(read_file("proj_AMO.zrf"));
    EXPECT_NE(result.find("END OF RUN NUMBER 1"), std::string::npos) << result;
    // This equality relies on masking, since the run times of two passes would otherwise differ.
    if (windows) EXPECT_EQ(log, lf_log);
    else lf_log = log;
  }
}

TEST(EngineSamples, EveryDataTypeAndPhaseReadsWithoutReport) {
  for (const KindCase& c : inline_cases()) expect_clean_run(c);
}

// Reads the same kinds of data from fixture files. The file name serves as the case name in
// failure messages, and no sample names are listed, so only the general checks of expect_clean_run
// apply.
TEST(EngineSamples, BundledDataFixturesReadWithoutReport) {
  const char* files[] = {"dna_haplotypic.zrp",        "dna_genotypic_unknown.zrp", "rflp_haplotypic.zrp",
                         "microsat_genotypic.zrp",    "standard_genotypic_known.zrp", "standard_recessive.zrp",
                         "frequency_relative.zrp"};
  for (const char* f : files)
    expect_clean_run({f, read_file(std::filesystem::path(TEST_FIXTURES_DIR) / "data" / f), {}});
}

// A repeated sample name is only a warning: the run still ends with status 0 and its success line.
TEST(EngineSamples, TwoSamplesOfOneNameAreRenamedWithAWarning) {
  const std::string project =
      profile("  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n") +
      "  SampleName=\"same\"\n  SampleSize=1\n  SampleData={\n    h1 1 ACGT\n  }\n"
      "  SampleName=\"same\"\n  SampleSize=1\n  SampleData={\n    h2 1 ACGA\n  }\n";
  testsupport::TempDir dir;
  int status = -1;
  const std::string log = prepare(project, &status);
  EXPECT_EQ(status, 0) << log;
  // The names are checked once the whole list is read.
  EXPECT_NE(log.find("\t\tReading same ... \n\t\tdone ! (<ms> ms)\n\n"
                     "   1 <WARNING # 1> from function \"Samples::Read()\" : two samples have the same name: "
                     "renaming second sample\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find("Successful run of proj_AMO.zrp\n"), std::string::npos) << log;
}

// A sample that cannot be read stops the opening with the numbered lines of its reader.
TEST(EngineSamples, ABrokenSampleStopsTheRun) {
  // The digit in AC1T is not a valid DNA symbol. Sample b is well formed, so the error can come
  // only from sample a.
  const std::string project =
      profile("  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n") +
      "  SampleName=\"a\"\n  SampleSize=1\n  SampleData={\n    h1 1 AC1T\n  }\n"
      "  SampleName=\"b\"\n  SampleSize=1\n  SampleData={\n    h2 1 ACGA\n  }\n";
  // Keeps the log of the LF pass, so that the CR LF pass can be held to the same error text and
  // numbering.
  std::string lf_log;
  for (bool windows : {false, true}) {
    SCOPED_TRACE(windows ? "CR LF" : "LF");
    testsupport::TempDir dir;
    int status = -1;
    const std::string log = prepare(windows ? crlf(project) : project, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(log.find("   1 <ERROR # 1> from function \"HaploDef::read_data()\" : invalid DNA data\n"),
              std::string::npos)
        << log;
    // The failure is passed upwards: the reader's numbered error is followed by the message about
    // the populations, then by those of the opening and of the run.
    EXPECT_NE(log.find("\n\tUnable to read the specified number of Populations.\n\n"
                       "Error opening project... proj_AMO.zrp\nError during run of proj_AMO.zrp\n"),
              std::string::npos)
        << log;
    // A failed opening must not produce the closing block of a completed run.
    EXPECT_EQ(log.find("END OF RUN"), std::string::npos);
    if (windows) EXPECT_EQ(log, lf_log);
    else lf_log = log;
  }
}

}  // namespace
