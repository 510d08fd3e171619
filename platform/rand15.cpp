// 15-bit linear congruential generator.
#include "platform/rand15.h"

#include <cstdint>

namespace platform {
namespace {
std::uint32_t state = 1;
}

void srand15(unsigned int seed) { state = seed; }

int rand15() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7fffu);
}

}  // namespace platform
