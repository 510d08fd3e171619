// The job's own group sums equal the sums the design with groups forms itself.
#include <gtest/gtest.h>

#include <string>

#include "engine/between/amova.h"
#include "engine/core/errors.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/test_support.h"

namespace {

TEST(AmovaGroupSums, EqualTheSumsOfTheDesignWithGroups) {
  const auto all = amovatest::read_cases(std::string(TEST_FIXTURES_DIR) + "/between/amova_cases.txt");
  int with_groups = 0;
  for (const amovatest::CaseData& c : all) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    E.reset_for_tests();
    amovatest::Project designed(c);
    Amova design(designed.s);
    if (design.DesignCode != 5) continue;
    ++with_groups;

    amovatest::Project pr(c);
    pr.s.TaskNumber = 0;  // the job is set up and runs no design
    Amova job(pr.s);
    ASSERT_TRUE(job.Ready);
    job.compute_SSDP();
    job.compute_total_SSD();
    job.compute_SSDWP();
    job.compute_SSDG_SSDAG();
    job.compute_SSDAP();
    EXPECT_EQ(job.SSDWP, design.SSDWP);
    EXPECT_EQ(job.SSDAP, design.SSDAP);
    EXPECT_EQ(job.SSDAG, design.SSDAG);
    // Between-group cells hold the cross sums: the whole matrix adds up to the raw total.
    double total = 0.0;
    const int K = static_cast<int>(job.GroupSSD.size());
    for (int g = 0; g < K; ++g)
      for (int h = 0; h <= g; ++h) total += job.GroupSSDMatrix(g, h);
    EXPECT_NEAR(total, job.RawTotalSSD, 1e-4 * job.RawTotalSSD);
    for (Population* p : job.Populations) p->DeletePermutationVectors();
  }
  EXPECT_GE(with_groups, 2);
}

}  // namespace
