/*
 * Exercises the triangular matrix through element access, resizing, constant mode, the two adding
 * operators, copying and printing. Out-of-range indices and unequal sizes do not throw here: they
 * are reported as numbered errors in the log, so the tests compare the whole log text with what
 * they expect. An empty log therefore shows that the accesses before it raised no report.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/trimat.h"
#include "tests/support/test_support.h"

namespace {

class TriMatTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    // The reset comes before the log is opened, so that error numbers start at 1 in each test, as
    // the expected texts require.
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  static std::string log() { return testsupport::read_file("Zorvan.log"); }
};

// Visits only j <= i, so a value that two index orders reach is added once.
float stored_sum(const TriMat& m) {
  float s = 0;
  for (int i = 0; i < m.dim; ++i)
    for (int j = 0; j <= i; ++j) s += m(i, j);
  return s;
}

TEST_F(TriMatTest, EmptyMatrixHasNoRowsAndPrintsNothing) {
  TriMat m(0);
  EXPECT_EQ(m.dim, 0);
  std::ostringstream os;
  m.print_data(os);
  EXPECT_EQ(os.str(), "");
  m.delete_matrix();
  EXPECT_EQ(m.dim, 0);
  EXPECT_EQ(m.constant_mode, 0);
  EXPECT_EQ(m.diag_value, 0.0f);
  EXPECT_EQ(m.off_value, 1.0f);
  EXPECT_EQ(log(), "");
}

TEST_F(TriMatTest, SymmetricElementsAreOneValue) {
  TriMat m(6);
  m(2, 5) = 4.25f;
  EXPECT_EQ(m(5, 2), 4.25f);
  m(5, 2) = -1.0f;
  EXPECT_EQ(m(2, 5), -1.0f);
  EXPECT_EQ(m(3, 3), 0.0f);
}

TEST_F(TriMatTest, IndexOutsideReportsAndNeverTouchesTheTriangle) {
  TriMat m(4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = 1.0f;
  // Nine cells hold 1 and this one 2, which gives the sum of 11 checked after the bad accesses.
  m(3, 3) = 2.0f;
  EXPECT_EQ(log(), "");  // (3, 3) lies inside
  const int bad[][2] = {{4, 0}, {0, 4}, {-1, 0}, {0, -1}, {1000000, 1000000}, {-7, -7}};
  // One write and one read for each pair, both reported: six pairs give the twelve errors built
  // below. The read returns 0 although 99 was just written, so nothing stays in the scratch cell
  // between accesses.
  for (const auto& b : bad) {
    m(b[0], b[1]) = 99.0f;  // writes into the scratch cell only
    EXPECT_EQ(m(b[0], b[1]), 0.0f);
  }
  std::string expected;
  for (int n = 1; n <= 12; ++n) {
    std::string count = std::to_string(n);
    // The count is right-aligned in four columns: 1 has three blanks before it, 12 has two.
    expected += std::string(4 - count.size(), ' ') + count + " <ERROR # " + count +
                "> from function \"TriMat::operator()\" : array out of bounds\n";
  }
  EXPECT_EQ(stored_sum(m), 11.0f);
  EXPECT_EQ(log(), expected);
  const TriMat& c = m;
  EXPECT_EQ(c(4, 4), 0.0f);
}

TEST_F(TriMatTest, CreateResizesAndKeepsTheConstantMembers) {
  TriMat m(5);
  m(4, 1) = 3.0f;
  m.diag_value = 2.0f;
  m.off_value = 7.0f;
  // A resize leaves zeros in the cells, but the two constants and the mode stay as they were set;
  // code that reuses a matrix has to reset those itself.
  m.create(3);
  EXPECT_EQ(m.dim, 3);
  EXPECT_EQ(stored_sum(m), 0.0f);
  EXPECT_EQ(m.diag_value, 2.0f);
  EXPECT_EQ(m.off_value, 7.0f);
  m.constant_mode = 1;
  m.create(2);
  EXPECT_EQ(m.constant_mode, 1);
}

TEST_F(TriMatTest, ConstantModeYieldsTheTwoConstantsWhateverTheSize) {
  TriMat m(2);
  m(1, 0) = 5.0f;
  m.constant_mode = 1;
  // The indices are not checked in this mode: (7, 7) gives the diagonal constant and (9, 3) the
  // other one, though the matrix has two rows. The stored 5 is only hidden and returns with mode
  // 0.
  EXPECT_EQ(m(7, 7), 0.0f);
  EXPECT_EQ(m(9, 3), 1.0f);
  EXPECT_EQ(m(1, 0), 1.0f);
  m.constant_mode = 0;
  EXPECT_EQ(m(1, 0), 5.0f);
  EXPECT_EQ(log(), "");
}

TEST_F(TriMatTest, AdditionOperatorsCheckSizes) {
  TriMat a(3), b(4);
  a(1, 0) = 2.0f;
  a += b;
  a *= b;
  EXPECT_EQ(a(1, 0), 2.0f);
  EXPECT_EQ(log(),
            "   1 <ERROR # 1> from function \"TriMat::operator+=()\" : attempt to operate on two matrices of different size\n"
            "   2 <ERROR # 2> from function \"TriMat::operator*=()\" : attempt to operate on two matrices of different size\n");
  TriMat x(2), y(2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j <= i; ++j) x(i, j) = y(i, j) = 1.0f;
  x *= y;  // adds, as the system always did
  EXPECT_EQ(x(0, 0), 2.0f);
  EXPECT_EQ(x(1, 0), 2.0f);
  EXPECT_EQ(x(1, 1), 2.0f);
}

TEST_F(TriMatTest, AssignmentCopiesConstantSourceAsItsConstants) {
  TriMat src(3);
  src.constant_mode = 1;
  TriMat dst(1);
  dst.diag_value = 5.0f;
  // The cells are filled with the source's constants, 0 on the diagonal and 1 elsewhere, and the
  // target stays in mode 0. Its own diag_value of 5 is neither replaced nor used.
  dst = src;
  EXPECT_EQ(dst.dim, 3);
  EXPECT_EQ(dst.constant_mode, 0);
  EXPECT_EQ(dst.diag_value, 5.0f);
  EXPECT_EQ(dst(2, 1), 1.0f);
  EXPECT_EQ(dst(2, 2), 0.0f);
  TriMat copy(dst);
  copy(2, 1) = 9.0f;
  EXPECT_EQ(dst(2, 1), 1.0f);  // deep copy
}

TEST_F(TriMatTest, PrintDataWritesTenCharacterValuesAndKeepsTheFlags) {
  TriMat m(2);
  m(1, 0) = 1.5f;
  std::ostringstream os;
  m.print_data(os);
  EXPECT_EQ(os.str(), "   0.00000\n   1.50000   0.00000");
  // The number format stays on the caller's stream and applies to what is written to it later.
  EXPECT_EQ(os.precision(), 5);
  EXPECT_TRUE(os.flags() & std::ios::fixed);
  EXPECT_TRUE(os.flags() & std::ios::showpoint);
  m.constant_mode = 1;  // the stored values are printed all the same
  std::ostringstream again;
  m.print_data(again);
  EXPECT_EQ(again.str(), os.str());
}

TEST_F(TriMatTest, PrintDataSeparatesValuesWiderThanTheirField) {
  TriMat m(2);
  m(1, 0) = 123456.5f;
  m(1, 1) = 12345.0f;
  std::ostringstream os;
  m.print_data(os);
  // With five decimals 12345 takes eleven characters, so a blank is put before it; 123456.5 takes
  // twelve but opens its row and gets none.
  EXPECT_EQ(os.str(), "   0.00000\n123456.50000 12345.00000");
  // Exactly as wide as the field: the blank still goes before it, not before a row's first.
  TriMat full(3);
  full(1, 0) = 0.5f;
  full(1, 1) = -123.45678f;
  full(2, 0) = -0.0f;
  // The nearest float prints as 1234.56787, exactly ten characters.
  full(2, 1) = 1234.56789f;
  std::ostringstream exact;
  full.print_data(exact);
  EXPECT_EQ(exact.str(), "   0.00000\n   0.50000 -123.45678\n  -0.00000 1234.56787   0.00000");
}

}  // namespace
