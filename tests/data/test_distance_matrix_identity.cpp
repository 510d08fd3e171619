// The allelic distance matrices (built locus-major, several columns at a time, on several threads)
// against the pair functions, cell by cell and bit for bit, on generated data with missing alleles,
// unusable loci, haplotypes with fewer loci and sizes whose float sums depend on the locus order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/core/row_threads.h"
#include "engine/core/trimat.h"
#include "engine/data/allele_db.h"
#include "engine/data/allelic_distances.h"
#include "engine/data/nucleotide_distances.h"
#include "tests/support/test_support.h"

namespace {

// Owns the alleles of a generated sample. The haplotypes hold bare pointers into db, which stay
// valid when a Data is moved because each allele has its own allocation. The result of pointers()
// refers to elements of haplotypes and holds only while that vector is unchanged.
struct Data {
  std::map<std::pair<std::size_t, std::string>, std::unique_ptr<TAllele>> db;
  std::vector<AlleleList> haplotypes;
  std::vector<char> mask;
  std::vector<const AlleleList*> pointers() const {
    std::vector<const AlleleList*> p;
    for (const auto& h : haplotypes) p.push_back(&h);
    return p;
  }
};

struct Case {
  const char* name;
  int n;
  int loci;
  double missing;     // share of missing alleles
  bool fractional;    // sizes with a fractional part and large values: float sums depend on order
  bool ragged;        // every seventh haplotype has fewer loci
  bool with_mask;     // every fifth locus unusable
};

// A fixed seed gives the same data on each run. The expected values come from the pair functions
// on this very data, so they don't depend on what the generator happens to draw.
Data generate(const Case& c, unsigned seed) {
  Data d;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> step(0, 12);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < c.n; ++i) {
    // Haplotypes 3, 10, 17 and so on lose their last three loci; with 11 loci they keep 8. Pairs
    // with them have lists of unequal length.
    const int L = c.ragged && i % 7 == 3 ? c.loci - 3 : c.loci;
    AlleleList h;
    for (int l = 0; l < L; ++l) {
      std::string name = "?";
      if (u(rng) >= c.missing) {
        const int k = step(rng);
        static const char* const fractions[] = {"", ".25", ".5", ".75"};
        // The step k gives both parts of the name: k = 5 makes "149865.25" with fractions and
        // "110" without.
        name = c.fractional ? std::to_string(100000 + 9973 * k) + fractions[k % 4] : std::to_string(100 + 2 * k);
      }
      // The lookup creates an empty slot on first use, which is then filled. Haplotypes with the
      // same name at a locus thus share one allele object, and so do those with the missing
      // allele.
      auto& slot = d.db[{static_cast<std::size_t>(l), name}];
      if (!slot) slot = std::make_unique<TAllele>(name, 0.0f, l);
      h.push_back(slot.get());
    }
    d.haplotypes.push_back(std::move(h));
  }
  if (c.with_mask)
    for (int l = 0; l < c.loci; ++l) d.mask.push_back(l % 5 == 2 ? 0 : 1);
  return d;
}

const Case kCases[] = {
    {"one haplotype", 1, 4, 0.0, false, false, false},
    {"small", 9, 3, 0.1, false, false, false},
    {"block edges", 17, 11, 0.05, true, true, true},
    {"several blocks", 70, 40, 0.08, true, true, true},
    {"columns past one block", 300, 6, 0.02, false, false, true},
};

// The largest distance class: the truncated largest distance, -1 when it does not fit an int.
int running_max(const std::vector<std::vector<float>>& d) {
  // Without pairs the result is 0. The limit is 2^31, tested before the cast because converting a
  // larger value to int is undefined.
  double m = 0.0;
  for (std::size_t i = 0; i < d.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) m = std::max(m, static_cast<double>(d[i][j]));
  return m < 2147483648.0 ? static_cast<int>(m) : -1;
}

class DistanceIdentity : public ::testing::Test {
protected:
  // The thread count is global, so it goes back to 0 after each test and doesn't carry over into
  // the next.
  void TearDown() override { set_row_threads(0); }
};

