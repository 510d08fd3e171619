/*
 * Checks the distance matrix through text: keyword blocks go in through the reader, and the tests
 * compare the resulting entries, labels and name with expected values, mostly together with the
 * exact log text. The fixture gives each test a temporary directory and a newly started log, so
 * message numbers begin at 1. Table tests restart the log before each case that should fail. The
 * later tests turn to the writer, feed its output back into the reader, and then cover assignment,
 * reset, resizing and the lookup that fetches only the name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "platform/input_text.h"
#include "tests/support/test_support.h"

namespace {

class DistMatTest : public ::testing::Test {
protected:
  // Constructed before SetUp and destroyed after TearDown, so the log is opened once this object
  // exists and the error state is reset before it goes.
  testsupport::TempDir dir;
  void SetUp() override { fresh_log(); }
  void TearDown() override { E.reset_for_tests(); }
  static std::string log() { return testsupport::read_file("Zorvan.log"); }
  // Called again inside table loops: each case expects its numbering to begin at 1 and compares
  // the log from its first character.
  static void fresh_log() {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }

  // Reads the keywords of a [[DistanceMatrix]] subsection held in text.
  static int read(DistMat& m, const std::string& text) {
    // The FromText tag makes the second argument the content itself; without the tag, as in the
    // hand-over test, the argument is a file name.
    platform::InputText in(platform::InputText::FromText{}, text);
    return m.get_settings(in);
  }
};

// Builds one expected log line. n counts all messages and is right-aligned to four columns; type_n
// counts only those of the same type. An INFO followed by an ERROR therefore gives "   1 <INFO #
// 1>" and then "   2 <ERROR # 1>". n may have at most four digits, because the padding is an
// unsigned difference.
std::string line(int n, const char* type, int type_n, const std::string& from, const std::string& msg) {
  std::string count = std::to_string(n);
  return std::string(4 - count.size(), ' ') + count + " <" + type + " # " + std::to_string(type_n) +
         "> from function \"" + from + "\" : " + msg + "\n";
}

// Supplies the name and size that expect_h123 checks, so inputs built on it only add labels and
// data.
const std::string kHeader = "MatrixName=\"m\"\nMatrixSize=3\n";

void expect_h123(const DistMat& m) {
  EXPECT_EQ(m.dim, 3);
  EXPECT_EQ(m.label_count(), 3);
  EXPECT_EQ(m(2, 1), 3.0f);
  // The swapped indices must give the same value as (2, 1), although the input holds only the
  // lower triangle.
  EXPECT_EQ(m(1, 2), 3.0f);
  EXPECT_EQ(m(2, 0), 2.0f);
  EXPECT_EQ(m(1, 0), 1.0f);
  // Guards the label lookups below. ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(m.labels().size(), 3u);
  EXPECT_EQ(m.label(0), "h1");
  EXPECT_EQ(m.label(2), "h3");
  EXPECT_EQ(m.matrix_name(), "m");
}

TEST_F(DistMatTest, ReadsBothLabelPositions) {
  // LINE puts all labels on one row above the triangle, while column puts one at the start of each
  // row. The third form names no position and is still read as column, so that is the default; it
  // also mixes comments and an empty line into the data.
  const std::string forms[] = {
      kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1 0\n2 3 0\n}\n",
      kHeader + "LabelPosition=column\nMatrixData={\nh1 0\nh2 1 0\nh3 2 3 0\n}\n",
      kHeader + "MatrixData={\n# comment line\nh1 0\n\nh2 1 0   # trailing\nh3 2 3 0\n}\n[[Samples]]\n",
      // white space before the closing brace, as the writer leaves it
      kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1 0\n2 3 0\n\t\t}\n",
      kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3   \n0\n1 0\n2 3 0 }\n",
  };
  for (const auto& text : forms) {
    SCOPED_TRACE(text);
    DistMat m;
    EXPECT_EQ(read(m, text), 1);
    expect_h123(m);
  }
  // Checked once after the loop, so a warning from any of the forms would show here.
  EXPECT_EQ(log(), "");
}

TEST_F(DistMatTest, ColumnBlocksFixTheirWidthFromTheFirstShortRow) {
  DistMat m;
  // Row c would hold three values in a full triangle but carries two, which fixes the block at two
  // columns: "d 4 5" fills (3,0) and (3,1). The labels c and d then return for the second block,
  // where "c 0" is (2,2) and "d 6 0" is (3,2) and (3,3).
  EXPECT_EQ(read(m, "MatrixSize=4\nMatrixData={\na 0\nb 1 0\nc 2 3\nd 4 5\nc 0\nd 6 0\n}\n"), 1);
  EXPECT_EQ(m(3, 1), 5.0f);
  EXPECT_EQ(m(3, 2), 6.0f);
  EXPECT_EQ(m(2, 2), 0.0f);
  EXPECT_EQ(m(2, 0), 2.0f);
  EXPECT_EQ(m.label(3), "d");
  EXPECT_EQ(log(), "");
}

TEST_F(DistMatTest, EveryReportWithItsFunctionText) {
  // The function text is part of the expected line, and the row reader appends the position to it
  // in several reports.
  const std::string id = "DistMat::read_id_content()";
  const std::string data = "DistMat::read_MatrixData()";
  const std::string settings_fn = "DistMat::get_settings( ifstream& ifs)";
  const std::string e24 = "error while reading distance matrix";
  struct Case {
    std::string text;
    std::string log;
  } cases[] = {
      {"MatrixSize=0\nMatrixData={\n0\n}\n",
       line(1, "ERROR", 1, id, "no value assigned to \"MatrixSize\"") + line(2, "ERROR", 2, settings_fn, e24)},
      {"MatrixSize=x\n", line(1, "ERROR", 1, id, "no value assigned to \"MatrixSize\"") +
                             line(2, "ERROR", 2, settings_fn, e24)},
      {"MatrixSize=-2\n", line(1, "ERROR", 1, id, "invalid value assigned to \"MatrixSize\"") +
                              line(2, "ERROR", 2, settings_fn, e24)},
      {"LabelPosition=diagonal\n", line(1, "ERROR", 1, id, "invalid value assigned to \"LabelPosition\"") +
                                       line(2, "ERROR", 2, settings_fn, e24)},
      {"Title=\"x\"\n", line(1, "ERROR", 1, id, "\"MatrixData\" section not found") +
                            line(2, "ERROR", 2, settings_fn, e24)},
      {"Colour=red\n", line(1, "WARNING", 1, settings_fn, "unexpected keyword in [DistanceMatrix] section")},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2\nh3\n0\n1 0\n2 3 0\n}\n",
       line(1, "ERROR", 1, data, "missing haplotype label(s)") + line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3 h4\n0\n1 0\n2 3 0\n}\n",
       line(1, "ERROR", 1, data, "error while reading haplotype labels") + line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1 0 7\n2 3 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()->Line 2 contains more than 2 distances.", e24) +
           line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1 0\n2 -1 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()->line 3, column 2", e24) +
           line(2, "ERROR", 2, settings_fn, e24)},
      // a value row that starts with a sign or a point
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1 0\n-2 1 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()->line 3, column 1", e24) +
           line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n.5 0\n2 1 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()->line 2, column 1", e24) +
           line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1e999 0\n2 1 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData() (line 2, column 1)", e24) +
           line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1 0\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()->line 3, column 1", e24) +
           line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "LabelPosition=LINE\nMatrixData={\nh1 h2 h3\n0\n1 0\n2 3 0\nx\n",
       line(1, "ERROR", 1, id, "error while reading haplotype labels") + line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "MatrixData=EXTERN\n", line(1, "ERROR", 1, id, "missing file name for external distance matrix") +
                                            line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "MatrixData=inline\n", line(1, "ERROR", 1, id, "unexpected keyword after \"MatrixData\"") +
                                            line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "MatrixData=EXTERN \"absent.mat\"\n",
       line(1, "INFO", 1, id, "reading distance matrix in external file") +
           line(2, "ERROR", 1, id, "error while reading distance matrix in external file") +
           line(3, "ERROR", 2, settings_fn, e24)},
      {kHeader + "MatrixData=(\n", line(1, "ERROR", 1, id, "error while reading distance matrix data") +
                                       line(2, "ERROR", 2, settings_fn, e24)},
      {kHeader + "HaplLabels={a b}\n",
       line(1, "ERROR", 1, id, "missing haplotype label(s)") + line(2, "ERROR", 2, settings_fn, e24)},
      // a label with no value at all would make a block without columns
      {"MatrixSize=2\nMatrixData={\na\nb 1 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()->line 1, column 1", e24) +
           line(2, "ERROR", 2, settings_fn, e24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fresh_log();
    DistMat m;
    // The unknown keyword returns 0 as well, although it logs just a warning.
    EXPECT_EQ(read(m, c.text), 0);
    EXPECT_EQ(log(), c.log);
  }
}

// A declared size that the data do not fill fails with the report of the first missing label or
// row, and nothing is allocated for the entries that are not there (a few bytes once made the
// reader zero-fill a triangle of gigabytes).
TEST_F(DistMatTest, DeclaredSizeTheDataDoNotFillAllocatesNothingForIt) {
  const std::string e24 = "error while reading distance matrix";
  const std::string missing = "missing haplotype label(s)";
  testsupport::write_file("short.mat", "a 0\nb 1 0\n");
  // Only the beginning of the log is given, since the cause of the failure is what matters here
  // and the reports that follow it are not compared. A full triangle for 49993 would need 49993 *
  // 49994 / 2, about 1.25 billion entries; 2147483647 is the largest 32-bit int.
  const struct {
    const char* text;
    std::string first_report;
  } cases[] = {
      {"MatrixSize=49993\nMatrixData={\n}\n", line(1, "ERROR", 1, "DistMat::read_MatrixData()->line 1, column 1", e24)},
      {"MatrixSize=49993\nMatrixData={\na 0\nb 1 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()->Line 2 contains more than 2 distances.", e24)},
      {"MatrixSize=2147483647\nHaplLabels={a b}\n", line(1, "ERROR", 1, "DistMat::read_id_content()", missing)},
      {"MatrixSize=2147483647\nLabelPosition=LINE\nMatrixData={\na b c\n0\n1 0\n}\n",
       line(1, "ERROR", 1, "DistMat::read_MatrixData()", missing)},
      {"MatrixSize=49993\nMatrixData=EXTERN \"short.mat\"\n",
       line(1, "INFO", 1, "DistMat::read_id_content()", "reading distance matrix in external file") +
           line(2, "ERROR", 1, "DistMat::read_MatrixData()", missing)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fresh_log();
    DistMat m;
    EXPECT_EQ(read(m, c.text), 0);
    EXPECT_EQ(log().substr(0, c.first_report.size()), c.first_report);
    // No case supplies more than three labels, so a larger size here would mean that storage
    // followed the declared number and not the data.
    EXPECT_LE(m.dim, 3);
    EXPECT_LE(m.labels().size(), 3u);
  }
}

TEST_F(DistMatTest, ReadsAnExternalFile) {
  // Unlike an inline block, the file has no closing brace, and its last row ends without a line
  // break; the end of the file has to finish both.
  testsupport::write_file("ext.mat", "# distances\nh1 h2 h3\n0\n1 0\n2 3 0");
  DistMat m;
  EXPECT_EQ(read(m, "MatrixName=\"m\"\nMatrixSize=3\nLabelPosition=LINE\nMatrixData=EXTERN \"ext.mat\"\n"), 1);
  EXPECT_EQ(m(2, 1), 3.0f);
  EXPECT_EQ(m.label(1), "h2");
  // The path of the external file replaces the "m" set earlier by MatrixName.
  EXPECT_EQ(m.matrix_name(), current_directory() + "ext.mat");
  EXPECT_EQ(log(), line(1, "INFO", 1, "DistMat::read_id_content()", "reading distance matrix in external file"));
}

TEST_F(DistMatTest, HaplLabelsAcceptABraceOnTheLastLabel) {
  DistMat m;
  // The brace touches the last label and must be cut off, giving "c" and not "c}". The labels
  // alone are enough for success, with no MatrixData. In the spaced form below, the braces stand
  // apart and the keyword after them must still be read.
  EXPECT_EQ(read(m, "MatrixSize=3\nHaplLabels={a b c}\n"), 1);
  EXPECT_EQ(m.label(2), "c");
  DistMat spaced;
  EXPECT_EQ(read(spaced, "MatrixSize=3\nHaplLabels= { x y z }\nMatrixName=\"q\"\n"), 1);
  EXPECT_EQ(spaced.label(0), "x");
  EXPECT_EQ(spaced.matrix_name(), "q");
  EXPECT_EQ(log(), "");
}

TEST_F(DistMatTest, ReadsTheHandOverMatrixWithLabelsOnTop) {
  // The layout of "SSDP_matrix.txt": 1 .. n each with a blank, an empty line, rows of %7.5f and a blank.
  const int n = 4;
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + " ";
  text += "\n\n";
  // Gives each cell its own value, so a swapped or shifted cell shows: (3,2) is 32.5 and (2,2) is
  // 0.75. All are exact in five decimals, and the diagonal is not zero, so it must come from the
  // file.
  auto value = [](int i, int j) { return i == j ? 0.25 * (i + 1) : 10.0 * i + j + 0.5; };
  char cell[32];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      std::snprintf(cell, sizeof cell, "%7.5f ", value(i, j));
      text += cell;
    }
    text += "\n";
  }
  testsupport::write_file("SSDP_matrix.txt", text);
  DistMat m;
  // This file has no keywords, so size and label position have to be set before read_MatrixData is
  // called directly. Position 0 means labels on top.
  m.set_size(n);
  m.set_label_position(0);
  platform::InputText in("SSDP_matrix.txt");
  EXPECT_EQ(m.read_MatrixData(in), 1);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(m.label(i), std::to_string(i + 1));
    for (int j = 0; j <= i; ++j) EXPECT_FLOAT_EQ(m(i, j), static_cast<float>(value(i, j)));
  }
  EXPECT_EQ(log(), "");
  // One label short on the first line
  DistMat big;
  // Five labels are expected but the line holds four. With get_settings not involved, the log gets
  // a single error and no general one after it.
  big.set_size(n + 1);
  big.set_label_position(0);
  platform::InputText again("SSDP_matrix.txt");
  EXPECT_EQ(big.read_MatrixData(again), 0);
  EXPECT_EQ(log(), line(1, "ERROR", 1, "DistMat::read_MatrixData()", "missing haplotype label(s)"));
}

TEST_F(DistMatTest, WriterProducesTheBlock) {
  DistMat m;
  EXPECT_EQ(read(m, "MatrixName=\"dm\"\nMatrixSize=2\nMatrixData={\na 0\nb 0.5 0\n}\n"), 1);
  std::ostringstream os;
  // The input had its labels in the column form, yet the writer puts them on one line, each
  // followed by a blank. Values take ten columns with five decimals.
  os << m;
  EXPECT_EQ(os.str(),
            "\t[[DistanceMatrix]]\n\n\t\tMatrixName= \"dm\"\n\t\tMatrixSize= 2\n\t\tLabelPosition=LINE\n"
            "\t\tMatrixData={\na b \n   0.00000\n   0.50000   0.00000\n\t\t}\n");
  // A matrix that was never sized writes nothing at all, not even the heading.
  DistMat empty;
  std::ostringstream none;
  none << empty;
  EXPECT_EQ(none.str(), "");
  EXPECT_EQ(log(), "");
}

TEST_F(DistMatTest, WriterWithoutLabelsReportsInfo) {
  DistMat m;
  // A size and a label count are set but no label texts. The block is still written, with an empty
  // line where the labels would stand, and an INFO is logged.
  m.create(1);
  m.set_label_count(1);
  std::ostringstream os;
  os << m;
  EXPECT_NE(os.str().find("MatrixData={\n\n   0.00000\n"), std::string::npos);
  EXPECT_EQ(log(), line(1, "INFO", 1, "operator <<(ostream& os, DistMat& DM)", "missing haplotype label(s)"));
}

// Writes m as a block and reads the block back.
int round_trip(DistMat& m, DistMat& back) {
  std::ostringstream os;
  os << m;
  std::string text = os.str();
  const auto head = text.find("[[DistanceMatrix]]");
  // -1 tells a missing heading apart from the 0 or 1 that the reader returns.
  if (head == std::string::npos) return -1;
  // 18 is the length of "[[DistanceMatrix]]"; get_settings expects the text after the heading.
  platform::InputText in(platform::InputText::FromText{}, text.substr(head + 18));
  return back.get_settings(in);
}

TEST_F(DistMatTest, WriterAndReaderRoundTrip) {
  std::mt19937 gen(12345);
  // Values from the wide range can need twelve characters, as 899999.50000 does, which is more
  // than the ten-column cell. Neighbouring numbers must stay separated even then, or the block
  // could not be read back.
  std::uniform_real_distribution<float> small(0.0f, 3.0f), wide(0.0f, 900000.0f);
  for (int n : {1, 2, 7, 40}) {
    DistMat m;
    m.set_size(n);
    std::vector<std::string> labels;
    for (int i = 0; i < n; ++i) labels.push_back("hap_" + std::to_string(i));
    m.set_labels(labels);
    m.set_matrix_name("random");
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) m(i, j) = (i + j) % 3 == 0 ? wide(gen) : small(gen);
    DistMat back;
    ASSERT_EQ(round_trip(m, back), 1) << log();
    ASSERT_EQ(back.dim, n);
    EXPECT_EQ(back.labels(), labels);
    EXPECT_EQ(back.matrix_name(), "random");
    // Allows half a unit of the fifth decimal for printing, plus a relative part for float
    // rounding: near 900000 it comes to about 0.09, where adjacent floats lie 0.0625 apart.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) EXPECT_NEAR(back(i, j), m(i, j), 5e-6 + 1e-7 * m(i, j));
  }
  EXPECT_EQ(log(), "");
}

TEST_F(DistMatTest, ConstantModeIsWrittenAsTheFullMatrix) {
  // The computed matrix of frequency data: a triangle of 2 standing for n haplotypes.
  const int n = 5;
  DistMat m;
  m.constant_mode = 1;
  m.create(2);
  // The label count, five, has to decide how many rows are written, not the stored triangle of
  // two. No entry is ever assigned; the mode alone yields 0 on the diagonal and 1 elsewhere.
  m.set_label_count(n);
  m.set_labels({"a", "b", "c", "d", "e"});
  DistMat back;
  ASSERT_EQ(round_trip(m, back), 1) << log();
  ASSERT_EQ(back.dim, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) EXPECT_EQ(back(i, j), i == j ? 0.0f : 1.0f);
  EXPECT_EQ(log(), "");
}

TEST_F(DistMatTest, ResetAssignmentAndSetSize) {
  DistMat m;
  ASSERT_EQ(read(m, kHeader + "MatrixData={\nh1 0\nh2 1 0\nh3 2 3 0\n}\n"), 1);
  m.profile().Title = "T";
  DistMat copy;
  // Set to differ from m, so the check after the assignment proves that the mode is copied too.
  copy.constant_mode = 1;
  copy = m;
  EXPECT_EQ(copy.constant_mode, 0);
  expect_h123(copy);
  EXPECT_EQ(copy.profile().Title, "T");
  m.constant_mode = 1;
  // Clears labels, name, mode and entries but keeps the dimension of 3.
  m.reset();
  EXPECT_EQ(m.label_count(), 0);
  EXPECT_FALSE(m.has_labels());
  EXPECT_EQ(m.matrix_name(), "");
  EXPECT_EQ(m.constant_mode, 0);
  EXPECT_EQ(m.dim, 3);
  EXPECT_EQ(m(2, 1), 0.0f);
  // The copy still holds its values after m was cleared, so the two share no storage.
  expect_h123(copy);
  // Resizing also sets the label count and the length of the label list, which reset had emptied.
  m.set_size(6);
  EXPECT_EQ(m.dim, 6);
  EXPECT_EQ(m.label_count(), 6);
  EXPECT_EQ(m.labels().size(), 6u);
}

TEST_F(DistMatTest, MatrixNameOnly) {
  // An external file name wins over MatrixName, and the file need not exist. Inline data, or
  // EXTERN without a name, gives one fixed text, and input without MatrixData gives "none".
  struct Case {
    std::string text, name;
  } cases[] = {
      {"MatrixName=\"x\"\nMatrixData=EXTERN \"f.mat\"\n", "f.mat"},
      {"MatrixSize=2\nMatrixData={\na 0\n}\n", "Defined In project file"},
      {"MatrixData=EXTERN\n", "Defined In project file"},
      {"MatrixSize=2\n", "none"},
  };
  for (const auto& c : cases) {
    DistMat m;
    platform::InputText in(platform::InputText::FromText{}, c.text);
    m.get_mat_name(in);
    EXPECT_EQ(m.matrix_name(), c.name);
  }
}

}  // namespace
