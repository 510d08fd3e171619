#include "platform/format.h"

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

}  // namespace fmt
