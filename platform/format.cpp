#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <locale>

namespace fmt {
namespace {

class GeneralNumPut : public std::num_put<char> {
public:
  using std::num_put<char>::num_put;

protected:
  iter_type do_put(iter_type out, std::ios_base& str, char_type fill, double v) const override {
    Guard g(str);
    return std::num_put<char>::do_put(out, str, fill, v);
  }
  iter_type do_put(iter_type out, std::ios_base& str, char_type fill, long double v) const override {
    Guard g(str);
    return std::num_put<char>::do_put(out, str, fill, v);
  }

private:
  struct Guard {
    std::ios_base& s;
    std::ios_base::fmtflags saved;
    bool both;
    explicit Guard(std::ios_base& str) : s(str), saved(str.flags()) {
      both = (saved & std::ios::floatfield) == (std::ios::fixed | std::ios::scientific);
      if (both) s.unsetf(std::ios::floatfield);
    }
    ~Guard() {
      if (both) s.flags(saved);
    }
  };
};

}  // namespace

void use_general_for_fixed_scientific(std::ios& stream) {
  stream.imbue(std::locale(std::locale::classic(), new GeneralNumPut));
}

namespace {

constexpr std::uint64_t kPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// v (finite, |v| < 2^53) with p <= 9 decimals, rounded as printf rounds (to nearest, ties to
// even) from the exact binary value: v = m 2^e, so v 10^p = m 10^p 2^e is an integer shifted.
std::size_t fixed_exact(char* digits, double v, int p) {
  int e = 0;
  const double fraction = std::frexp(std::fabs(v), &e);  // |v| = fraction 2^e, fraction in [0.5, 1)
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e -= 53;
  unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPowers[p];
  if (e >= 0) {
    scaled <<= e;
  } else if (-e >= 128) {
    scaled = 0;  // below half a unit of the last decimal
  } else {
    const int k = -e;
    const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << k) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
    scaled >>= k;
    if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
  }
  std::uint64_t whole, decimals;
  if (scaled >> 64 == 0) {  // the usual case, without a 128-bit division
    const auto narrow = static_cast<std::uint64_t>(scaled);
    whole = narrow / kPowers[p];
    decimals = narrow % kPowers[p];
  } else {
    whole = static_cast<std::uint64_t>(scaled / kPowers[p]);
    decimals = static_cast<std::uint64_t>(scaled % kPowers[p]);
  }
  char* at = digits;
  if (std::signbit(v)) *at++ = '-';
  at = std::to_chars(at, digits + 32, whole).ptr;
  if (p > 0) {
    *at++ = '.';
    for (int d = p - 1; d >= 0; --d) {
      at[d] = static_cast<char>('0' + decimals % 10);
      decimals /= 10;
    }
    at += p;
  }
  return static_cast<std::size_t>(at - digits);
}

}  // namespace

std::size_t append_fixed(std::string& out, double v, int width, int precision) {
  // Room for the 309 digits of the largest double and up to 60 decimals.
  char digits[384];
  std::size_t n = 0;
  if (precision >= 0 && precision <= 9 && std::fabs(v) < 9007199254740992.0) {
    n = fixed_exact(digits, v, precision);
  } else if (precision >= 0 && precision <= 60) {
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, precision);
    if (ec == std::errc()) n = static_cast<std::size_t>(end - digits);
  } else {
    const int len = std::snprintf(digits, sizeof digits, "%.*f", precision, v);
    n = len > 0 ? std::min(static_cast<std::size_t>(len), sizeof digits - 1) : 0;
  }
  if (width > 0 && n < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - n, ' ');
  out.append(digits, n);
  return n;
}

}  // namespace fmt
