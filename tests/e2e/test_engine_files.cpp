// Whole runs of the final engine on projects holding a distance matrix and a haplotype list, inline and in
// external files, good and broken; the same projects with CR LF line ends must give the same log.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

using Files = std::map<std::string, std::string>;

// Builds one report line as the engine logs it. n is the running number over all report types,
// type_n the number within its own type, so the two drift apart once types mix. n is right-aligned
// to four places, and the subtraction is unsigned, so n must stay below 10000. For example,
// line(3, "ERROR", 1, "f", "m") gives "   3 <ERROR # 1> from function "f" : m" and a line end.
std::string line(int n, const char* type, int type_n, const std::string& from, const std::string& msg) {
  std::string count = std::to_string(n);
  return std::string(4 - count.size(), ' ') + count + " <" + type + " # " + std::to_string(type_n) +
         "> from function \"" + from + "\" : " + msg + "\n";
}

// Puts a CR before each LF and copies the rest unchanged. The input must have plain LF ends, since
// a CR LF already in it would become CR CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text ends right after the [Data] heading so that a case can append its subsections directly.
// With NbSamples=0 a project that reads well still ends at the option check, which is why even the
// good cases expect exit status 1.
const std::string kProfile =
    "[Profile]\n  Title=\"Files\"\n  NbSamples=0\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n"
    "[Data]\n";

// The comment after the h2 row is part of the test: the reader has to drop it and still take h2 as
// ACGA.
const std::string kList = "[[HaplotypeDefinition]]\n  HaplListName=\"list\"\n  HaplList={\n"
                          "    h1 ACGT\n    h2 ACGA   # a comment\n    h3 TCGA\n  }\n";

// Stops before MatrixData, so each case adds its own data block, an EXTERN reference, a wrong word
// or nothing at all.
std::string matrix_head(int size = 3, const char* position = "COLUMN") {
  return "[[DistanceMatrix]]\n  MatrixName=\"m\"\n  MatrixSize=" + std::to_string(size) +
         "\n  LabelPosition=" + position + "\n";
}

// A lower triangle with its diagonal, each row led by its label: "h3 2 1 0" holds the distances
// from h3 to h1, to h2 and to itself. The same rows serve inside braces and as the content of an
// external file.
const std::string kColumnRows = "h1 0\nh2 1 0\nh3 2 1 0\n";
// Built from kColumnRows while the program starts up. Constants of one source file are initialised
// in the order they are written, so this one must stay below kColumnRows.
const std::string kColumnMatrix = matrix_head() + "  MatrixData={\n" + kColumnRows + "}\n";

// Writes the project and its side files (LF or CR LF), runs the engine and returns the masked log.
std::string run(const std::string& project, const Files& files, bool windows_lines, int* status) {
  // The project and the side files both go through this helper, so one flag switches the line ends
  // of all of them together.
  auto put = [&](const std::string& name, const std::string& text) {
    write_file(name, windows_lines ? crlf(text) : text);
  };
  // The names are relative and land in the working directory, so a caller sets up its TempDir
  // before calling.
  put("proj_AMO.zrp", project);
  for (const auto& [name, text] : files) put(name, text);
  // Written without put, so the settings keep LF ends in both passes and a difference between the
  // two logs can come only from the project or its side files.
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=1\n");
  *status = e2e::run_program("zorcorefinalAMO");
  // The finish file is expected although the callers expect a failing status. EXPECT is used
  // because the ASSERT macros of gtest need a function that returns void.
  EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
  // Elapsed times differ from run to run. The expected texts have <ms> in their place, and the LF
  // and CR LF logs could not be compared as equal strings without the masking.
  return e2e::masked(read_file("Zorvan.log"));
}

// The log lines between "Reading data section" and the next progress line that is not part of [Data].
std::string data_section(const std::string& log) {
  // The result runs from after this heading to the very end of the log, so an expected text must
  // also include the closing lines of the run. If the heading is missing, a marker and the whole
  // log come back, which makes the comparison fail with the full log in view.
  const std::string head = "Reading data section in input file ...\n";
  const std::size_t start = log.find(head);
  if (start == std::string::npos) return "<no data section>\n" + log;
  return log.substr(start + head.size());
}

// The end of a log whose run stops at the option check; n is the running count of its report and errors
// the count of ERROR reports before it.
std::string stops_at_check(int n = 1, int errors = 0) {
  // The ERROR number is errors + 1, while n also counts INFO and WARNING reports. After two INFO
  // reports a case passes n=3 and leaves errors at 0, which gives "   3 <ERROR # 1>".
  return "\n------------------------------------------------------------------------\n"
         "  Check of all selected options...\n" +
         line(n, "ERROR", errors + 1, "Project::make_run_possible()", "no samples have been defined") +
         "\nOne of these jobs is not possible with this data,\n"
         "for more details look into 'zorvan.log'\n"
         "Error during run of proj_AMO.zrp\n";
}

