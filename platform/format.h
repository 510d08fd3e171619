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
#include <string>
#include <string_view>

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

// Appends v in fixed notation with `precision` decimals, right-justified in `width` characters:
// the characters printf's "%*.*f" (and a stream set to fixed) writes, nan and inf included.
// Returns the number of characters before the padding.
std::size_t append_fixed(std::string& out, double v, int width, int precision);

// Text for a stream collected in a buffer and written in blocks of about 1 MB, for outputs of
// millions of values; the rest goes at flush() and at the end.
class BlockWriter {
public:
  explicit BlockWriter(std::ostream& os) : os_(os) { buffer_.reserve(kBlock + 512); }
  ~BlockWriter() { flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  std::size_t fixed(double v, int width, int precision) {
    const std::size_t n = append_fixed(buffer_, v, width, precision);
    spill();
    return n;
  }
  void text(std::string_view t) {
    buffer_.append(t);
    spill();
  }
  void put(char c) {
    buffer_.push_back(c);
    spill();
  }
  void flush() {
    if (!buffer_.empty()) os_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  void spill() {
    if (buffer_.size() >= kBlock) flush();
  }
  std::ostream& os_;
  std::string buffer_;
};

}  // namespace fmt
