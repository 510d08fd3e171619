// Each permutation test of an AMOVA seeds its own stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/between/amova.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/test_support.h"

namespace {

std::vector<long> seeds_asked;

long recorded_seed() {
  // Successive calls give -1000, -1001, -1002: negative, and different for each request, since the
  // list grows by one each time.
  seeds_asked.push_back(-1000 - static_cast<long>(seeds_asked.size()));
  return seeds_asked.back();
}

TEST(AmovaStreams, EachTestOfAJobAsksForItsOwnSeed) {
  const auto cases = amovatest::read_cases(std::string(TEST_FIXTURES_DIR) + "/between/amova_cases.txt");
  struct Case {
    const char* name;
    // Number of seed requests expected, one for each permutation test the design runs.
    std::size_t tests;
  } table[] = {{"dna_groups_interleaved", 3}, {"dna_one_group", 1}};
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    amovatest::Project pr(amovatest::find_case(cases, c.name));
    pr.s.NumPermutationsAMOVA = 50;
    // Emptied for each row, or the second row would also count the requests of the first.
    seeds_asked.clear();
    set_analysis_seed_source(recorded_seed);
    { Amova job(pr.s); }
    set_analysis_seed_source(nullptr);
    EXPECT_EQ(seeds_asked.size(), c.tests);
  }
}

}  // namespace
