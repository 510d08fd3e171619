#pragma once
// Text to number in the C locale, taking the leading decimal part only: optional blanks, an
// optional sign, digits with an optional point and an optional exponent. "inf", "nan" and
// hexadecimal forms are not numbers; what follows the decimal part is ignored.
#include <cstddef>
#include <string_view>

namespace platform {

// Length of the leading decimal number (blanks included) of text, 0 when there is none.
// When non-zero, value holds the number (overflow gives +-HUGE_VAL, underflow 0).
std::size_t parse_leading_double(std::string_view text, double& value);
// Same for an integer (no point, no exponent); out-of-range values saturate.
std::size_t parse_leading_long(std::string_view text, long& value);

// atof-like: 0 when there is no number.
double text_to_double(std::string_view text);
// atol-like: 0 when there is no digit; saturates at the range of long.
long text_to_long(std::string_view text);
// text_to_long saturated to the range of int.
int text_to_int(std::string_view text);

}  // namespace platform