// Closes the log of a project that could not be opened. It is kept out of the case table and added
// at the comparison, after any report from with_failure_report.
const std::string kFailedOpening = "Error opening project... proj_AMO.zrp\nError during run of proj_AMO.zrp\n";

// An opening that fails where its readers only warned gets the run's own error report.
std::string with_failure_report(const std::string& data_log) {
  // A log that already holds an ERROR report is returned unchanged, as the run adds its own report
  // only when there is none.
  if (data_log.find(" <ERROR # ") != std::string::npos) return data_log;
  int reports = 0;
  // Counts reports of any type by the phrase they share, and ++at moves past the last match so
  // that it is not found again. With one WARNING in the log the count is 1, and the added line is
  // report 2 but ERROR # 1.
  for (std::size_t at = 0; (at = data_log.find("> from function \"", at)) != std::string::npos; ++at) ++reports;
  return data_log + line(reports + 1, "ERROR", 1, "Project::run()", "unable to open project file");
}

// One project with its side files, keyed by file name. In the table of broken projects data_log
// holds just the readers' part, and the closing lines are added when it is compared.
struct FileCase {
  const char* name;
  std::string project;
  Files files;
  std::string data_log;  // the log from the [Data] heading to its end
};

const std::string kReadList = "\tReading haplotype list ...\n";
const std::string kReadMatrix = "\tReading distance matrix ...\n";
// The tabbed form ends one subsection, while kDataDone below, without a tab, ends the whole data
// section and so is missing from the logs of broken projects.
const std::string kDone = "\tdone ! (<ms> ms)\n";
const std::string kDataDone = "done ! (<ms> ms)\n";

TEST(EngineFiles, ProjectsWithAMatrixAndAListStopAtTheOptionCheck) {
  // With LabelPosition=LINE the labels stand together on the first line and the rows below hold
  // values only.
  const std::string line_matrix = matrix_head(3, "LINE") + "  MatrixData={\nh1 h2 h3\n0\n1 0\n2 1 0\n}\n";
  // No LabelPosition is given although the external files have their labels in the column, so
  // these cases also depend on column being the default.
  const std::string dm_extern = "[[DistanceMatrix]]\n  MatrixSize=3\n  MatrixData=EXTERN \"dist.mat\"\n";
  const std::string hl_extern = "[[HaplotypeDefinition]]\n  HaplListName=\"ext\"\n  HaplList=EXTERN \"haplo.hap\"\n";
  const std::string info17 = line(1, "INFO", 1, "DistMat::read_id_content()", "reading distance matrix in external file");
  // Report numbers run on across subsections: with two external files the matrix gives INFO 1, the
  // list INFO 2, and the option check report 3. The case that is to compute its matrix has its own
  // profile with CompDistMatrix=1. There the given matrix is skipped with a warning and without a
  // "Reading distance matrix" line, so the check becomes report 2.
  const std::vector<FileCase> cases = {
      {"inline list, then inline matrix with labels in column", kProfile + kList + kColumnMatrix, {},
       kReadList + kDone + kReadMatrix + kDone + kDataDone + stops_at_check()},
      {"inline matrix with labels on a line, then the list", kProfile + line_matrix + kList, {},
       kReadMatrix + kDone + kReadList + kDone + kDataDone + stops_at_check()},
      {"closing brace of the matrix after blanks", kProfile + matrix_head() + "  MatrixData={\n" + kColumnRows +
                                                          "   }\n" + kList,
       {}, kReadMatrix + kDone + kReadList + kDone + kDataDone + stops_at_check()},
      {"values above 1000 and in exponent form",
       kProfile + matrix_head() + "  MatrixData={\nh1 0\nh2 1234.5 0\nh3 2e3 99999 0\n}\n", {},
       kReadMatrix + kDone + kDataDone + stops_at_check()},
      {"both in external files of the working directory", kProfile + dm_extern + hl_extern,
       {{"dist.mat", "# labels in column\nh1 0\nh2 1 0\nh3 2 1 0\n"}, {"haplo.hap", "h1 ACGT\nh2 ACGA\nh3 TCGA\n"}},
       kReadMatrix + info17 + kDone + kReadList +
           line(2, "INFO", 2, "Haplo_DB::read_id_content()", "reading haplotype list in external file") + kDone +
           kDataDone + stops_at_check(3)},
      {"external files found without regard to case", kProfile + dm_extern + hl_extern,
       {{"DIST.mat", kColumnRows}, {"Haplo.HAP", "h1 ACGT\n"}},
       kReadMatrix + info17 + kDone + kReadList +
           line(2, "INFO", 2, "Haplo_DB::read_id_content()", "reading haplotype list in external file") + kDone +
           kDataDone + stops_at_check(3)},
      {"matrix ignored when it is to be computed",
       "[Profile]\n  Title=\"Files\"\n  NbSamples=0\n  DataType=DNA\n  GenotypicData=0\n  CompDistMatrix=1\n[Data]\n" +
           kColumnMatrix + kList,
       {},
       line(1, "WARNING", 1, "Project::open()", "distance matrix in project file is ignored") + kReadList + kDone +
           kDataDone + stops_at_check(2)},
  };
  for (const FileCase& c : cases) {
    // Kept outside the inner loop so that the log of the LF pass is still there for the CR LF
    // pass.
    std::string lf_log;
    // LF has to come first, since it fills lf_log and is itself held against the written
    // expectation.
    for (bool windows : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (windows ? " (CR LF)" : " (LF)"));
      // A new directory for each pass, so that no log, finish file or side file of an earlier run
      // can satisfy a check.
      testsupport::TempDir dir;
      int status = 0;
      const std::string log = run(c.project, c.files, windows, &status);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(data_section(log), c.data_log) << log;
      // Compares whole logs, including the part before the data section that data_section cuts
      // off.
      if (windows) EXPECT_EQ(log, lf_log);
      else lf_log = log;
    }
  }
}