TEST_F(DistanceIdentity, MicrosatMatricesEqualThePairFunctionForAnyThreadCount) {
  for (const Case& c : kCases) {
    const Data d = generate(c, 11u + static_cast<unsigned>(c.n));
    const std::vector<char>* mask = c.with_mask ? &d.mask : nullptr;
    for (int mode : {0, 1, 2, 7}) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
      std::vector<std::vector<float>> expected(static_cast<std::size_t>(c.n), std::vector<float>(static_cast<std::size_t>(c.n), 0.0f));
      // The reference comes from the pair function in the lower triangle only; the diagonal and
      // upper triangle stay 0. A failing pair ends the test here, before any matrix is built.
      for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < i; ++j)
          ASSERT_TRUE(microsat_distance(d.haplotypes[static_cast<std::size_t>(i)], d.haplotypes[static_cast<std::size_t>(j)], mask, '?', mode,
                                        expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]));
      for (int threads : {1, 3, 8}) {
        set_row_threads(threads);
        std::unique_ptr<RectMat> m;
        TriMat t;
        int max_rect = -1, max_tri = -1;
        ASSERT_EQ(microsat_distance_matrix(d.pointers(), mask, '?', mode, m, max_rect), 1);
        ASSERT_EQ(microsat_distance_matrix(d.pointers(), mask, '?', mode, t, max_tri), 1);
        ASSERT_EQ(t.dim, c.n);
        for (int i = 0; i < c.n; ++i)
          for (int j = 0; j < c.n; ++j) {
            // The reference is a float and widening it to double is exact, so plain equality is
            // meant: a cell summed in double and never rounded to float would differ. The
            // rectangular matrix must hold 0 on and above the diagonal.
            const float e = j < i ? expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] : 0.0f;
            ASSERT_EQ((*m)(i, j), static_cast<double>(e)) << i << "," << j << " threads " << threads;
            // The triangular matrix is read only up to the diagonal, the part it stores.
            if (j <= i) {
              ASSERT_EQ(t(i, j), e) << i << "," << j << " threads " << threads;
            }
          }
        EXPECT_EQ(max_rect, running_max(expected));
        EXPECT_EQ(max_tri, running_max(expected));
      }
    }
  }
}

TEST_F(DistanceIdentity, StandardMatricesEqualThePairFunctionForAnyThreadCount) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Data d = generate(c, 29u + static_cast<unsigned>(c.n));
    const std::vector<char>* mask = c.with_mask ? &d.mask : nullptr;
    for (int threads : {1, 4}) {
      set_row_threads(threads);
      std::unique_ptr<RectMat> m;
      TriMat t;
      int max_rect = -1, max_tri = -1;
      ASSERT_EQ(standard_distance_matrix(d.pointers(), mask, '?', m, max_rect), 1);
      ASSERT_EQ(standard_distance_matrix(d.pointers(), mask, '?', t, max_tri), 1);
      std::vector<std::vector<float>> expected(static_cast<std::size_t>(c.n), std::vector<float>(static_cast<std::size_t>(c.n), 0.0f));
      for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < c.n; ++j) {
          const float e = j < i ? standard_distance(d.haplotypes[static_cast<std::size_t>(i)], d.haplotypes[static_cast<std::size_t>(j)], mask, '?') : 0.0f;
          // Kept only for the largest distance checked after the loops; the cells are compared as
          // they are computed.
          if (j < i) expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = e;
          ASSERT_EQ((*m)(i, j), static_cast<double>(e)) << i << "," << j;
          if (j <= i) {
            ASSERT_EQ(t(i, j), e) << i << "," << j;
          }
        }
      EXPECT_EQ(max_rect, running_max(expected));
      EXPECT_EQ(max_tri, running_max(expected));
    }
  }
}

