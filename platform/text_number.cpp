// Leading decimal number of a text, independent of any locale.
#include "platform/text_number.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace platform {
namespace {

// Reads the number at the start of a text and ignores what follows it, with fixed character tests
// in place of locale-dependent ones. The two parse functions return how many characters they used,
// leading blanks and sign included, or 0 with value left untouched when there is no number. The
// text_to functions wrap them and turn that failure into 0, so their callers cannot tell "0" from
// a text without a number.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t parse_leading_double(std::string_view text, double& value) {
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n && is_blank(text[p])) ++p;
  bool negative = false;
  if (p < n && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  // The text is scanned by hand before conversion, which keeps out the "inf" and "nan" that
  // from_chars would accept. The sign is left out of the range because from_chars takes no "+".
  const std::size_t start = p;
  std::size_t int_digits = 0, frac_digits = 0;
  while (p < n && is_digit(text[p])) ++p, ++int_digits;
  const std::size_t int_end = p;
  if (p < n && text[p] == '.') {
    std::size_t q = p + 1;
    while (q < n && is_digit(text[q])) ++q, ++frac_digits;
    // A point needs a digit on at least one side: "5." and ".5" are numbers, "." is not.
    if (int_digits + frac_digits > 0) p = q;
  }
  if (int_digits + frac_digits == 0) return 0;
  const std::size_t mantissa_end = p;
  long exponent = 0;
  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    std::size_t q = p + 1;
    bool exp_negative = false;
    if (q < n && (text[q] == '+' || text[q] == '-')) exp_negative = text[q++] == '-';
    // Without a digit the "e" is not part of the number, so "2em" uses one character and gives 2.
    if (q < n && is_digit(text[q])) {
      while (q < n && is_digit(text[q])) {
        // Stops growing at six digits, at most 999999, so the exponent cannot overflow however
        // many digits follow; the rest are still consumed.
        if (exponent < 100000) exponent = exponent * 10 + (text[q] - '0');
        ++q;
      }
      if (exp_negative) exponent = -exponent;
      p = q;
    }
  }
  double magnitude = 0.0;
  const auto r = std::from_chars(text.data() + start, text.data() + p, magnitude,
                                 std::chars_format::general);
  // from_chars reports overflow and underflow with the same code and leaves magnitude unset. For
  // "1e400" the order is 1 and 1 + 400 > 0 gives infinity; for "0.001e-400" it is -2 and the sum
  // -402 gives zero.
  if (r.ec == std::errc::result_out_of_range) {
    // Decimal order of magnitude of the mantissa decides overflow against underflow.
    long order = 0;
    std::size_t i = start;
    while (i < int_end && text[i] == '0') ++i;
    if (i < int_end) {
      order = static_cast<long>(int_end - i);
    } else {
      std::size_t f = int_end + 1;
      while (f < mantissa_end && text[f] == '0') ++f, --order;
    }
    magnitude = order + exponent > 0 ? HUGE_VAL : 0.0;
  } else if (r.ec != std::errc()) {
    return 0;
  }
  value = negative ? -magnitude : magnitude;
  return p;
}

std::size_t parse_leading_long(std::string_view text, long& value) {
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n && is_blank(text[p])) ++p;
  bool negative = false;
  if (p < n && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= n || !is_digit(text[p])) return 0;
  unsigned long long acc = 0;
  // The negative range reaches one further than the positive one, so the magnitude of LONG_MIN
  // needs its own limit.
  const unsigned long long limit =
      negative ? static_cast<unsigned long long>(LONG_MAX) + 1ull : static_cast<unsigned long long>(LONG_MAX);
  bool saturated = false;
  while (p < n && is_digit(text[p])) {
    if (!saturated) {
      acc = acc * 10 + static_cast<unsigned long long>(text[p] - '0');
      if (acc > limit) saturated = true;
    }
    ++p;
  }
  if (saturated) acc = limit;
  // The magnitude of LONG_MIN does not fit in a long, so it is mapped directly instead of being
  // negated.
  if (!negative) value = static_cast<long>(acc);
  else value = acc == limit ? LONG_MIN : -static_cast<long>(acc);
  return p;
}

double text_to_double(std::string_view text) {
  double v = 0.0;
  return parse_leading_double(text, v) ? v : 0.0;
}

long text_to_long(std::string_view text) {
  long v = 0;
  return parse_leading_long(text, v) ? v : 0;
}

int text_to_int(std::string_view text) {
  // Where long is wider than int, "3000000000" is held at INT_MAX instead of being narrowed to
  // some other value.
  const long v = text_to_long(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace platform
