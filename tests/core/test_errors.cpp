/*
 * Checks the text, numbering and side effects of reports made through the global reporter E by
 * comparing the log file with expected lines. E is shared by the tests, so the fixture resets it
 * before and after each one; a test then opens the log with init_log_file(), reports, and reads
 * the file back. A log line carries a running total and a count per type. The last two tests look
 * only at the message catalogue and need no log.
 */
#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "tests/support/test_support.h"

namespace {

class ErrorsTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override { E.reset_for_tests(); }
  void TearDown() override { E.reset_for_tests(); }
};

TEST_F(ErrorsTest, ReportsBeforeTheLogAreDropped) {
  E.error(ERROR, "X::y()", Msg::distance_matrix_values_unreadable);
  // A MEMORY report throws once the log is open, but before that it is dropped whole, throw
  // included. Dropped reports are not counted either: the WARNING below gets total 1.
  EXPECT_NO_THROW(E.error(MEMORY, "X::y()", Msg::not_enough_memory));
  E.init_log_file("Zorvan.log");
  E.error(WARNING, "Project::open()", Msg::project_file_unopenable);
  EXPECT_EQ(testsupport::read_file("Zorvan.log"),
            "   1 <WARNING # 1> from function \"Project::open()\" : unable to open project file\n");
}

TEST_F(ErrorsTest, CountsPerTypeAndEchoesDuringARun) {
  E.init_log_file("Zorvan.log");
  std::ostringstream echo;
  E.error(WARNING, "A::a()", Msg::project_matrix_ignored);
  // The echo starts here, so the first WARNING is in the log alone. Echoed lines leave out the
  // running total and the function.
  E.echo = &echo;
  E.error(ERROR, "B::b()", Msg::distance_matrix_values_unreadable);
  E.error(static_cast<ErrorType>(7), "C::c()", Msg::distance_matrix_unreadable);  // unknown types count as ERROR
  E.error(INFO, "D::d()", Msg::seed_too_large);
  EXPECT_EQ(testsupport::read_file("Zorvan.log"),
            "   1 <WARNING # 1> from function \"A::a()\" : distance matrix in project file is ignored\n"
            "   2 <ERROR # 1> from function \"B::b()\" : error while reading distance matrix\n"
            "   3 <ERROR # 2> from function \"C::c()\" : error while reading distance matrix\n"
            "   4 <INFO # 1> from function \"D::d()\" : given seed is too large, initializing ran3 with random seed \n");
  EXPECT_EQ(echo.str(),
            " <ERROR # 1> : error while reading distance matrix\n"
            " <ERROR # 2> : error while reading distance matrix\n"
            " <INFO # 1> : given seed is too large, initializing ran3 with random seed \n");
}

TEST_F(ErrorsTest, MemoryReportIsLoggedThenThrown) {
  E.init_log_file("Zorvan.log");
  EXPECT_THROW(E.error(MEMORY, "Project::Project()", Msg::not_enough_memory), ExceptionType);
  EXPECT_EQ(testsupport::read_file("Zorvan.log"),
            "   1 <MEMORY # 1> from function \"Project::Project()\" : not enough memory\n");
}

TEST_F(ErrorsTest, RunningTotalWiderThanFourColumnsIsPrintedInFull) {
  E.init_log_file("Zorvan.log");
  // Totals are padded to four columns. The search text begins with a line end, so the five digits
  // of 10000 have to stand in full at the very start of their line.
  for (int i = 0; i < 10000; ++i) E.error(INFO, "f()", Msg::array_out_of_bounds);
  E.error(INFO, "f()", Msg::array_out_of_bounds);
  std::string log = testsupport::read_file("Zorvan.log");
  EXPECT_NE(log.find("\n10000 <INFO # 10000> from function \"f()\" : array out of bounds\n"),
            std::string::npos);
}

TEST_F(ErrorsTest, CatalogueKeepsDuplicateTextsAtTheirOwnNumbers) {
  EXPECT_EQ(E.message(13), E.message(24));
  EXPECT_EQ(E.message(145), E.message(159));
  EXPECT_EQ(E.message(75), "invalid value assigned to \"DataType: setting to default");
  EXPECT_EQ(E.message(182), "");
  EXPECT_EQ(E.message(-3), "");
}

// The designs name the null-distribution file of test k as the k-th message after Var A's.
TEST_F(ErrorsTest, NullDistributionMessagesFollowInTestOrder) {
  const char* const letters = "ABCD";
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(Errors::message(Msg::missing_var_a_null_file + k),
              std::string("missing file (Var ") + letters[k] + " null distribution)");
}

}  // namespace
