/*
 * Checks the helpers around a project's output files: the distance matrix file, the result and
 * back-up names, the removal of temporary files and the cleaned copies of input files. The fixture
 * gives each test a directory and a fresh log, and the tests compare whole files, return values
 * and log text. For the matrix file, a small matrix, haplotype list and profile are written out,
 * and one test feeds the written block back to the matrix reader. The cleaner is tried first on
 * single lines and then on a project with an external list, where its copies are read before they
 * are removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/data/haplodef.h"
#include "engine/run/project_output.h"
#include "platform/input_text.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The start-up table of distance names.
const char kNames[10][40] = {"Pairwise difference",
                             "Jukes & Cantor",
                             "Kimura 2P",
                             "Proportion of difference",
                             "Tajima & Nei",
                             "Tamura",
                             "Tamura & Nei",
                             "No. of different alleles (FST)",
                             "",
                             "Sum of squared size difference (RST)"};

// The directory exists before the log is opened in it, since members are constructed ahead of
// SetUp(). Resetting E on both sides keeps messages of one test out of the next.
class ProjectOutputTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  static std::string log() { return testsupport::read_file("Zorvan.log"); }
};

// The method number is no plain index into the table. DNA uses its own entries, so 7 and 9 fall
// back to entry 0 although the table has them. RFLP method 1 is entry 3. Microsatellite methods 0,
// 1 and 2 are entries 7, 8 and 9, and other numbers give entry 9.
TEST_F(ProjectOutputTest, MethodNameByDataType) {
  struct Case {
    int type, method;
    std::string name;
  } cases[] = {
      {DNA, 2, "Kimura 2P"},      {DNA, 0, "Pairwise difference"},  {DNA, 6, "Tamura & Nei"},
      // Codes outside the table compute the default distance of the data type and are named so.
      {DNA, 10, "Pairwise difference"}, {DNA, -1, "Pairwise difference"}, {DNA, 9, "Pairwise difference"},
      {DNA, 7, "Pairwise difference"}, {RFLP, 0, "Pairwise difference"},
      {RFLP, 1, "Proportion of difference"}, {RFLP, 2, "Pairwise difference"},
      {MICROSAT, 0, "No. of different alleles (FST)"},
      {MICROSAT, 1, ""},          {MICROSAT, 2, "Sum of squared size difference (RST)"},
      {MICROSAT, 3, "Sum of squared size difference (RST)"}, {MICROSAT, -1, "Sum of squared size difference (RST)"},
      {STANDARD, 5, "Pairwise difference"}, {FREQUENCY, 1, "Pairwise difference"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dm_out_method_name(c.type, c.method, kNames), c.name) << c.type << " " << c.method;
}

// A complete input for write_dm_out(): two haplotypes at distance 3. The labels of the matrix and
// the ids of the list are the same, h1 and h2, because the file prints both.
struct DmOutData {
  DistMat matrix;
  Haplo_DB list;
  ProfileSettings profile;
  DmOutData() {
    matrix.set_size(2);
    matrix.set_labels({"h1", "h2"});
    matrix.set_matrix_name("computed");
    // Row 1, column 0 lies in the lower triangle, the half that is written to the file.
    matrix(1, 0) = 3.0f;
    for (const char* id : {"h1", "h2"}) {
      HaploDef h;
      h.id = id;
      h.data = std::string(id) == "h1" ? "ACGT" : "ACCA";
      h.total_count = std::string(id) == "h1" ? 7 : 2;
      list.append(h);
    }
    profile.Title = "Test project";
    profile.DataType = DNA;
  }
};

TEST_F(ProjectOutputTest, DmOutLayout) {
  DmOutData d;
  ASSERT_EQ(write_dm_out(d.matrix, d.list, d.profile, 2, kNames), 1);
  // The whole file is compared, so blanks and empty lines count. Distances take ten characters
  // with five decimals, which puts three blanks before 3.00000.
  EXPECT_EQ(testsupport::read_file("DM_Out.mat"),
            "Distance matrix of project: Test project\n\n"
            "     Distance method: Kimura 2P\n\n"
            "\t[[DistanceMatrix]]\n\n\t\tMatrixName= \"computed\"\n\t\tMatrixSize= 2\n\t\tLabelPosition=LINE\n"
            "\t\tMatrixData={\nh1 h2 \n   0.00000\n   3.00000   0.00000\n\t\t}\n\n\n" +
                std::string(93, '-') +
                "\n\n"
                "Corresponding list of Haplotypes: Test project\n\n\n"
                "Ext_Id  \tFreq.\n"
                "h1\t7\tACGT\n"
                "h2\t2\tACCA\n");
  EXPECT_EQ(log(), "");
}

TEST_F(ProjectOutputTest, DmOutBlockReadsBack) {
  DmOutData d;
  // In this mode the size comes from the label count and not from set_size(2): four labels have to
  // read back as a 4 by 4 triangle with 0 on the diagonal and 1 elsewhere.
  d.matrix.constant_mode = 1;  // frequency data: a triangle of 2 for every haplotype
  d.matrix.set_label_count(4);
  d.matrix.set_labels({"a", "b", "c", "d"});
  ASSERT_EQ(write_dm_out(d.matrix, d.list, d.profile, 0, kNames), 1);
  std::string text = testsupport::read_file("DM_Out.mat");
  const auto head = text.find("[[DistanceMatrix]]");
  ASSERT_NE(head, std::string::npos);
  // The reader is given what follows the heading, whose length is 18. The cut before the dashed
  // line drops the haplotype list, which is no part of the matrix block.
  text = text.substr(head + 18, text.find("-----") - head - 18);
  platform::InputText in(platform::InputText::FromText{}, text);
  DistMat back;
  ASSERT_EQ(back.get_settings(in), 1) << log();
  ASSERT_EQ(back.dim, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) EXPECT_EQ(back(i, j), i == j ? 0.0f : 1.0f);
}

// An existing file whose name differs in case is overwritten under its old name, and no second
// file appears beside it. When the file cannot be opened, the result is 0 with a warning in the
// log, not an error.
TEST_F(ProjectOutputTest, DmOutReplacesAFileOfAnotherCaseOrWarns) {
  testsupport::write_file("DM_out.mat", "old");
  DmOutData d;
  ASSERT_EQ(write_dm_out(d.matrix, d.list, d.profile, 0, kNames), 1);
  EXPECT_FALSE(fs::exists("DM_Out.mat"));
  EXPECT_EQ(testsupport::read_file("DM_out.mat").rfind("Distance matrix of project: ", 0), 0u);
  // With the old file gone and a directory in place of DM_Out.mat, there is nothing left that can
  // be opened for writing.
  fs::remove("DM_out.mat");
  fs::create_directory("DM_Out.mat");
  EXPECT_EQ(write_dm_out(d.matrix, d.list, d.profile, 0, kNames), 0);
  EXPECT_EQ(log(), "   1 <WARNING # 1> from function \"Project::write()\" : unable to write distance matrix output file\n");
}

// Removal goes by fixed names and not by extension: dum_zor.zrp goes, keep.zrp stays. The second
// call finds nothing to delete and must not log anything.
TEST_F(ProjectOutputTest, TemporaryFilesAreRemovedWhenPresent) {
  testsupport::write_file("trans_out.txt", "x");
  testsupport::write_file("dum_zor.zrp", "y");
  testsupport::write_file("keep.zrp", "z");
  remove_temporary_files();
  EXPECT_FALSE(fs::exists("trans_out.txt"));
  EXPECT_FALSE(fs::exists("dum_zor.zrp"));
  EXPECT_TRUE(fs::exists("keep.zrp"));
  remove_temporary_files();
  EXPECT_EQ(log(), "");
}

// Leading dots are skipped and the name is then cut at the next dot, so ..hidden.a.b gives hidden.
// An empty project name leaves the bare extensions.
TEST_F(ProjectOutputTest, ResultAndBackupNames) {
  struct Case {
    std::string project, result, backup;
  } cases[] = {
      {"proj_AMO.zrp", "proj_AMO.zrf", "proj_AMO.bac"},
      {"noext", "noext.zrf", "noext.bac"},
      {"..hidden.a.b", "hidden.zrf", "hidden.bac"},
      {"", ".zrf", ".bac"},
  };
  for (const auto& c : cases) {
    std::string r, b;
    build_res_bac_names(c.project, r, b);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(b, c.backup);
  }
}

// Runs of blanks and tabs shrink to one blank, those at the end of a line and comments go, and the
// separator turns into a blank. Between quotes nothing changes: the dot, tab and # in the title
// stay, while the tab and #x after it are dropped. A line of more than 10000 characters is refused
// with 0 and left as it was.
TEST_F(ProjectOutputTest, CleanerLineRules) {
  struct Case {
    char separator;
    std::string in, out;
    int result;
  } cases[] = {
      {0, "a\t b  #comment", "a b", 1},
      {0, "   ", "", 1},
      {0, "  lead   trail  ", " lead trail", 1},
      {'.', "A.C.G", "A C G", 1},
      {0, "#all", "", 1},
      {'.', "Title=\"a.b\t # c\"\t#x", "Title=\"a.b\t # c\"", 1},
      {0, std::string(10001, 'x') + "\t#", std::string(10001, 'x') + "\t#", 0},
  };
  for (const auto& c : cases) {
    cleaner cl(dir.path().string() + "/");
    cl.execute(c.separator, "absent.zrp");  // sets the separator, cleans nothing
    cl.current_line() = c.in;
    EXPECT_EQ(cl.clean_curr_line(), c.result);
    EXPECT_EQ(cl.current_line(), c.out);
  }
}

// Follows a full cycle: clean the project, find the external list it names, clean that too, then
// delete both copies. The originals have to be unchanged at each stage.
TEST_F(ProjectOutputTest, CleanerCopiesProjectAndExternalFilesBesideThem) {
  const std::string project = "[Profile]\n\tTitle=\"t\"   # title\n\tLocusSeparator='.'\n[Data]\n"
                              "\tHaplList = EXTERN \"list.hap\"\n";
  const std::string list = "h1\tA.C\n# only comment\nh2  G.T   \n";
  testsupport::write_file("p.zrp", project);
  testsupport::write_file("list.hap", list);
  const std::string wd = dir.path().string() + "/";
  cleaner cl(wd);
  EXPECT_EQ(cl.get_clean_proj(), nullptr);
  EXPECT_EQ(cl.execute('.', "p.zrp"), 1);
  ASSERT_EQ(cl.input_files().size(), 2u);
  ASSERT_EQ(cl.cleaned_files().size(), 2u);
  // Entry 0 is the project and entry 1 the external list, whose kind is 1.
  EXPECT_EQ(cl.file_kinds()[1], 1);
  EXPECT_EQ(std::string(cl.get_orig_proj()), "p.zrp");
  for (const auto& cleaned : cl.cleaned_files()) {
    EXPECT_NE(cleaned, wd + "p.zrp");
    EXPECT_NE(cleaned, wd + "list.hap");
  }
  // The separator line is rewritten as WHITESPACE, in step with the data, where A.C becomes A C.
  // The name "list.hap" keeps its dot because it is quoted.
  EXPECT_EQ(testsupport::read_file(cl.get_clean_proj()),
            "[Profile]\n Title=\"t\"\nLocusSeparator=WHITESPACE\n[Data]\n HaplList = EXTERN \"list.hap\"\n");
  // A line holding just a comment becomes an empty line and is not dropped, so the copy keeps the
  // line count of the original.
  EXPECT_EQ(testsupport::read_file(cl.cleaned_files()[1]), "h1 A C\n\nh2 G T\n");
  EXPECT_EQ(testsupport::read_file("p.zrp"), project);
  EXPECT_EQ(testsupport::read_file("list.hap"), list);
  // Returns the number of files deleted. The list of names is still filled afterwards, which lets
  // the next line check each one.
  EXPECT_EQ(cl.rm_clean_files(), 2);
  for (const auto& cleaned : cl.cleaned_files()) EXPECT_FALSE(fs::exists(cleaned));
  EXPECT_TRUE(fs::exists("p.zrp"));
  EXPECT_TRUE(fs::exists("list.hap"));
  // A cleaner that has not executed has no copies, so it deletes nothing and returns 0.
  cleaner idle(wd);
  EXPECT_EQ(idle.rm_clean_files(), 0);
}

}  // namespace
