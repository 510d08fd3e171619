// The phenotype pool of recessive data and its two shuffles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/between/amova.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/test_support.h"

namespace {

// Four populations in two groups (pop1 pop3 | pop2 pop4); each population gets phenotypes named
// after it, with counts 2 and 1, so that a population of n gene copies holds n / 2 phenotypes.
amovatest::CaseData four_populations() {
  amovatest::CaseData c;
  c.name = "phenotypes";
  c.d = {{0, 1}, {1, 0}};
  c.groups = {1, 2, 1, 2};
  c.counts = {{4, 2}, {3, 3}, {2, 4}, {5, 1}};
  return c;
}

struct PhenotypeJob {
  testsupport::TempDir dir;
  amovatest::Project pr{four_populations()};
  std::unique_ptr<Amova> job;
  PhenotypeJob(bool mismatch = false) {
    E.reset_for_tests();
    for (int i = 0; i < pr.samples.size(); ++i) {
      Population& p = pr.samples[i];
      for (int k = 0; k < 2; ++k) {
        TPhenotype ph;
        ph.id = p.name + "_" + std::to_string(k);
        ph.count = k == 0 ? 2.0f : (mismatch && i == 1 ? 2.0f : 1.0f);
        p.phen_db.append(ph);
      }
    }
    pr.s.TaskNumber = 0;
    job = std::make_unique<Amova>(pr.s);
  }
  ~PhenotypeJob() {
    for (Population* p : job->Populations) p->DeletePermutationVectors();
  }
  // Group (0, 1) of the population a phenotype belongs to, by its name.
  static int group_of(const TPhenotype* ph) { return ph->id[3] == '1' || ph->id[3] == '3' ? 0 : 1; }
};

TEST(AmovaPhenotypes, PoolHoldsEachPhenotypeByItsCount) {
  PhenotypeJob j;
  std::ostringstream log;
  std::ostream* saved = _ZOS_;
  _ZOS_ = &log;
  EXPECT_EQ(j.job->Load_Phen_Vector(), 12);
  _ZOS_ = saved;
  EXPECT_EQ(log.str(), "");
  std::vector<std::string> ids;
  for (const TPhenotype* ph : j.job->PhenotypeVector) ids.push_back(ph->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"pop1_0", "pop1_0", "pop1_1", "pop2_0", "pop2_0", "pop2_1", "pop3_0",
                                           "pop3_0", "pop3_1", "pop4_0", "pop4_0", "pop4_1"}));

  PhenotypeJob bad(true);
  _ZOS_ = &log;
  bad.job->Load_Phen_Vector();
  _ZOS_ = saved;
  EXPECT_EQ(log.str(), "     Amova::Load_Phen_Vector() Population size incompatibility during the load\n");
}

TEST(AmovaPhenotypes, WithinGroupShuffleKeepsGroupsAndAmongGroupsMixesThem) {
  PhenotypeJob j;
  Amova& job = *j.job;
  job.Load_Phen_Vector();
  const std::multiset<const TPhenotype*> all(job.PhenotypeVector.begin(), job.PhenotypeVector.end());
  set_analysis_seed_source([] { return -4242L; });
  long seed = analysis_seed();
  ran3(&seed);
  set_analysis_seed_source(nullptr);
  // Positions 0-2 pop1 (group 0), 3-5 pop2 (group 1), 6-8 pop3 (group 0), 9-11 pop4 (group 1).
  const int M = 4000;
  std::map<int, int> pop3_at_position_0;  // how often each group-0 phenotype reaches position 0
  int moved_across = 0;
  for (int m = 0; m < M; ++m) {
    job.PPAPWG();
    for (std::size_t q = 0; q < job.PhenotypeVector.size(); ++q) {
      const int group = (q / 3) % 2;
      ASSERT_EQ(PhenotypeJob::group_of(job.PhenotypeVector[q]), group) << "position " << q;
    }
    ++pop3_at_position_0[job.PhenotypeVector[0]->id[3] - '0'];
  }
  // Group 0 has 6 phenotype copies, 3 of pop3: position 0 holds one of pop3's half the time.
  const double p = 0.5, se = std::sqrt(p * (1 - p) / M);
  EXPECT_NEAR(pop3_at_position_0[3] / double(M), p, 4 * se + 1.0 / M);
  for (int m = 0; m < 200; ++m) {
    job.PPAPAG();
    for (std::size_t q = 0; q < job.PhenotypeVector.size(); ++q)
      if (PhenotypeJob::group_of(job.PhenotypeVector[q]) != int((q / 3) % 2)) ++moved_across;
  }
  EXPECT_GT(moved_across, 0);
  EXPECT_EQ(std::multiset<const TPhenotype*>(job.PhenotypeVector.begin(), job.PhenotypeVector.end()), all);
}

}  // namespace