// Reading errors must end the run before the option check. A failure in the matrix is reported
// where it is found and again by get_settings as an ERROR. A failure in the list climbs the same
// way but ends in a WARNING about an invalid keyword.
TEST(EngineFiles, BrokenMatrixOrListIsReportedAndTheRunStops) {
  const std::string gs = "DistMat::get_settings( ifstream& ifs)";
  const std::string ric = "DistMat::read_id_content()";
  const std::string rmd = "DistMat::read_MatrixData()";
  const std::string e24 = "error while reading distance matrix";
  const std::string hgs = "Haplo_DB::get_settings(ifstream& ifs)";
  const std::string hic = "Haplo_DB::read_id_content()";
  const std::string w41 = "invalid keyword in section [HaplotypeDefinition]";
  // Ends right after "HaplList=", so a case goes on with a brace, a wrong word or EXTERN.
  const std::string list_head = "[[HaplotypeDefinition]]\n  HaplListName=\"list\"\n  HaplList=";
  const std::string i17 = "reading distance matrix in external file";
  // Differs from e24 by its ending. A failed external matrix gives both: this one from
  // read_id_content, then e24 from get_settings.
  const std::string e18 = "error while reading distance matrix in external file";
  const std::string i35 = "reading haplotype list in external file";
  const std::vector<FileCase> cases = {
      {"negative matrix size", kProfile + "[[DistanceMatrix]]\n  MatrixSize=-3\n" + kList, {},
       kReadMatrix + line(1, "ERROR", 1, ric, "invalid value assigned to \"MatrixSize\"") +
           line(2, "ERROR", 2, gs, e24)},
      {"unknown label position", kProfile + matrix_head(3, "DIAGONAL") + "  MatrixData={\n" + kColumnRows + "}\n", {},
       kReadMatrix + line(1, "ERROR", 1, ric, "invalid value assigned to \"LabelPosition\"") +
           line(2, "ERROR", 2, gs, e24)},
      {"a profile keyword in the matrix", kProfile + matrix_head() + "  Title=\"t\"\n", {},
       kReadMatrix + line(1, "ERROR", 1, ric, "\"MatrixData\" section not found") + line(2, "ERROR", 2, gs, e24)},
      {"a word that is no keyword", kProfile + matrix_head() + "  Colour=red\n", {},
       kReadMatrix + line(1, "WARNING", 1, gs, "unexpected keyword in [DistanceMatrix] section")},
      {"data before the size", kProfile + "[[DistanceMatrix]]\n  MatrixData={\n" + kColumnRows + "}\n", {},
       kReadMatrix + line(1, "ERROR", 1, ric, "no value assigned to \"MatrixSize\"") + line(2, "ERROR", 2, gs, e24)},
      {"a word other than EXTERN", kProfile + matrix_head() + "  MatrixData=INLINE\n", {},
       kReadMatrix + line(1, "ERROR", 1, ric, "unexpected keyword after \"MatrixData\"") +
           line(2, "ERROR", 2, gs, e24)},
      {"EXTERN without a file name", kProfile + matrix_head() + "  MatrixData=EXTERN\n", {},
       kReadMatrix + line(1, "ERROR", 1, ric, "missing file name for external distance matrix") +
           line(2, "ERROR", 2, gs, e24)},
      {"external matrix file missing", kProfile + matrix_head() + "  MatrixData=EXTERN \"absent.mat\"\n", {},
       kReadMatrix + line(1, "INFO", 1, ric, i17) + line(2, "ERROR", 1, ric, e18) + line(3, "ERROR", 2, gs, e24)},
      {"external matrix with a negative value", kProfile + matrix_head() + "  MatrixData=EXTERN \"bad.mat\"\n",
       {{"bad.mat", "h1 0\nh2 1 0\nh3 2 -1 0\n"}},
       kReadMatrix + line(1, "INFO", 1, ric, i17) +
           line(2, "ERROR", 1, rmd + "->line 3, column 2", "error while reading distance matrix") +
           line(3, "ERROR", 2, ric, e18) + line(4, "ERROR", 3, gs, e24)},
      {"a value with a sign inside a row", kProfile + matrix_head() + "  MatrixData={\nh1 0\nh2 1 0\nh3 2 -1 0\n}\n",
       {},
       kReadMatrix + line(1, "ERROR", 1, rmd + "->line 3, column 2", "error while reading distance matrix") +
           line(2, "ERROR", 2, gs, e24)},
      {"a value with a sign at a row start", kProfile + matrix_head(3, "LINE") + "  MatrixData={\nh1 h2 h3\n0\n-1 0\n",
       {},
       kReadMatrix + line(1, "ERROR", 1, rmd + "->line 2, column 1", "error while reading distance matrix") +
           line(2, "ERROR", 2, gs, e24)},
      {"a row with a value too many", kProfile + matrix_head(3, "LINE") + "  MatrixData={\nh1 h2 h3\n0\n1 0 7\n2 3 0\n}\n",
       {},
       kReadMatrix +
           line(1, "ERROR", 1, rmd + "->Line 2 contains more than 2 distances.", "error while reading distance matrix") +
           line(2, "ERROR", 2, gs, e24)},
      {"labels split over two lines", kProfile + matrix_head(3, "LINE") + "  MatrixData={\nh1 h2\nh3\n0\n1 0\n2 1 0\n}\n",
       {},
       kReadMatrix + line(1, "ERROR", 1, rmd, "missing haplotype label(s)") + line(2, "ERROR", 2, gs, e24)},
      {"a letter as a value", kProfile + matrix_head() + "  MatrixData={\nh1 0\nh2 x 0\nh3 2 1 0\n}\n", {},
       kReadMatrix + line(1, "ERROR", 1, rmd + "->line 2, column 1", "error while reading distance matrix") +
           line(2, "ERROR", 2, gs, e24)},
      {"the same haplotype twice", kProfile + list_head + "{\n    h1 ACGT\n    h1 ACGA\n  }\n", {},
       kReadList + line(1, "ERROR", 1, "Haplo_DB::read_haplotype() (\"h1\")", "haplotype already defined") +
           line(2, "ERROR", 2, hic, "error while reading haplotype list") + line(3, "WARNING", 1, hgs, w41)},
      {"an identifier without data", kProfile + list_head + "{\n    h1 ACGT\n    h2\n  }\n", {},
       kReadList + line(1, "ERROR", 1, "Haplo_DB::read_haplotype() (\"h2\")", "missing haplotype data") +
           line(2, "ERROR", 2, hic, "error while reading haplotype list") + line(3, "WARNING", 1, hgs, w41)},
      {"a character that is no DNA", kProfile + list_head + "{\n    h1 AC;GT\n  }\n", {},
       kReadList + line(1, "ERROR", 1, "HaploDef::read_data()", "invalid DNA data") +
           line(2, "ERROR", 2, "Haplo_DB::read_haplotype()", "unable to read haplotype data") +
           line(3, "ERROR", 3, hic, "error while reading haplotype list") + line(4, "WARNING", 1, hgs, w41)},
      {"a word other than EXTERN after HaplList", kProfile + list_head + "INLINE\n", {},
       kReadList + line(1, "ERROR", 1, hic, "invalid keyword assigned to \"HaplList\"") +
           line(2, "WARNING", 1, hgs, w41)},
      {"no brace after HaplList", kProfile + list_head + "(\n  h1 ACGT\n", {},
       kReadList + line(1, "ERROR", 1, hic, "missing braces after HaplList") + line(2, "WARNING", 1, hgs, w41)},
      {"no closing brace before the next subsection",
       kProfile + list_head + "{\n    h1 ACGT\n\n" + kColumnMatrix, {},
       kReadList + line(1, "ERROR", 1, hic, "missing braces after HaplList") + line(2, "WARNING", 1, hgs, w41)},
      {"external list file missing", kProfile + list_head + "EXTERN \"absent.hap\"\n", {},
       kReadList + line(1, "INFO", 1, hic, i35) + line(2, "ERROR", 1, hic, "unable to open external haplotype file") +
           line(3, "WARNING", 1, hgs, w41)},
      {"external list with bad data", kProfile + list_head + "EXTERN \"bad.hap\"\n",
       {{"bad.hap", "h1 ACGT\nh2 AC*GT\n"}},
       kReadList + line(1, "INFO", 1, hic, i35) + line(2, "ERROR", 1, "HaploDef::read_data()", "invalid DNA data") +
           line(3, "ERROR", 2, "Haplo_DB::read_haplotype()", "unable to read haplotype data") +
           line(4, "ERROR", 3, hic, "error while reading external haplotype file") + line(5, "WARNING", 1, hgs, w41)},
      {"a good list, then a broken matrix", kProfile + kList + matrix_head() + "  MatrixData={\nh1 0\nh2 1 0 5\n}\n",
       {},
       kReadList + kDone + kReadMatrix +
           line(1, "ERROR", 1, rmd + "->Line 2 contains more than 2 distances.", "error while reading distance matrix") +
           line(2, "ERROR", 2, gs, e24)},
      {"five subsections",
       kProfile + kList + kColumnMatrix + kList + kColumnMatrix + kList, {},
       kReadList + kDone + kReadMatrix + kDone + kReadList + kDone + kReadMatrix + kDone + kReadList + kDone +
           line(1, "ERROR", 1, "Project::open()", "too many sub-sections found (max=4)")},
  };
  for (const FileCase& c : cases) {
    std::string lf_log;
    for (bool windows : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (windows ? " (CR LF)" : " (LF)"));
      testsupport::TempDir dir;
      int status = 0;
      const std::string log = run(c.project, c.files, windows, &status);
      EXPECT_EQ(status, 1);
      // Puts the expected end together in log order: the readers' reports, the run's own error if
      // they gave none, then the two closing lines.
      EXPECT_EQ(data_section(log), with_failure_report(c.data_log) + kFailedOpening) << log;
      EXPECT_EQ(log.find("Check of all selected options"), std::string::npos);
      // The result file is checked as well, because a project that failed to open must not leave
      // its description there.
      const std::string result = e2e::masked(read_file("proj_AMO.zrf"));
      EXPECT_EQ(result.find("Project information"), std::string::npos) << result;
      if (windows) EXPECT_EQ(log, lf_log);
      else lf_log = log;
    }
  }
}

