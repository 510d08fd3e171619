// The diversity blocks (standard and molecular diversity indices, mismatch distribution) of the
// four data types as the final engine writes them, against golden texts with times masked.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

struct Case {
  const char* name;
  int task;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string settings(int task) {
  return "[Setting for Calculations]\nTaskNumber=" + std::to_string(task) +
         "\nComputeTheta=15\nUseOriginalHaplotypicInformation=1\nAllowedLevelOfMissingData=0.05\n"
         "TransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\nDistanceMethod=0\nGammaAValue=0\n"
         "MismatchDistanceMethod=0\nMismatchGammaAValue=0\nPrintPopDistMat=0\n";
}

class EngineDiversity : public ::testing::TestWithParam<Case> {};

TEST_P(EngineDiversity, BlocksAsGolden) {
  const Case& c = GetParam();
  const std::string dir_name = "e2e/diversity/";
  const std::string project = read_file(testsupport::fixture(dir_name + c.name + ".zrp"));
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", project);
  write_file("zor_runfinalAMO.zrs", settings(c.task));
  ASSERT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  const std::string result = e2e::masked(read_file("proj_AMO.zrf"));
  EXPECT_EQ(result, read_file(testsupport::fixture(dir_name + c.name + ".zrf")));
  EXPECT_EQ(result.find("3.40282"), std::string::npos);
  // The log from the first sample on: block lines and their nesting.
  const std::string log = e2e::masked(read_file("Zorvan.log"));
  const auto from = log.find("\nPopulation '");
  ASSERT_NE(from, std::string::npos) << log;
  EXPECT_EQ(log.substr(from), read_file(testsupport::fixture(dir_name + c.name + ".log")));
}

// DNA and RFLP: blocks 0x1, 0x2, 0x4; microsatellite and standard data also 0x40 and 0x4000.
INSTANTIATE_TEST_SUITE_P(DataTypes, EngineDiversity,
                         ::testing::Values(Case{"dna", 0x7}, Case{"rflp", 0x7}, Case{"microsat", 0x4047},
                                           Case{"standard", 0x4047}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
