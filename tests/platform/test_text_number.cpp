/*
 * Pins down how text is turned into numbers when only its beginning is numeric: white space is
 * skipped, the longest valid prefix is read and the rest ignored, and text without a number gives
 * 0. Tables of inputs drive the decimal and integer readers, and single checks after them cover
 * overflow and underflow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/text_number.h"

namespace {

TEST(TextNumber, LeadingDecimalPartOnly) {
  struct Case {
    const char* text;
    double value;
    std::size_t used;
  };
  // used counts from the start of the text, skipped blanks included: "  12abc" gives 2 blanks + 2
  // digits = 4. An exponent without digits is given back, so "1e+" uses 1 character.
  const Case cases[] = {
      {"  12abc", 12, 4},   {"-3.5e2x", -350, 6}, {"+7", 7, 2},      {".5", 0.5, 2},
      {"5.", 5, 2},         {"1e", 1, 1},         {"1e+", 1, 1},     {"2E-3", 0.002, 4},
      {"\t\n 42", 42, 5},   {"0x1A", 0, 1},       {"1,5", 1, 1},     {"-0", 0, 2},
      {"inf", 0, 0},        {"nan", 0, 0},        {"-infinity", 0, 0}, {"", 0, 0},
      {"-", 0, 0},          {".", 0, 0},          {"+.e5", 0, 0},    {"abc1", 0, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(platform::parse_leading_double(c.text, v), c.used) << c.text;
    EXPECT_EQ(platform::text_to_double(c.text), c.value) << c.text;
  }
  EXPECT_EQ(platform::text_to_double("1e400"), HUGE_VAL);
  EXPECT_EQ(platform::text_to_double("-1e400"), -HUGE_VAL);
  EXPECT_EQ(platform::text_to_double("1e-400"), 0.0);
  EXPECT_EQ(platform::text_to_double("0.000001e-400"), 0.0);
  EXPECT_EQ(platform::text_to_double("0.1"), 0.1);
}

TEST(TextNumber, IntegersStopAtTheFirstOtherCharacterAndSaturate) {
  const std::pair<const char*, long> cases[] = {
      {"1000abc", 1000}, {"  -42", -42}, {"+8", 8}, {"12.7", 12}, {"", 0}, {"x1", 0}, {"- 1", 0},
      {"99999999999999999999", LONG_MAX}, {"-99999999999999999999", LONG_MIN},
      {"-9223372036854775808", LONG_MIN}, {"9223372036854775807", LONG_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(platform::text_to_long(text), value) << text;
  // 3000000000 fits a 64-bit long but not an int, so the int reader has to clamp as well; a plain
  // cast would wrap to a negative number.
  EXPECT_EQ(platform::text_to_int("3000000000"), INT_MAX);
  EXPECT_EQ(platform::text_to_int("-3000000000"), INT_MIN);
  EXPECT_EQ(platform::text_to_int("0x10"), 0);
  long v = 0;
  EXPECT_EQ(platform::parse_leading_long(" 15;", v), 3u);
  EXPECT_EQ(v, 15);
}

}  // namespace