// The given list and matrix carry a whole data-preparation run with samples that name the list's entries.
TEST(EngineFiles, SamplesUseTheGivenListAndMatrix) {
  // The samples give haplotype labels and counts without sequences, so they depend on the list
  // read before them. The counts add up to the sizes: 2 + 1 = 3 for a, and 2 for b.
  const std::string project =
      "[Profile]\n  Title=\"Files\"\n  NbSamples=2\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n"
      "[Data]\n" +
      kList + kColumnMatrix +
      "[[Samples]]\n  SampleName=\"a\"\n  SampleSize=3\n  SampleData={\n    h1 2\n    h2 1\n  }\n"
      "  SampleName=\"b\"\n  SampleSize=2\n  SampleData={\n    h3 2\n  }\n";
  std::string lf_log;
  for (bool windows : {false, true}) {
    SCOPED_TRACE(windows ? "CR LF" : "LF");
    testsupport::TempDir dir;
    write_file("proj_AMO.zrp", windows ? crlf(project) : project);
    // This test writes its files itself because run() fixes TaskNumber at 1, and here another task
    // is needed that finishes with status 0.
    write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=4096\n");
    EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
    const std::string log = e2e::masked(read_file("Zorvan.log"));
    // The search text has no closing part, so a report with any number is caught. Warnings are
    // excluded too, which shows that the matrix was not set aside as ignored.
    EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("<WARNING"), std::string::npos) << log;
    // Searched as one joined string, so list, matrix and samples must follow each other directly,
    // with no report in between.
    EXPECT_NE(log.find(kReadList + kDone + kReadMatrix + kDone + "\tReading sample data ...\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Successful run of proj_AMO.zrp\n"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists("com_finish2.txt"));
    if (windows) EXPECT_EQ(log, lf_log);
    else lf_log = log;
  }
}

}  // namespace
