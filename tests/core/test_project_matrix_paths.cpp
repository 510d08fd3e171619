// The project's distance matrix, written straight into its triangle, against the matrix the
// sample's own driver computes, on one sample holding every haplotype once, for each data type.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/errors.h"
#include "engine/run/project.h"
#include "engine/within/popgenetics.h"
#include "tests/support/test_support.h"

namespace {

// One data set with one way of computing distances. The method number is read according to the
// data type, so 2 is Kimura for DNA but squared differences for microsatellites.
struct Case {
  const char* name;
  const char* type;
  const char* entries;  // id count data, one a line
  int method;
  int conventional;  // ComputeConventionalFST
};

// Takes the sample size from the number of line ends, which is right because each entry has count
// 1 and ends in a line break: the six DNA lines give SampleSize=6. The separator is set for DNA
// and RFLP, whose loci are written without blanks.
std::string project(const Case& c) {
  int n = 0;
  for (const char* p = c.entries; *p; ++p) n += *p == '\n';
  const bool sequences = std::string(c.type) == "DNA" || std::string(c.type) == "RFLP";
  return std::string("[Profile]\n  Title=\"t\"\n  NbSamples=1\n  DataType=") + c.type + "\n  GenotypicData=0\n" +
         (sequences ? "  LocusSeparator=NONE\n" : "") + "  MissingData='?'\n\n[Data]\n[[Samples]]\n  SampleName=\"s\"\n"
         "  SampleSize=" + std::to_string(n) + "\n  SampleData={\n" + c.entries + "  }\n";
}

TEST(ProjectMatrix, TriangleEqualsTheSampleMatrixForEveryDataType) {
  // Several entries hold a gap or a missing value, such as the '-' in d4 and the '?' in r4, m2 and
  // s2, so both computations have to treat those alike as well.
  const char* dna = "    d1 1 ACGTACGTTAACGTACGTTA\n    d2 1 ACGTTCGTTAACGTACGTTA\n    d3 1 ACCTACGTTAACGTACGATA\n"
                    "    d4 1 ACGTAC-TTAACGTACGTTA\n    d5 1 ACGTACGTTAACGTACGTTG\n    d6 1 ACGTACGTTAACGAACGTTA\n";
  const char* rflp = "    r1 1 0101100\n    r2 1 0111100\n    r3 1 1-11100\n    r4 1 0101?01\n    r5 1 1100110\n";
  const char* msat = "    m1 1 98 108 131 126\n    m2 1 100 108 ? 128\n    m3 1 104 102 132 130\n"
                     "    m4 1 1000 106 138 122\n    m5 1 98 110 138 126\n";
  const char* standard = "    s1 1 A B C D\n    s2 1 A C C ?\n    s3 1 B B D D\n    s4 1 A B C E\n";
  const Case cases[] = {
      {"DNA pairwise", "DNA", dna, 0, 0},         {"DNA Kimura", "DNA", dna, 2, 0},
      {"DNA Tamura-Nei", "DNA", dna, 6, 0},       {"RFLP differences", "RFLP", rflp, 0, 0},
      {"RFLP proportion", "RFLP", rflp, 1, 0},    {"microsat squared", "MICROSAT", msat, 2, 0},
      {"microsat absolute", "MICROSAT", msat, 1, 0}, {"microsat conventional", "MICROSAT", msat, 2, 1},
      {"standard", "STANDARD", standard, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::write_file("p.zrp", project(c));
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    {
      // The inner block destroys the project before E is reset below, while the directory,
      // declared outside, outlives both.
      Project p;
      settings& s = p.run_settings();
      s.ProjectFileName = "p.zrp";
      ASSERT_EQ(p.open(), 1);
      s.TaskNumber = 0x200;
      s.ComputeDistanceMatrixAMOVA = 1;
      s.ComputeConventionalFST = c.conventional;
      s.NumPermutationsAMOVA = 0;
      s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0f;
      // Set before make_run_possible(), together with the other settings, so the preparation and
      // both computations work with the same limit on missing data.
      s.AllowedLevelOfMissingData = 0.5f;
      ASSERT_EQ(p.make_run_possible(), 1);
      ASSERT_EQ(p.calc_dist_matrix(c.method, 0.0f), 1);
      const DistMat& d = p.dist_mat();
      // The samples are reached through a base type, while the haplotype list and the matrix
      // belong to PopGenetics. A failed cast gives null and stops the test before these are used.
      auto* sample = dynamic_cast<PopGenetics*>(&p.samples()[0]);
      ASSERT_NE(sample, nullptr);
      const int n = static_cast<int>(sample->haplo_list.size());
      // Equal sizes keep the indices of the loop below valid in both matrices, and constant_mode
      // has to be 0 so that computed values are compared.
      ASSERT_EQ(d.dim, n);
      ASSERT_EQ(d.constant_mode, 0);
      // The sample's driver takes its method and gamma value from the settings, whereas
      // calc_dist_matrix() got them as arguments, so the same two values are copied over here.
      s.TaskNumber = 0x800;
      s.DistanceMethodAMOVA = c.method;
      s.GammaAValueAMOVA = 0.0f;
      s.UseOriginalHaplotypicInformation = 0;
      sample->test_methods(s);
      ASSERT_TRUE(sample->DistanceMatrix);
      int nonzero = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
          // The sample's value is narrowed to float before an exact comparison, without tolerance.
          // The diagonal is expected to be 0 and is not read from the sample's matrix.
          const float expected = j < i ? static_cast<float>((*sample->DistanceMatrix)(i, j)) : 0.0f;
          EXPECT_EQ(d(i, j), expected) << i << "," << j;
          nonzero += expected != 0.0f;
        }
      // Two matrices full of zeros would agree as well, so at least one distance has to differ
      // from zero.
      EXPECT_GT(nonzero, 0);
    }
    E.reset_for_tests();
  }
}

}  // namespace
