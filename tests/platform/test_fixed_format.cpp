// The fixed-notation formatter of the large matrix outputs writes what printf's "%*.*f" and a
// stream set to fixed wrote before it, for every value the matrices can hold.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/format.h"

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Values of the SSD, distance and F_ST matrices, as floats widened to double, and the edges of
// the formats: rounding at the fifth decimal, ties, widths reached and passed, signs of zero.
const std::vector<double> kValues = {
    0.0, -0.0, 1.0, -1.0, 0.5, 1.5f, 2.5, -3.5, 0.125, 0.375, -0.000001, 9007199254740991.0, 9007199254740992.0, 0.1f, 1.0 / 3.0, static_cast<float>(1.0 / 3.0), 2.675, 0.000005, 0.0000049999,
    -0.000004, 0.000015, 0.123455, 9.999995, 99.999995f, 1234.56789, 12345.0f, 123456.5f, 9999999.0, 16777217.0f,
    1e15, 1e20f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, DBL_MAX, DBL_TRUE_MIN, kNan, -kNan, kInf, -kInf};

struct Format {
  int width, precision;
};

class FixedFormat : public testing::TestWithParam<Format> {};

TEST_P(FixedFormat, SameCharactersAsPrintfAndAFixedStream) {
  const Format f = GetParam();
  for (double v : kValues) {
    SCOPED_TRACE(v);
    char want[512];
    const int len = std::snprintf(want, sizeof want, "%*.*f", f.width, f.precision, v);
    std::string got = "x";
    const std::size_t n = fmt::append_fixed(got, v, f.width, f.precision);
    EXPECT_EQ(got, "x" + std::string(want, static_cast<std::size_t>(len)));
    EXPECT_EQ(n, static_cast<std::size_t>(len) - std::string(want).find_first_not_of(' '));
    std::ostringstream stream;
    stream.setf(std::ios::fixed | std::ios::right);
    stream << std::setprecision(f.precision) << std::setw(f.width) << v;
    EXPECT_EQ(got.substr(1), stream.str());
  }
}

INSTANTIATE_TEST_SUITE_P(MatrixFormats, FixedFormat,
                         testing::Values(Format{10, 5}, Format{7, 5}, Format{0, 5}, Format{8, 4}, Format{3, 0}, Format{6, 2},
                                         Format{12, 9}, Format{5, 12}),
                         [](const testing::TestParamInfo<Format>& info) {
                           return "w" + std::to_string(info.param.width) + "_p" + std::to_string(info.param.precision);
                         });

// Random floats and doubles over the whole range of exponents, in the two matrix formats.
TEST(FixedFormatSweep, RandomValuesAsPrintf) {
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> exponent(-40, 60);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    double v = std::ldexp(mantissa(rng), exponent(rng));
    if (i % 2 == 0) v = static_cast<float>(v);
    for (const Format f : {Format{10, 5}, Format{7, 5}}) {
      char want[512];
      const int len = std::snprintf(want, sizeof want, "%*.*f", f.width, f.precision, v);
      std::string got;
      fmt::append_fixed(got, v, f.width, f.precision);
      ASSERT_EQ(got, std::string(want, static_cast<std::size_t>(len))) << v;
    }
  }
}

// Written in blocks, the text is the text appended, also across many blocks, and reaches the
// stream at flush() and at the end.
TEST(BlockWriter, TextReachesTheStreamWholeAndInOrder) {
  std::ostringstream os;
  std::string want;
  {
    fmt::BlockWriter out(os);
    out.text("head\n");
    want += "head\n";
    for (int i = 0; i < 200000; ++i) {
      const double v = i * 0.37 - 5000.0;
      out.fixed(v, 10, 5);
      fmt::append_fixed(want, v, 10, 5);
      out.put(i % 10 == 9 ? '\n' : ' ');
      want += i % 10 == 9 ? '\n' : ' ';
    }
    out.flush();
    EXPECT_EQ(os.str(), want);
    out.text("tail");
    want += "tail";
    EXPECT_EQ(os.str().size(), want.size() - 4);  // held until the end
  }
  EXPECT_EQ(os.str(), want);
}

}  // namespace
