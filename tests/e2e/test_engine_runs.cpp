// Whole runs of the final engine build in a fresh working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// This line of 68 slashes frames both the run banner and the end lines. The tests compare it
// character by character, so its length must equal the one the engine writes.
const std::string kRule(68, '/');

// Builds the header the engine writes at the start of a run, in the log as well as in the result
// file. The date is a placeholder, so the text can only match output that has gone through
// e2e::masked.
std::string banner(int run) {
  return kRule + "\nRUN NUMBER " + std::to_string(run) + " (<date>)\n" + kRule + "\n\n";
}

// Builds the closing block of a completed run, with placeholders for the date and the elapsed
// time. The wording is compared literally, spelling included, so it may change only together with
// the engine's text. Tests of runs that stop early check that this block is absent.
std::string end_lines(int run) {
  return "\n" + kRule + "\nEND OF RUN NUMBER " + std::to_string(run) +
         " (<date>)\nTotal ellapsed time for this run : <elapsed>\n" + kRule + "\n\n";
}

const std::string kLogHead =
    "Zorvan exe dir: <dir>/\n"
    "Reading project profile section...\n"
    "done !\n";

// Neither a settings file nor a project exists here. The run reports the defaults, fails on
// opening the project, and still leaves its marker file and a result file.
TEST(EngineRun, EmptyDirectoryFailsOnTheMissingProject) {
  testsupport::TempDir dir;
  std::string console;
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO", &console), 1);
  EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
  EXPECT_EQ(std::filesystem::file_size("com_finish2.txt"), 0u);
  // The whole log is compared, not a fragment, so one added, lost or reordered line fails the
  // test. The notice about the defaults has to come before the banner of run 1.
  EXPECT_EQ(e2e::masked(read_file("Zorvan.log")),
            kLogHead +
                "No section [Setting for Calculations] read from the run-settings file zor_runfinalAMO.zrs: "
                "the built-in defaults are used\n" +
                banner(1) +
                "\nReading Project: \n"
                "   1 <ERROR # 1> from function \"Project::open()\" : unable to open project file\n"
                "Error opening project... proj_AMO.zrp\n"
                "Error during run of proj_AMO.zrp\n");
  // The result file gets a shorter form of the error than the log: no running line number and no
  // function name.
  EXPECT_EQ(e2e::masked(read_file("proj_AMO.zrf")),
            banner(1) + " <ERROR # 1> : unable to open project file\n");
  // The console uses its own rule of 57 dashes, unlike the 68 slashes of the log and the result
  // file.
  const std::string rule(57, '-');
  // Console text is compared unmasked, so it must stay free of dates, times and directories.
  EXPECT_EQ(console, rule + "\nSettings to compute final AMOVA for VELDOR!!\nModified file: z_amova3\n" + rule +
                         "\nZorvan is starting calculations with proj_AMO.zrp...\nComputations are over...\n");
}

// The project is missing, so the run fails with status 1, yet both output files must already have
// been handled: earlier results are kept and the marker is emptied.
TEST(EngineRun, ResultFileIsAppendedAndMarkerRewritten) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrf", "earlier results\n");
  // The marker starts with five bytes, so the size of 0 checked below shows that the run itself
  // emptied it.
  write_file("com_finish2.txt", "stale");
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=1\n");
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  EXPECT_EQ(std::filesystem::file_size("com_finish2.txt"), 0u);
  const std::string result = e2e::masked(read_file("proj_AMO.zrf"));
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test: the old text must come first, directly followed by the new banner.
  EXPECT_EQ(result.rfind("earlier results\n" + banner(1), 0), 0u) << result;
}

