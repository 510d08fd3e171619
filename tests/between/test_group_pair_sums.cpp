// The groups' pair sums of the population SSD matrix are, to the last bit, the sums added in the
// groups' listed order, over the groupings a test of populations among groups visits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/between/group_pair_sums.h"
#include "engine/core/trimat.h"
#include "engine/data/population.h"

namespace {

enum class Entries { integral, fractional, signed_zero_negative, large, beyond_bound, one_nan, one_infinity };

struct Case {
  const char* name;
  Entries entries;
  std::vector<int> sizes;  // group sizes; populations beyond their sum are in no group
  int P;
  bool exact;              // the sums may be added in any order
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

float entry(Entries kind, std::mt19937& rng, int i, int j) {
  std::uniform_int_distribution<int> small(0, 5000);
  switch (kind) {
    case Entries::integral: return static_cast<float>(small(rng));
    case Entries::fractional: return static_cast<float>(small(rng)) * 0.37f + 0.001f;
    case Entries::signed_zero_negative: return (i + j) % 3 == 0 ? -0.0f : static_cast<float>(small(rng) - 2500);
    case Entries::large:
      // Integers of 24 significant bits near 2^35: their sums need more bits than a double has
      // unless they are exact; 60 x 61 / 2 of them stay below 2^50.
      return std::ldexp(static_cast<float>(8388608 + small(rng)), 11);
    case Entries::beyond_bound:
      // Near 2^53 among small odd integers: sums in another order round otherwise.
      return (i + j) % 2 == 0 ? std::ldexp(static_cast<float>(8388608 + small(rng)), 30)
                              : static_cast<float>(2 * small(rng) + 1);
    case Entries::one_nan:
      return i == 5 && j == 2 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(small(rng));
    case Entries::one_infinity:
      return i == 7 && j == 7 ? std::numeric_limits<float>::infinity() : static_cast<float>(small(rng));
  }
  return 0.0f;
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

class GroupPairSumsTest : public testing::TestWithParam<Case> {};

TEST_P(GroupPairSumsTest, EqualTheListedOrderSums) {
  const Case& c = GetParam();
  std::mt19937 rng(1234);
  TriMat m;
  m.create(c.P);
  for (int i = 0; i < c.P; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = entry(c.entries, rng, i, j);
  std::vector<std::unique_ptr<Population>> pops;
  std::vector<Population*> order;
  for (int i = 0; i < c.P; ++i) {
    pops.push_back(std::make_unique<Population>());
    pops.back()->sample_number = i;
    order.push_back(pops.back().get());
  }
  std::vector<std::vector<Population*>> groups(c.sizes.size());
  GroupPairSums sums;
  std::vector<double> got;
  // The listed order after every shuffle of the populations, as the test of populations among
  // groups deals them out.
  for (int round = 0; round < 60; ++round) {
    std::shuffle(order.begin(), order.end(), rng);
    std::size_t next = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(next);
      groups[g].assign(first, first + c.sizes[g]);
      next += static_cast<std::size_t>(c.sizes[g]);
    }
    sums.sums(m, groups, got);
    ASSERT_EQ(sums.exact(), c.exact);
    ASSERT_EQ(got.size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      double want = 0.0;
      for (std::size_t i = 0; i < groups[g].size(); ++i) {
        const int a = groups[g][i]->sample_number;
        want += m(a, a);
        for (std::size_t j = i + 1; j < groups[g].size(); ++j) want += m(a, groups[g][j]->sample_number);
      }
      ASSERT_EQ(bits(got[g]), bits(want)) << "round " << round << ", group " << g << ": " << got[g] << " " << want;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Groupings, GroupPairSumsTest,
    testing::Values(Case{"two_halves", Entries::integral, {30, 30}, 60, true},
                    Case{"one_group_nearly_all", Entries::integral, {59, 1}, 60, true},
                    Case{"one_large_three_small", Entries::integral, {45, 5, 6, 4}, 60, true},
                    Case{"ten_even_groups", Entries::integral, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, 60, true},
                    Case{"single_group", Entries::integral, {60}, 60, true},
                    Case{"some_populations_in_no_group", Entries::integral, {40, 10}, 60, true},
                    Case{"signed_zeros_and_negatives", Entries::signed_zero_negative, {40, 20}, 60, true},
                    Case{"large_integers_below_the_bound", Entries::large, {50, 10}, 60, true},
                    Case{"large_integers_beyond_the_bound", Entries::beyond_bound, {50, 10}, 60, false},
                    Case{"fractional", Entries::fractional, {50, 10}, 60, false},
                    Case{"a_nan", Entries::one_nan, {50, 10}, 60, false},
                    Case{"an_infinity", Entries::one_infinity, {50, 10}, 60, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The sums follow the matrix after reset(), not the one they were first made for.
TEST(GroupPairSums, ResetTakesTheMatrixAgain) {
  TriMat m;
  m.create(3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = static_cast<float>(i + j);
  Population p[3];
  for (int i = 0; i < 3; ++i) p[i].sample_number = i;
  const std::vector<std::vector<Population*>> groups = {{&p[0], &p[1]}, {&p[2]}};
  GroupPairSums sums;
  std::vector<double> got;
  sums.sums(m, groups, got);
  EXPECT_EQ(got, (std::vector<double>{0.0 + 1.0 + 2.0, 4.0}));
  m(1, 0) = 10.0f;
  m(2, 2) = 0.5f;
  sums.reset();
  sums.sums(m, groups, got);
  EXPECT_FALSE(sums.exact());
  EXPECT_EQ(got, (std::vector<double>{0.0 + 10.0 + 2.0, 0.5}));
}

}  // namespace
