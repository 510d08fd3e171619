#pragma once
// A 15-bit generator in place of the C library's srand/rand: values 0 .. 32767, so that a seed
// drawn from it stays in the range the engine's random stream expects.

namespace platform {

constexpr int kRand15Max = 32767;

void srand15(unsigned int seed);
// Next value in 0 .. kRand15Max.
int rand15();

}  // namespace platform
