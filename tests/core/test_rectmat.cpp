/*
 * Exercises RectMat through its element operator, allocation calls, text display and binary
 * reader, checking both the values and the exact text that reaches the error log. The fixture
 * resets the global error object E and opens a fresh log before each test, because the log lines
 * carry running numbers that would otherwise depend on earlier tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "tests/support/test_support.h"

namespace {

class RectMatTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  static std::string log() { return testsupport::read_file("Zorvan.log"); }
};

// Builds input for the binary reader: two 4-byte integers, rows then columns, followed by 8-byte
// doubles row by row. The header is not checked against the number of values, so a caller can make
// a file that is too short.
std::string binary_matrix(std::int32_t r, std::int32_t c, const std::vector<double>& values) {
  std::string s(8 + 8 * values.size(), '\0');
  std::memcpy(&s[0], &r, 4);
  std::memcpy(&s[4], &c, 4);
  if (!values.empty()) std::memcpy(&s[8], values.data(), 8 * values.size());
  return s;
}

TEST_F(RectMatTest, ElementsOutsideAreReportedAndLeaveTheDataAlone) {
  RectMat m(3, 2);
  m(2, 1) = 4.0;
  EXPECT_EQ(log(), "");
  // One step past each end of both indices. Each pair is written once and read once, which gives
  // the eight numbered errors expected below.
  const int bad[][2] = {{3, 0}, {0, 2}, {-1, 0}, {0, -1}};
  for (const auto& b : bad) {
    m(b[0], b[1]) = 7.0;
    EXPECT_EQ(m(b[0], b[1]), 0.0);
  }
  double sum = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) sum += m(r, c);
  EXPECT_EQ(sum, 4.0);
  std::string expected;
  for (int n = 1; n <= 8; ++n)
    expected += "   " + std::to_string(n) + " <ERROR # " + std::to_string(n) +
                "> from function \"RectMat::operator()\" : array out of bounds\n";
  EXPECT_EQ(log(), expected);
}

TEST_F(RectMatTest, ConstantModeIgnoresSizeAndStoredValues) {
  RectMat m(2, 2);
  m(1, 1) = 3.0;
  // From here an element is 1 off the diagonal and 0 on it, so the stored 3.0 reads as 0 and index
  // 4 in a 2 by 2 matrix is no error.
  m.constant_mode = 1;
  EXPECT_EQ(m(4, 4), 0.0);
  EXPECT_EQ(m(4, 1), 1.0);
  EXPECT_EQ(m(1, 1), 0.0);
  EXPECT_EQ(log(), "");
}

TEST_F(RectMatTest, AllocationKeepsDataAndDeallocationEmpties) {
  RectMat m(2, 3);
  m(1, 2) = 8.0;
  EXPECT_EQ(m.allocate_matrix(), 1);
  EXPECT_EQ(m(1, 2), 8.0);
  EXPECT_TRUE(m.de_allocate_matrix());
  EXPECT_EQ(m.rows, 0);
  EXPECT_EQ(m.cols, 0);
  EXPECT_FALSE(m.has_data());
  std::ostringstream os;
  m.display_matrix(os);
  EXPECT_EQ(os.str(), "Matrix contains no data\n");
  m(0, 0);
  EXPECT_NE(log().find("RectMat::operator()"), std::string::npos);
}

TEST_F(RectMatTest, DisplayFollowsEveryRowWithAnEmptyLine) {
  RectMat m(2, 2);
  m(0, 0) = 1;
  m(0, 1) = 2;
  m(1, 0) = 3;
  m(1, 1) = 4.5;
  std::ostringstream os;
  m.display_matrix(os);
  EXPECT_EQ(os.str(), "1 2 \n\n3 4.5 \n\n");
}

TEST_F(RectMatTest, BinaryReaderTakesTheHeaderShape) {
  testsupport::write_file("m.bin", binary_matrix(3, 2, {1, 2, 3, 4, 5, 6}));
  RectMat m(1, 1);
  m(0, 0) = 9;
  EXPECT_EQ(m.read_from_file("m.bin"), 1);
  ASSERT_EQ(m.rows, 3);
  ASSERT_EQ(m.cols, 2);
  EXPECT_EQ(m(0, 1), 2.0);
  // Values lie in row order: element (2, 0) is number 2 * 2 + 0 = 4 counting from 0, which is 5.
  EXPECT_EQ(m(2, 0), 5.0);
  EXPECT_EQ(m(2, 1), 6.0);
  EXPECT_EQ(log(), "");
  RectMat f("m.bin");
  EXPECT_EQ(f(1, 1), 4.0);
}

TEST_F(RectMatTest, BinaryReaderReports) {
  struct Case {
    std::string content;  // empty: no file
    std::string line;
  } cases[] = {
      {"", "   1 <ERROR # 1> from function \"RectMat::read_from_file()\" : unable to open matrix file\n"},
      {binary_matrix(2, 3, {1, 2, 3, 4, 5, 6}),
       "   1 <ERROR # 1> from function \"operator>>(istream& is, RectMat& S)\" : error while reading matrix\n"},
      {binary_matrix(2, 2, {1, 2, 3}),
       "   1 <ERROR # 1> from function \"operator>>(istream& is, RectMat& M)\" : error while reading matrix\n"},
      {std::string("\x02\x00", 2),
       "   1 <ERROR # 1> from function \"operator>>(istream& is, RectMat& S)\" : error while reading matrix\n"},
  };
  // read_from_file returns 1 in these failing cases too, so the log line is what shows the
  // failure. The 2 by 3 file is reported although all six of its values are there.
  for (const auto& c : cases) {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    std::remove("m.bin");
    if (!c.content.empty()) testsupport::write_file("m.bin", c.content);
    RectMat m(0, 0);
    EXPECT_EQ(m.read_from_file("m.bin"), 1);
    EXPECT_EQ(log(), c.line);
  }
}

}  // namespace