// The profile promises two samples but no data section follows. The general settings are read to
// the end, and the search for the data section then gives two numbered errors.
TEST(EngineRun, ProfileOnlyProjectHasNoSubsection) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp",
             "[Profile]\n  Title=\"Only a profile\"\n  NbSamples=2\n  DataType=DNA\n  GenotypicData=0\n");
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  const std::string log = e2e::masked(read_file("Zorvan.log"));
  // Only a fragment is searched for, but it is contiguous: both errors and the two closing
  // messages must follow each other with nothing in between.
  EXPECT_NE(log.find("\nReading Project: \n"
                     "Reading general settings in input file ...\n"
                     "done ! (<ms> ms)\n"
                     "Reading data section in input file ...\n"
                     "   1 <ERROR # 1> from function \"position_after() (5)\" : unable to find section in profile\n"
                     "   2 <ERROR # 2> from function \"Project::open()\" : no subsections found\n"
                     "Error opening project... proj_AMO.zrp\n"
                     "Error during run of proj_AMO.zrp\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
}

// The program runs once through the helper and once through the shell with extra arguments, and
// both masked logs must be equal.
TEST(EngineRun, ArgumentsMakeNoDifference) {
  testsupport::TempDir dir;
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  const std::string first = e2e::masked(read_file("Zorvan.log"));
  // Runs append to an existing result file, so it is removed to let the second run begin without
  // one. The log stays in place, so equality also requires that the second run replaces it instead
  // of adding to it.
  std::filesystem::remove("proj_AMO.zrf");
  const std::string path = std::string(PROGRAM_DIR) + "/zorcorefinalAMO";
  // The shift takes the exit status out of the POSIX wait status: 256 >> 8 is 1. The check must be
  // fatal, because a program that never started would leave the first log in place and the
  // comparison below would pass.
  ASSERT_EQ(std::system(("'" + path + "' some arguments >/dev/null 2>&1").c_str()) >> 8, 1);
  EXPECT_EQ(e2e::masked(read_file("Zorvan.log")), first);
}

// With NbSamples=0 the haplotype list is still read in full, so the opening succeeds and the
// failure comes only from the later check of the options.
TEST(EngineRun, ProjectWithoutSamplesStopsAtTheOptionCheck) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp",
             "[Profile]\n  Title=\"No samples\"\n  NbSamples=0\n  DataType=DNA\n  GenotypicData=0\n"
             "[Data]\n[[HaplotypeDefinition]]\n  HaplListName=\"list\"\n  HaplList={\n"
             "    h1 ACGT\n    h2 ACGA\n  }\n");
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=1\n");
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  const std::string log = e2e::masked(read_file("Zorvan.log"));
  // The indented line closes the haplotype list and the other one the whole data section, which
  // shows that reading was finished before the error.
  EXPECT_NE(log.find("\tReading haplotype list ...\n\tdone ! (<ms> ms)\ndone ! (<ms> ms)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("  Check of all selected options...\n"
                     "   1 <ERROR # 1> from function \"Project::make_run_possible()\" : no samples have been defined\n"
                     "\nOne of these jobs is not possible with this data,\n"
                     "for more details look into 'zorvan.log'\n"
                     "Error during run of proj_AMO.zrp\n"),
            std::string::npos)
      << log;
  const std::string result = e2e::masked(read_file("proj_AMO.zrf"));
  // The project information is written before the check fails, so the result file holds it
  // followed by the error.
  EXPECT_NE(result.find("\nProject information:\n--------------------\n\tNbSamples      =  0\n"
                        "\tDataType       =  DNA\n\tGenotypicData  =  0\n\n"
                        " <ERROR # 1> : no samples have been defined\n"),
            std::string::npos)
      << result;
  EXPECT_EQ(result.find("END OF RUN"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
}

// Runs a bundled example project whose 16 samples must all be read, with a task number that only
// prepares the data. The run must report no error and reach its closing block.
TEST(EngineRun, DataPreparationOnlyRunReachesItsEndLines) {
  testsupport::TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(EXAMPLES_DIR) / "test_frontgen.zrp", "proj_AMO.zrp");
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=4096\n");
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  const std::string log = e2e::masked(read_file("Zorvan.log"));
  EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
  // pop16 is the last of the 16 samples, so its closing line is followed by a blank line and the
  // closing line of the whole list.
  EXPECT_NE(log.find("\t\tReading pop16 ... \n\t\tdone ! (<ms> ms)\n\n\tdone ! (<ms> ms)\n"), std::string::npos) << log;
  EXPECT_NE(log.find(end_lines(1) + "Successful run of proj_AMO.zrp\n"), std::string::npos) << log;
  const std::string result = e2e::masked(read_file("proj_AMO.zrf"));
  // Cuts as many characters off the end as the closing block has, so nothing may follow that block
  // in the result file.
  EXPECT_EQ(result.substr(result.size() - end_lines(1).size()), end_lines(1));
  EXPECT_NE(result.find("\tNbSamples      =  16\n\tDataType       =  DNA\n"), std::string::npos) << result;
  EXPECT_FALSE(std::filesystem::exists("DM_Out.mat"));
  EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
}

