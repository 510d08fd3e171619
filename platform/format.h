#pragma once
// Output formatting of the result and log streams.
//
// F(w, p): fixed notation with the point shown, right-justified in w characters, p decimals; the
//          flags and the precision stay on the stream, the width applies to the next item.
// I(w):    integer right-justified in w characters.  T(w): text right-justified in w characters.
// C:       a value written with whatever the stream holds.
// A stream whose flags hold both fixed and scientific prints in general notation with the
// precision in force, never in hexadecimal: use_general_for_fixed_scientific() installs that.
#include <ios>
#include <ostream>

namespace fmt {

// The one text printed for a value that could not be computed.
inline constexpr const char* kNotComputed = "not computed";

struct F {
  int w, p;
  F(int width, int precision) : w(width), p(precision) {}
};
struct I {
  int w;
  explicit I(int width) : w(width) {}
};
struct T {
  int w;
  explicit T(int width) : w(width) {}
};

inline std::ostream& operator<<(std::ostream& os, const F& f) {
  os.setf(std::ios::fixed, std::ios::fixed);  // adds fixed; a scientific flag already set stays
  os.setf(std::ios::showpoint | std::ios::right);
  os.unsetf(std::ios::left | std::ios::internal);
  os.setf(std::ios::right);
  os.precision(f.p);
  os.width(f.w);
  return os;
}
inline std::ostream& operator<<(std::ostream& os, const I& i) {
  os.width(i.w);
  return os;
}
inline std::ostream& operator<<(std::ostream& os, const T& t) {
  os.width(t.w);
  return os;
}

// Sets fixed notation without touching the scientific flag (flags are only ever added).
inline std::ostream& add_fixed(std::ostream& os) {
  os.setf(std::ios::fixed);
  return os;
}
inline std::ostream& add_scientific(std::ostream& os) {
  os.setf(std::ios::scientific);
  return os;
}

// Installs on the stream a number formatter that prints fixed|scientific as general notation.
void use_general_for_fixed_scientific(std::ios& stream);

}  // namespace fmt