// DNA matrices of the methods whose pairs never fail are made on several threads: every cell,
// the largest distance and the pair result left behind as the pair routine gives them one by one.
TEST_F(DistanceIdentity, DnaMatricesEqualThePairRoutineForAnyThreadCount) {
  std::mt19937 rng(2027);
  const std::string letters = "ACGTACGTACGT-?RN";
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string ancestor(90, 'A');
  // There are 16 letters to draw from, so the remainder by 4 picks A, C, G and T equally often and
  // the ancestor has no gaps or ambiguous letters.
  for (char& c : ancestor) c = "ACGT"[letter(rng) % 4];
  std::vector<std::string> texts;
  for (int i = 0; i < 150; ++i) {
    std::string s = ancestor;
    for (char& c : s)
      if (u(rng) < 0.08) c = letters[letter(rng)];
    texts.push_back(s);
  }
  std::vector<SequenceEntry> entries;
  for (const auto& t : texts) entries.push_back({t, 1});
  std::vector<char> mask(ancestor.size(), 1);
  // Sites 0, 7, 14 up to 84 are unusable, 13 of the 90.
  for (std::size_t l = 0; l < mask.size(); l += 7) mask[l] = 0;
  DnaPairInput in;
  in.usable_mask = &mask;
  // Fractional weights: the float sums of a pair depend on the order of its sites.
  in.weights = DnaWeights{0.7f, 1.3f, 0.45f};
  const int n = static_cast<int>(entries.size());
  for (const int method : {0, 3, 9, 1}) {
    for (const int scale : {0, 1}) {
      SCOPED_TRACE("method " + std::to_string(method) + ", scaled " + std::to_string(scale));
      // The 80 must equal the length given to dna_distance_matrix below. It applies only to scaled
      // runs of methods that give distances per site; in the other runs the factor is 1.
      const double m = scale != 0 && dna_method_per_site(method) ? 80 : 1;
      std::vector<std::vector<float>> d(static_cast<std::size_t>(n), std::vector<float>(static_cast<std::size_t>(n), 0.0f));
      std::vector<std::vector<float>> sd = d;
      // Reused for each pair, so after the loops it holds the last one, row 149 with column 148.
      // The matrix builders must leave that same result behind, whichever thread finishes last.
      DnaPairResult last;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
          ASSERT_TRUE(dna_pair_distance(method, texts[static_cast<std::size_t>(i)], texts[static_cast<std::size_t>(j)], in, last));
          d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = static_cast<float>(last.distance * m);
          // A variance that is zero, negative or not a number counts as 0, so the square root is
          // defined.
          const double v = last.variance > 0.0f ? last.variance : 0.0;
          sd[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = static_cast<float>(std::sqrt(v) * m);
        }
      for (const int threads : {1, 3, 8}) {
        set_row_threads(threads);
        BaseComposition comp;
        DnaPairResult work_rect, work_tri;
        std::unique_ptr<RectMat> rect;
        TriMat tri;
        // Starts at -2 because -1 is a possible result: a largest distance that was never written
        // can't pass for a computed one.
        int max_rect = -2, max_tri = -2, rows = 0;
        ASSERT_EQ(dna_distance_matrix(entries, method, in, comp, work_rect, scale, 80, rect, max_rect), 1);
        // The lambda counts the call and returns true to go on. The counter is a plain int, so the
        // count is reliable only when the calls don't overlap, even with several threads.
        ASSERT_EQ(dna_distance_matrix(entries, method, in, comp, work_tri, scale, 80, tri, max_tri, [&] { return ++rows, true; }),
                  1);
        // One call per row, including the first row, which has no pairs.
        EXPECT_EQ(rows, n);
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < i; ++j) {
            const float e = d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            ASSERT_EQ((*rect)(i, j), static_cast<double>(e)) << i << "," << j << " threads " << threads;
            // The upper triangle of the rectangular matrix holds the standard deviations, mirrored
            // at (j, i), and they are compared after rounding to float like the reference.
            ASSERT_EQ(static_cast<float>((*rect)(j, i)), sd[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) << i << "," << j;
            ASSERT_EQ(tri(i, j), e) << i << "," << j << " threads " << threads;
          }
        EXPECT_EQ(max_rect, running_max(d));
        EXPECT_EQ(max_tri, running_max(d));
        EXPECT_EQ(work_rect.distance, last.distance);
        EXPECT_EQ(work_rect.variance, last.variance);
        EXPECT_EQ(work_tri.distance, last.distance);
      }
    }
  }
}

