// The stream seeded with -1, draw for draw against the independent reference generator: the group
// search repeats its annealing only if this stream never changes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "engine/core/numerics.h"
#include "tests/support/test_support.h"

namespace {

// Draws as integers mj (deviate mj * 1e-9), from tests/fixtures/core/make_ran3_stream.py.
std::vector<long> reference_draws() {
  std::ifstream in(testsupport::fixture("core/ran3_stream_minus1.txt"));
  std::vector<long> draws;
  for (long v; in >> v;) draws.push_back(v);
  return draws;
}

TEST(Ran3Stream, SeedMinusOneFollowsTheReferenceDrawForDraw) {
  const std::vector<long> expected = reference_draws();
  ASSERT_EQ(expected.size(), 5000u);
  long seed = -1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double u = ran3(&seed);
    ASSERT_EQ(seed, 1);
    ASSERT_EQ(std::lround(u * 1e9), expected[i]) << "draw " << i;
    ASSERT_DOUBLE_EQ(u, expected[i] * 1e-9) << "draw " << i;
  }
}

TEST(Ran3Stream, InitializeWithMinusOneRestartsTheSameStream) {
  const std::vector<long> expected = reference_draws();
  ASSERT_FALSE(expected.empty());
  long seed = 1;
  for (int run = 0; run < 2; ++run) {
    initialize_ran3(-1);  // consumes the first draw
    for (std::size_t i = 1; i < expected.size(); ++i)
      ASSERT_EQ(std::lround(ran3(&seed) * 1e9), expected[i]) << "run " << run << ", draw " << i;
  }
}

}  // namespace
