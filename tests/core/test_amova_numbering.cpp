// The AMOVA numbers that Project::AMOVA gives the samples before the hand-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/data/population.h"
#include "engine/run/project.h"
#include "tests/support/test_support.h"

namespace {

std::string six_samples(const std::string& structure) {
  std::string p =
      "[Profile]\n  Title=\"t\"\n  NbSamples=6\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n"
      "\n[Data]\n[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 ACGT\n    h2 ACGA\n  }\n"
      "[[Samples]]\n";
  for (int i = 1; i <= 6; ++i)
    p += "  SampleName=\"s" + std::to_string(i) + "\"\n  SampleSize=3\n  SampleData={\n    h1 2\n    h2 1\n  }\n";
  return p + structure;
}

struct Case {
  const char* name;
  const char* structure;
  std::vector<int> numbers;  // of s1 .. s6
};

TEST(AmovaNumbering, ListedPopulationsFirstThenTheOthersInSampleOrder) {
  const Case cases[] = {
      // Four of six listed: s5 0, s2 1, s4 2, s1 3, then s3 4 and s6 5.
      {"partial", "[[Structure]]\n  NbGroups=2\n  Group={ s5 s2 }\n  Group={ s4 s1 }\n", {3, 1, 4, 2, 0, 5}},
      // Every sample listed: the numbers stay in sample order whatever the group order.
      {"all", "[[Structure]]\n  NbGroups=2\n  Group={ s6 s3 s1 }\n  Group={ s4 s2 s5 }\n", {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::write_file("p.zrp", six_samples(c.structure));
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    {
      Project p;
      settings& s = p.run_settings();
      s.ProjectFileName = "p.zrp";
      ASSERT_EQ(p.open(), 1);
      s.TaskNumber = 0x200;
      s.ComputeDistanceMatrixAMOVA = 1;
      s.ComputeConventionalFST = 0;
      s.NumPermutationsAMOVA = 0;
      s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0f;
      ASSERT_EQ(p.calc_dist_matrix(0, 0.0f), 1);
      p.AMOVA();
      std::vector<int> numbers;
      for (int i = 0; i < p.samples().size(); ++i) numbers.push_back(p.samples()[i].sample_number);
      EXPECT_EQ(numbers, c.numbers);
    }
    E.reset_for_tests();
  }
}

}  // namespace
