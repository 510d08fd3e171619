// The whole message catalogue, text for text, against a separate transcription of it, and the log
// line each number gives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/errors.h"
#include "tests/support/test_support.h"

namespace {

// Each fixture line is a number, a tab and the text. The running count is also the expected
// number, so a gap, a repeat or a changed order fails at that line, and the final count catches a
// list that ends early.
TEST(ErrorCatalogue, EveryTextAtItsNumber) {
  std::ifstream in(testsupport::fixture("core/messages.txt"));
  ASSERT_TRUE(in.good());
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const int number = std::stoi(line.substr(0, tab));
    EXPECT_EQ(number, count);
    EXPECT_EQ(Errors::message(number), line.substr(tab + 1)) << "message " << number;
    ++count;
  }
  EXPECT_EQ(count, Errors::catalogue_size);
}

TEST(ErrorCatalogue, EachNumberGivesItsLogLine) {
  testsupport::TempDir dir;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  std::string expected;
  // Starts at 1, leaving out message 0. Every message is logged as INFO, so the total and the
  // count within the type both equal n.
  for (int n = 1; n < Errors::catalogue_size; ++n) {
    E.error(INFO, "f()", static_cast<Msg>(n));
    std::string total = std::to_string(n);
    expected += std::string(total.size() < 4 ? 4 - total.size() : 0, ' ') + total + " <INFO # " +
                std::to_string(n) + "> from function \"f()\" : " + Errors::message(n) + "\n";
  }
  EXPECT_EQ(testsupport::read_file("Zorvan.log"), expected);
  E.reset_for_tests();
}

}  // namespace