// A project with two samples of DNA haplotypes followed by the given subsections.
std::string project_with(const std::string& after_samples, const std::string& before_samples = "") {
  // The text given as before_samples lands directly after the data header and the other one after
  // sample b, so each must consist of complete lines. Each sample has one haplotype whose count of
  // 2 equals its SampleSize.
  return "[Profile]\n  Title=\"order\"\n  NbSamples=2\n  DataType=DNA\n  GenotypicData=0\n[Data]\n" +
         before_samples +
         "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=2\n  SampleData={\n    h1 2 ACGT\n  }\n"
         "  SampleName=\"b\"\n  SampleSize=2\n  SampleData={\n    h2 2 ACGA\n  }\n" +
         after_samples;
}

struct OpeningCase {
  const char* name;
  std::string project;
  std::string log_lines;  // the numbered lines the opening must give, in order
};

// Each case puts a subsection where the opening cannot accept it, and checks the first error
// reported.
TEST(EngineRun, SubsectionsThatCannotBeReadInTheirPlaceFailTheOpening) {
  // The group names samples a and b of project_with, so the structure itself is valid and only the
  // order of the subsections can fail.
  const std::string structure = "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=1\n  Group={\n a\n b\n }\n";
  // The substr calls drop the profile and data header of a project and keep its text from the
  // samples on. In the second case the expected text runs on into the closing message, which
  // proves that the error is reported once. The last case has samples, a structure, and then
  // samples again.
  const std::vector<OpeningCase> cases = {
      {"unknown subsection after the samples", project_with("[[Bogus]]\n"),
       "   1 <ERROR # 1> from function \"get_next_subsection() (\"bogus\"\" : numerical error\n"},
      {"unknown first subsection, reported once",
       "[Profile]\n  NbSamples=1\n  DataType=DNA\n[Data]\n[[Bogus]]\n" + project_with("").substr(project_with("").find("[[Samples]]")),
       "   1 <ERROR # 1> from function \"get_next_subsection() (\"bogus\"\" : numerical error\n"
       "Error opening project... proj_AMO.zrp\n"},
      {"haplotype list after the samples",
       project_with("[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h3 ACGG\n  }\n"),
       "   1 <ERROR # 1> from function \"Project::open() (\"haplotypedefinition\" after \"samples\")\" : "
       "unable to read subsection id\n"},
      {"samples after the structure", project_with(structure + project_with("").substr(project_with("").find("[[Samples]]"))),
       "   1 <ERROR # 1> from function \"Project::open() (\"samples\" after \"structure\")\" : "
       "unable to read subsection id\n"},
  };
  for (const OpeningCase& c : cases) {
    testsupport::TempDir dir;
    write_file("proj_AMO.zrp", c.project);
    EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1) << c.name;
    const std::string log = e2e::masked(read_file("Zorvan.log"));
    const std::size_t first = log.find(" <ERROR");
    ASSERT_NE(first, std::string::npos) << c.name << "\n" << log;
    // Steps back to the start of the line holding the first error, so that its running number is
    // compared too. Without an earlier newline, npos + 1 wraps to 0, the start of the log.
    const std::size_t line_start = log.rfind('\n', first) + 1;
    // Compares just as many characters as the case expects, so whatever the log says afterwards is
    // left open.
    EXPECT_EQ(log.substr(line_start, c.log_lines.size()), c.log_lines) << c.name << "\n" << log;
    EXPECT_NE(log.find("Error opening project... proj_AMO.zrp\n"), std::string::npos) << c.name;
    EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
  }
}

// The project is valid, so the opening succeeds and the error has to come from the run itself.
TEST(EngineRun, ResultFileThatCannotBeOpenedFailsTheRun) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", project_with(""));
  // A directory with the name of the result file makes opening that file for writing fail.
  std::filesystem::create_directory("proj_AMO.zrf");
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  const std::string log = e2e::masked(read_file("Zorvan.log"));
  EXPECT_NE(log.find("   1 <ERROR # 1> from function \"Project::run()\" : invalid stream\n"
                     "Unable to open the result file proj_AMO.zrf\n"
                     "Error during run of proj_AMO.zrp\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
}

}  // namespace
