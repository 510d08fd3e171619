/*
 * Checks that the millisecond clock advances by at least the length of a pause, that the date text
 * has a fixed shape, and that the 15-bit generator covers its range and repeats its draws from one
 * seed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/clock.h"
#include "platform/rand15.h"

namespace {

TEST(Clock, SteadyMillisecondsFromProcessStart) {
  EXPECT_GE(platform::clock_ms(), 1);
  platform::pause_ms(2);  // past the clamp to 1 at process start
  const long a = platform::clock_ms();
  platform::pause_ms(30);
  const long b = platform::clock_ms();
  EXPECT_GE(b - a, 30);
  // Wide enough for a busy machine that oversleeps, yet a clock counting microseconds would show
  // 30000 or more.
  EXPECT_LT(b - a, 5000);
  platform::pause_ms(0);
  platform::pause_ms(-5);
  EXPECT_GE(platform::clock_ms(), b);
}

TEST(Clock, DateText) {
  const std::string d = platform::date_text();
  EXPECT_TRUE(std::regex_match(d, std::regex(R"(\d\d/\d\d/\d{4} at \d\d:\d\d:\d\d)"))) << d;
  EXPECT_EQ(platform::local_time_text("%Y").size(), 4u);
}

TEST(Rand15, FifteenBitsAndRepeatableFromTheSeed) {
  platform::srand15(12345);
  std::vector<int> a;
  int lo = platform::kRand15Max, hi = 0;
  std::set<int> distinct;
  for (int i = 0; i < 100000; ++i) {
    const int v = platform::rand15();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    distinct.insert(v);
    if (i < 10) a.push_back(v);
  }
  EXPECT_LT(lo, 50);
  EXPECT_GT(hi, 32700);
  // 100000 even draws from 32768 values should meet about 31200 different ones.
  EXPECT_GT(distinct.size(), 30000u);
  platform::srand15(12345);
  for (int v : a) EXPECT_EQ(platform::rand15(), v);
}

}  // namespace
