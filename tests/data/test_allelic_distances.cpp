/*
 * Checks the microsatellite and standard distances, for single pairs and for whole matrices.
 * Haplotypes are lists of pointers to alleles owned by the helper class below, so the helper has
 * to outlive them. The matrix functions return 1 or 0 and hand back the matrix and its largest
 * distance through arguments. The value for a pair lies in the row of the later haplotype and the
 * column of the earlier one; the diagonal and the upper half stay 0. Failures are checked through
 * the log text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/data/allele_db.h"
#include "engine/data/allelic_distances.h"
#include "tests/support/test_support.h"

namespace {

// One allele object per (locus, name), as in the project's allele data base.
class Alleles {
public:
  // A name met again at the same locus gives the same pointer, while the same name at another
  // locus is a separate allele: "1 1" makes two objects. The position in names is the locus
  // number.
  AlleleList haplotype(const std::vector<std::string>& names) {
    AlleleList h;
    for (std::size_t l = 0; l < names.size(); ++l) {
      auto& slot = db_[{l, names[l]}];
      if (!slot) slot = std::make_unique<TAllele>(names[l], 0.0f, static_cast<int>(l));
      h.push_back(slot.get());
    }
    return h;
  }

private:
  // Owns the alleles. They are allocated one by one, so the pointers handed out stay valid as the
  // map grows.
  std::map<std::pair<std::size_t, std::string>, std::unique_ptr<TAllele>> db_;
};

// Splits at white space; a run of blanks counts as one, so no word is empty.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The result points into h, so h must stay alive and must not be resized while it is in use.
std::vector<const AlleleList*> pointers(const std::vector<AlleleList>& h) {
  std::vector<const AlleleList*> p;
  for (const auto& x : h) p.push_back(&x);
  return p;
}

class AllelicLogTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  std::string log() { return testsupport::read_file("Zorvan.log"); }
};

TEST(MicrosatDistances, MatrixMatchesRDistInEveryMode) {
  Alleles db;
  std::vector<AlleleList> haps;
  {
    std::ifstream in(testsupport::fixture("data/microsat_haplotypes.csv"));
    std::string line;
    // The first line is a heading and is dropped. In the others the allele sizes follow the first
    // comma, separated by blanks.
    std::getline(in, line);
    while (std::getline(in, line)) haps.push_back(db.haplotype(words(line.substr(line.find(',') + 1))));
  }
  ASSERT_EQ(haps.size(), 7u);
  std::map<int, std::unique_ptr<RectMat>> m;
  std::map<int, int> maxd;
  // Indexing the maps creates an empty matrix pointer and a zero for each mode, which the call
  // then fills.
  for (int mode : {0, 1, 2}) ASSERT_EQ(microsat_distance_matrix(pointers(haps), nullptr, '?', mode, m[mode], maxd[mode]), 1);
  std::ifstream in(testsupport::fixture("data/microsat_distances_dist.csv"));
  std::string line;
  std::getline(in, line);
  std::map<int, double> largest;
  int rows = 0;
  while (std::getline(in, line)) {
    int mode, i, j;
    double d;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%lf", &mode, &i, &j, &d), 4);
    // Compared for exact equality, without a tolerance.
    EXPECT_EQ((*m[mode])(i, j), d) << mode << " " << i << " " << j;
    EXPECT_EQ((*m[mode])(j, i), 0.0);
    largest[mode] = std::max(largest[mode], d);
    ++rows;
  }
  // Seven haplotypes make 7 * 6 / 2 = 21 pairs in each of three modes; the count catches a fixture
  // that is cut short.
  EXPECT_EQ(rows, 3 * 21);
  for (int mode : {0, 1, 2}) {
    // The largest distance is reported as an int, so the expected value is truncated in the same
    // way.
    EXPECT_EQ(maxd[mode], static_cast<int>(largest[mode]));
    for (int i = 0; i < 7; ++i) EXPECT_EQ((*m[mode])(i, i), 0.0);
  }
  // modes above 2 are the squared size difference
  std::unique_ptr<RectMat> m7;
  int d7 = 0;
  ASSERT_EQ(microsat_distance_matrix(pointers(haps), nullptr, '?', 7, m7, d7), 1);
  EXPECT_EQ((*m7)(6, 1), (*m[2])(6, 1));
}

TEST(MicrosatDistances, LociLeftOutAndAlleleSizes) {
  Alleles db;
  struct Case {
    const char* a;
    const char* b;
    // One entry for each locus; 0 leaves the locus out in all modes.
    std::vector<char> mask;
    // Expected in modes 0, 1 and 2: the number of loci that differ, the sum of size differences
    // and the sum of their squares. Sizes 12 and 15 give 1, 3 and 9.
    float d0, d1, d2;
  };
  const Case cases[] = {
      {"12", "15", {1}, 1, 3, 9},
      {"12 20", "15 ?", {1, 1}, 1, 3, 9},    // missing in the earlier haplotype
      {"? 20", "15 22", {1, 1}, 1, 2, 4},    // missing in the later one
      {"12 20", "15 22", {0, 1}, 1, 2, 4},   // unusable locus
      {" 12", "12 ", {1}, 0, 0, 0},          // blanks around the size
      {"12.5", "10", {1}, 1, 2.5, 6.25},     // a decimal size is a number
  };
  for (const Case& c : cases) {
    const AlleleList a = db.haplotype(words(c.a));
    const AlleleList b = db.haplotype(words(c.b));
    const float want[] = {c.d0, c.d1, c.d2};
    for (int mode = 0; mode < 3; ++mode) {
      // No distance is negative, so a result that was never set fails the comparison.
      float d = -1.0f;
      ASSERT_TRUE(microsat_distance(a, b, &c.mask, '?', mode, d));
      EXPECT_FLOAT_EQ(d, want[mode]) << c.a << " / " << c.b << " mode " << mode;
    }
  }
  float size = 0.0f;
  EXPECT_EQ(microsat_allele_size(" 12 ", size), 1);
  EXPECT_EQ(size, 12.0f);
  // The whole text must be a plain decimal number within the range of float. "1e39" is too large,
  // and the last three are refused although C's strtof would read them.
  for (const char* bad : {"a12", "12a", "", "-", "1e39", "0x1A", "inf", "nan"})
    EXPECT_EQ(microsat_allele_size(bad, size), 0) << bad;
}

TEST(MicrosatDistances, LargestDistanceClassBeyondIntIsMinusOne) {
  struct Case {
    const char* a;
    const char* b;
    int mode;
    int largest;
  };
  // 39999 squared is about 1.6e9 and still fits an int, but 188199 squared does not and gives -1.
  // The last case sums two loci in mode 1: 188199 + 2 = 188201.
  const Case cases[] = {
      {"12", "15", 1, 3},
      {"1", "40000", 2, static_cast<int>(39999.0f * 39999.0f)},
      {"1", "188200", 2, -1},  // 3.54e10 squared size difference
      {"1 1", "188200 3", 1, 188201},
  };
  for (const Case& c : cases) {
    Alleles db;
    // The first haplotype is repeated, so one pair has distance 0 and two have the distance under
    // test; the zero must not affect the largest.
    const std::vector<AlleleList> haps{db.haplotype(words(c.a)), db.haplotype(words(c.b)), db.haplotype(words(c.a))};
    std::unique_ptr<RectMat> m;
    int largest = 0;
    ASSERT_EQ(microsat_distance_matrix(pointers(haps), nullptr, '?', c.mode, m, largest), 1);
    EXPECT_EQ(largest, c.largest) << c.a << " / " << c.b;
  }
}

TEST_F(AllelicLogTest, NonNumericAllelesAreError121AndLeaveNoMatrix) {
  Alleles db;
  const std::vector<AlleleList> haps{db.haplotype({"12", "14"}), db.haplotype({"13", "15"}),
                                     db.haplotype({"a12", "14"})};
  // Starts with a real matrix, so the check below shows that a failure releases what the caller
  // passed in.
  auto m = std::make_unique<RectMat>(3, 3);
  int maxd = 0;
  EXPECT_EQ(microsat_distance_matrix(pointers(haps), nullptr, '?', 2, m, maxd), 0);
  EXPECT_FALSE(m);
  // the same allele missing is never read as a size
  const std::vector<AlleleList> ok{db.haplotype({"12", "?"}), db.haplotype({"?", "15"})};
  EXPECT_EQ(microsat_distance_matrix(pointers(ok), nullptr, '?', 2, m, maxd), 1);
  // Each locus is missing on one side, so none is left to compare; that counts as success with
  // distance 0.
  EXPECT_EQ((*m)(1, 0), 0.0);
  // An empty list is an error in both functions, each reported under its own name. With the bad
  // allele above this makes the three log lines, in the order of the calls.
  EXPECT_EQ(microsat_distance_matrix({}, nullptr, '?', 2, m, maxd), 0);
  EXPECT_EQ(standard_distance_matrix({}, nullptr, '?', m, maxd), 0);
  EXPECT_EQ(log(),
            "   1 <ERROR # 1> from function \"PopulMicrosat::compute_distance_matrix()\" : microsatellite allele not "
            "coded as an integer value\n"
            "   2 <ERROR # 2> from function \"PopulMicrosat::compute_distance_matrix()\" : haplotype list is empty\n"
            "   3 <ERROR # 3> from function \"PopulStandard::compute_distance_matrix()\" : haplotype list is empty\n");
}

TEST_F(AllelicLogTest, ProgressLinesGoToTheLog) {
  std::ostringstream progress;
  std::ostream* saved = _ZOS_;
  // Progress text goes to the stream behind this global. It is pointed at a local stream here and
  // must be put back before that stream goes out of scope.
  _ZOS_ = &progress;
  Alleles db;
  const std::vector<AlleleList> haps{db.haplotype({"1"}), db.haplotype({"2"})};
  std::unique_ptr<RectMat> m;
  int maxd = 0;
  EXPECT_EQ(standard_distance_matrix(pointers(haps), nullptr, '?', m, maxd), 1);
  _ZOS_ = saved;
  const std::string text = progress.str();
  // The elapsed time changes from run to run, so only the text before and after it is compared.
  EXPECT_EQ(text.rfind("\t\tBeginning distance computations ...\n\t\tdone ! (", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 5), " ms)\n");
}

TEST(StandardDistances, CountsUsableLociWithTwoDifferentKnownAlleles) {
  Alleles db;
  const std::vector<AlleleList> haps{db.haplotype({"a", "b", "c", "d"}), db.haplotype({"a", "x", "?", "e"}),
                                     db.haplotype({"?", "y", "z", "d"})};
  const std::vector<char> mask{1, 1, 1, 0};
  std::unique_ptr<RectMat> m;
  int maxd = 0;
  ASSERT_EQ(standard_distance_matrix(pointers(haps), &mask, '?', m, maxd), 1);
  EXPECT_EQ((*m)(1, 0), 1.0);  // b/x; c/? missing; d/e unusable
  EXPECT_EQ((*m)(2, 0), 2.0);  // ?/a missing; y/b; z/c
  EXPECT_EQ((*m)(2, 1), 1.0);  // y/x; z/? missing
  EXPECT_EQ(maxd, 2);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) EXPECT_EQ((*m)(i, j), 0.0);
  // A null mask leaves no locus out.
  EXPECT_EQ(standard_distance(haps[0], haps[0], nullptr, '?'), 0.0f);
}

TEST(AllelicMatrix, FirstHaplotypeWithoutLociGivesZeros) {
  Alleles db;
  const std::vector<AlleleList> haps{AlleleList{}, db.haplotype({"12"})};
  std::unique_ptr<RectMat> m;
  // Starts at 5, so that the zero checked below must have been written by the call.
  int maxd = 5;
  ASSERT_EQ(microsat_distance_matrix(pointers(haps), nullptr, '?', 2, m, maxd), 1);
  EXPECT_EQ((*m)(1, 0), 0.0);
  EXPECT_EQ(maxd, 0);
}

TEST(AllelicMatrix, AStopLeavesNoMatrix) {
  Alleles db;
  const std::vector<AlleleList> haps{db.haplotype({"1"}), db.haplotype({"2"}), db.haplotype({"3"})};
  std::unique_ptr<RectMat> m;
  int maxd = 0;
  int rows = 0;
  // The callback allows the work to go on at its first call and stops it at the second. The count
  // of exactly 2 shows that it is not called again after a stop, and the result is 0 with no
  // matrix, as after an error.
  EXPECT_EQ(microsat_distance_matrix(pointers(haps), nullptr, '?', 1, m, maxd, [&] { return ++rows < 2; }), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_FALSE(m);
}

}  // namespace