// A stop asked after a row ends the matrix, whatever the number of threads.
TEST_F(DistanceIdentity, DnaMatrixStopsWhenARowSaysSo) {
  std::vector<std::string> texts(200, "ACGTACGT");
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i][i % 8] = 'T';
  std::vector<SequenceEntry> entries;
  for (const auto& t : texts) entries.push_back({t, 1});
  for (const int threads : {1, 4}) {
    set_row_threads(threads);
    BaseComposition comp;
    DnaPairResult work;
    TriMat tri;
    int maxd = 0, rows = 0;
    // The lambda returns false on its 70th call. The result is then 0, no further call follows
    // even when other threads have worked ahead, and the matrix is left empty rather than partly
    // filled.
    EXPECT_EQ(dna_distance_matrix(entries, 0, {}, comp, work, 0, 8, tri, maxd, [&] { return ++rows < 70; }), 0);
    EXPECT_EQ(rows, 70) << threads;
    EXPECT_EQ(tri.dim, 0);
  }
}

// An allele that is not a number stops the matrix only where a pair compares it.
TEST_F(DistanceIdentity, NonNumericAlleleFailsExactlyWhereAPairComparesIt) {
  struct Bad {
    const char* name;
    std::vector<std::vector<std::string>> rows;
    std::vector<char> mask;  // empty: every locus usable
    int expected;
    int rows_before_failure;  // progress calls made before the report
  };
  // The first row has no pairs, so its progress call is made even when it holds the bad allele.
  // With "y" in the third row, rows one and two are reported before the failure, hence 2. In the
  // last three cases no pair compares the bad allele: the partner is missing, the locus is masked
  // or the other haplotype is too short.
  const Bad cases[] = {
      {"second row compares it", {{"12", "14"}, {"x", "15"}, {"13", "16"}}, {}, 0, 1},
      {"first row, met by the second", {{"x", "14"}, {"13", "15"}}, {}, 0, 1},
      {"third row, after two good rows", {{"12", "14"}, {"13", "15"}, {"12", "y"}}, {}, 0, 2},
      {"only beside missing alleles", {{"x", "14"}, {"?", "15"}, {"?", "16"}}, {}, 1, 3},
      {"at an unusable locus", {{"12", "x"}, {"13", "15"}}, {1, 0}, 1, 2},
      {"beyond the loci of the others", {{"12"}, {"13", "x"}}, {}, 1, 2},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    // A new directory for each case, so that a message logged by an earlier case can't be found in
    // this one's log.
    testsupport::TempDir dir;
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    Data d;
    for (const auto& names : b.rows) {
      AlleleList h;
      for (std::size_t l = 0; l < names.size(); ++l) {
        auto& slot = d.db[{l, names[l]}];
        if (!slot) slot = std::make_unique<TAllele>(names[l], 0.0f, static_cast<int>(l));
        h.push_back(slot.get());
      }
      d.haplotypes.push_back(std::move(h));
    }
    // No mask at all stands for every locus being usable, the same convention as in the generated
    // cases.
    const std::vector<char>* mask = b.mask.empty() ? nullptr : &b.mask;
    int rows = 0;
    TriMat t;
    int maxd = 0;
    EXPECT_EQ(microsat_distance_matrix(d.pointers(), mask, '?', 2, t, maxd, [&] { return ++rows, true; }), b.expected);
    EXPECT_EQ(rows, b.rows_before_failure);
    // A failure leaves dimension 0, so a caller never sees a partly filled matrix.
    EXPECT_EQ(t.dim, b.expected ? static_cast<int>(b.rows.size()) : 0);
    // Read before the reset, so this relies on the report being in the file while the log is still
    // open.
    const std::string log = testsupport::read_file("Zorvan.log");
    EXPECT_EQ(log.find("microsatellite allele not coded as an integer value") != std::string::npos, b.expected == 0);
    E.reset_for_tests();
  }
}

}  // namespace
