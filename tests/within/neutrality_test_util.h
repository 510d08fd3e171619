#pragma once
// The fixture of the neutrality tests: a driver test with a fixed analysis seed, the settings of
// the neutrality blocks and the shared table of B numbers emptied before and after.
#include "engine/core/numerics.h"
#include "engine/within/popgenetics.h"
#include "tests/within/within_test_util.h"

namespace withintest {

inline long fixed_analysis_seed() { return -271828; }

class NeutralityTest : public DriverTest {
protected:
  Haplotypes h;
  void SetUp() override {
    DriverTest::SetUp();
    set_analysis_seed_source(fixed_analysis_seed);
    s.PrintHeaders = 0;
    s.UseOriginalHaplotypicInformation = 0;
    s.NoOriginalHaplotypicInformation = 1;
    s.AllowedLevelOfMissingData = 0.05f;
    s.NumIterationsNeutralityTests = 1000;
    PopGenetics::_B_num_exist = 0;
    PopGenetics::BMat.re_allocate_matrix(0, 0);
  }
  void TearDown() override {
    set_analysis_seed_source(nullptr);
    PopGenetics::_B_num_exist = 0;
    PopGenetics::BMat.re_allocate_matrix(0, 0);
    DriverTest::TearDown();
  }
};

}  // namespace withintest
