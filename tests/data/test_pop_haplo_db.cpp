/*
 * Exercises the haplotype table TPopHaploDB: merging on insert, random start frequencies,
 * convergence, selection, cleaning, compaction, printing, bootstrap deviations and linkage
 * disequilibrium. Haplotypes come from haplo, which draws their alleles from a TAlleleDB; the
 * tables share those alleles, so the database is declared first and destroyed last. Expected
 * values are worked by hand or recomputed inside the test. Two tests also depend on global state,
 * the ran3 stream and the log object E, and put it into a known state before they start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/data/data_test_util.h"
#include "tests/support/test_support.h"

namespace {

using datatest::haplo;
using datatest::names;

// Equality rests on the alleles, not on id or separator: three inserts of AB with weight 1 leave a
// single entry of freq 3, and insert returns that same entry. The id and separator of the later
// copy are dropped.
TEST(PopHaploDBTest, InsertMergesEqualHaplotypesAndKeepsTheFirstFields) {
  TAlleleDB adb;
  TPopHaploDB db;
  TPopHaplotype h = haplo(adb, "AB");
  h.id = "first";
  TPopHaplotype* e = db.insert(h, 1.0f);
  TPopHaplotype other = haplo(adb, "AB");
  other.id = "second";
  other.separator = ';';
  EXPECT_EQ(db.insert(other, 1.0f), e);
  EXPECT_EQ(db.insert(h, 1.0f), e);
  ASSERT_EQ(db.size(), 1);
  EXPECT_FLOAT_EQ(e->freq, 3.0f);
  EXPECT_EQ(e->id, "first");
  EXPECT_EQ(e->separator, ' ');
  EXPECT_NE(db.insert(haplo(adb, "AC"), 2.0f), e);
  EXPECT_EQ(db.size(), 2);
  // The copy shares the alleles of the original.
  EXPECT_EQ(db[1].alleles[1], adb(1, 1));
}

TEST(PopHaploDBTest, IndexedInsertAgreesWithTheLinearSearch) {
  TAlleleDB adb;
  TPopHaploDB linear, indexed;
  THaploIndex index;
  // The index is attached while the table is still empty and is passed to every later insert, so
  // that table and index grow together.
  indexed.build_index(index);
  // Six inserts of three distinct haplotypes: AB ends with 3, AC with 2 and DD with 1, in the same
  // order in both tables.
  const char* seq[] = {"AB", "AC", "AB", "DD", "AC", "AB"};
  for (const char* s : seq) {
    TPopHaplotype h = haplo(adb, s);
    const TPopHaplotype* a = linear.insert(h, 1.0f);
    const TPopHaplotype* b = indexed.insert(h, 1.0f, index);
    EXPECT_EQ(names(*a), names(*b));
  }
  ASSERT_EQ(linear.size(), indexed.size());
  for (int i = 0; i < linear.size(); ++i) {
    EXPECT_TRUE(linear[i] == indexed[i]);
    EXPECT_FLOAT_EQ(linear[i].freq, indexed[i].freq);
  }
}

TEST(PopHaploDBTest, RandomStartsFollowTheRunningStreamWithoutReseeding) {
  TAlleleDB adb;
  TPopHaploDB db;
  db.insert(haplo(adb, "A"), 1.0f);
  // A nonzero em_start exempts the entry from the draw: B keeps weight 1 and takes no number from
  // the stream, so C gets the second number, u1, and not the third.
  db.insert(haplo(adb, "B"), 1.0f)->em_start = 1;
  db.insert(haplo(adb, "C"), 1.0f);

  // The stream is read ahead and then set back to the same seed, so the four numbers kept here are
  // the ones the two starts will draw.
  initialize_ran3(-7);
  long s = 1;
  const double u0 = ran3(&s), u1 = ran3(&s), u2 = ran3(&s), u3 = ran3(&s);
  initialize_ran3(-7);
  db.assign_rand_init_freq(1000);
  const float w0 = static_cast<float>(1.0 + 1000 * u0);
  const float w2 = static_cast<float>(1.0 + 1000 * u1);
  // The weights are rounded to float first and summed in double. Dividing by this total makes the
  // three frequencies add up to 1.
  const double total = static_cast<double>(w0) + 1.0 + w2;
  EXPECT_FLOAT_EQ(db[0].freq, static_cast<float>(w0 / total));
  EXPECT_FLOAT_EQ(db[1].freq, static_cast<float>(1.0 / total));
  EXPECT_FLOAT_EQ(db[2].freq, static_cast<float>(w2 / total));
  EXPECT_NEAR(db.total_frequency(), 1.0, 1e-6);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(db[i].prev_freq, 0.0f);

  // A second start continues the stream: no reseed from the clock in between.
  db.assign_rand_init_freq(1000);
  const float v0 = static_cast<float>(1.0 + 1000 * u2);
  const float v2 = static_cast<float>(1.0 + 1000 * u3);
  EXPECT_FLOAT_EQ(db[0].freq, static_cast<float>(v0 / (static_cast<double>(v0) + 1.0 + v2)));
}

// S is the sum of absolute frequency changes since the last call, and 1 is returned only if S is
// strictly below eps. A call stores the current frequencies even when it returns 0: the first
// compares with 0, so S = 0.25 + 0.75 = 1, and the second then finds no change. The last step
// gives S = 0.1 + 0.1 = 0.2, below 0.21.
TEST(PopHaploDBTest, ConvergenceComparesWithThePreviousTest) {
  TAlleleDB adb;
  TPopHaploDB db;
  db.insert(haplo(adb, "A"), 1.0f);
  db.insert(haplo(adb, "B"), 1.0f);
  db[0].freq = 0.25f;
  db[1].freq = 0.75f;
  EXPECT_EQ(db.convergence(1.0f), 0);  // S = 1 is not below 1
  EXPECT_EQ(db.convergence(1e-9f), 1);  // nothing moved since
  db[0].freq = 0.5f;
  db[1].freq = 0.5f;
  EXPECT_EQ(db.convergence(0.5f), 0);  // S = 0.5 equals eps
  db[0].freq = 0.6f;
  db[1].freq = 0.4f;
  EXPECT_EQ(db.convergence(0.21f), 1);
}

// The cumulative sums are 0.2, 0.5 and 1.0, and the comparison with u is strict: u = 0.2 passes
// over the first entry and selects the second, u = 0.5 selects the third.
TEST(PopHaploDBTest, SelectReturnsTheFirstCumulativeAboveU) {
  TAlleleDB adb;
  TPopHaploDB db;
  const float f[] = {0.2f, 0.3f, 0.5f};
  for (int i = 0; i < 3; ++i) db.insert(haplo(adb, std::string(1, static_cast<char>('A' + i))), f[i]);
  const struct {
    float u;
    int expected;
  } cases[] = {{0.0f, 0}, {0.19f, 0}, {0.2f, 1}, {0.5f, 2}, {0.99f, 2}};
  for (const auto& c : cases) EXPECT_EQ(db.select_haplotype(c.u), &db[c.expected]) << c.u;
  // The frequencies now add up to only 0.98, so no cumulative sum exceeds 0.99 and the caller gets
  // a null pointer, which it must be ready for.
  db[2].freq = 0.48f;
  EXPECT_EQ(db.select_haplotype(0.99f), nullptr);
}

// The reference takes the first allele of a locus that is not the missing one, and falls back to
// "?" at locus 1, where nothing else exists. The mask marks loci with more than one listed allele,
// and "?" counts as one: locus 0 with "?" and "A" gets 1.
TEST(PopHaploDBTest, ReferenceSkipsTheMissingAllele) {
  TAlleleDB adb;
  adb.InsertAllPos(0, "?", 0.0f);
  adb.InsertAllPos(0, "A", 0.0f);
  adb.InsertAllPos(1, "?", 0.0f);
  adb.InsertAllPos(2, "G", 0.0f);
  adb.InsertAllPos(2, "T", 0.0f);
  TPopHaploDB db;
  db.build_reference_haplotype(&adb, '?');
  ASSERT_TRUE(db.reference);
  EXPECT_EQ(names(*db.reference), "A?G");
  EXPECT_EQ(db.mask, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(db.reference->id, "UNKNOWN");

  // With no locus holding more than one allele there is nothing to compact, so neither reference
  // nor mask is set.
  TAlleleDB mono;
  mono.InsertAllPos(0, "A", 0.0f);
  TPopHaploDB untouched;
  untouched.build_reference_haplotype(&mono, '?');
  EXPECT_FALSE(untouched.reference);
  EXPECT_TRUE(untouched.mask.empty());
}

// Loci 0 and 2 hold a single allele, so compaction leaves one locus, B or D. Printing has to fetch
// A and C from the reference to show the full haplotypes again.
TEST(PopHaploDBTest, CompactKeepsPolymorphicLociAndPrintRestoresTheOthers) {
  TAlleleDB adb;
  TPopHaploDB db;
  db.insert(haplo(adb, "ABC"), 1.0f)->freq = 0.75f;
  db.insert(haplo(adb, "ADC"), 1.0f)->freq = 0.25f;
  db.compact(&adb, '?');
  EXPECT_EQ(names(db[0]), "B");
  EXPECT_EQ(names(db[1]), "D");
  std::ostringstream out;
  db.print(out, 1, 0.0f);
  const std::string s = out.str();
  EXPECT_NE(s.find("\t\tA B C \n"), std::string::npos) << s;
  EXPECT_NE(s.find("\t\tA D C \n"), std::string::npos) << s;
}

// Fixed and scientific notation requested together print as "%#g" with the precision in force.
TEST(PopHaploDBTest, PrintWritesTheTableSortedByNames) {
  TAlleleDB adb;
  TPopHaploDB db;
  db.insert(haplo(adb, "T"), 1.0f)->freq = 0.6f;
  db.insert(haplo(adb, "G"), 1.0f)->freq = 0.4f;
  db.insert(haplo(adb, "C"), 1.0f)->freq = 0.0f;
  // Entry 1 is G, which sorting prints first; its deviation must move with it. C has frequency 0
  // and is not listed even at a minimum of 0, yet it counts in the total of 3 haplotypes.
  db[1].sd = 0.125;
  std::ostringstream out;
  db.print(out, 0, 0.0f);
  const std::string expected =
      "\n------------------------------------------\n"
      "Maximum-likelihood haplotype frequencies :\n"
      "------------------------------------------\n\n"
      "Total number of possible haplotypes      :              3\n"
      "Minimum frequency to reach for output    :           0.00\n\n"
      "    #   Haplotype     Freq.      s.d.\n"
      "    1     UNKNOWN   0.40000     0.12500\t\tG \n"
      "    2     UNKNOWN   0.60000      0.0000\t\tT \n"
      "\n"
      "Sum of all 3 haplotype frequencies : 1.0000\n\n"
      "Sum of 2 listed frequencies : 1.0000\n\n";
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(out.str().find("0x"), std::string::npos);
}

// Only B, at 0.01, lies below 0.1, and the survivors keep their relative order. A threshold above
// all frequencies empties the table.
TEST(PopHaploDBTest, CleanRemovesRareHaplotypesInOrder) {
  TAlleleDB adb;
  TPopHaploDB db;
  const char* s[] = {"A", "B", "C", "D"};
  const float f[] = {0.5f, 0.01f, 0.3f, 0.19f};
  for (int i = 0; i < 4; ++i) db.insert(haplo(adb, s[i]), f[i]);
  db.cleanDB(0.1f);
  ASSERT_EQ(db.size(), 3);
  EXPECT_EQ(names(db[0]) + names(db[1]) + names(db[2]), "ACD");
  db.cleanDB(2.0f);
  EXPECT_EQ(db.size(), 0);
}

TEST(PopHaploDBTest, BootstrapSumsAndStandardDeviations) {
  TAlleleDB adb;
  TPopHaploDB est;
  est.insert(haplo(adb, "A"), 0.5f);
  est.insert(haplo(adb, "B"), 0.5f);
  est.insert(haplo(adb, "C"), 0.0f);  // below x: never accumulates
  const float reps[][3] = {{0.4f, 0.6f, 0.1f}, {0.5f, 0.5f, 0.2f}, {0.7f, 0.3f, 0.0f}};
  for (const auto& r : reps) {
    TPopHaploDB rep;
    // The replicate lists B before A, so its frequencies must be matched to the estimates by
    // haplotype and not by position.
    rep.insert(haplo(adb, "B"), r[1]);
    rep.insert(haplo(adb, "A"), r[0]);
    rep.insert(haplo(adb, "C"), r[2]);
    est.sums_hapl_frequencies(rep, 1e-7f);
  }
  EXPECT_NEAR(est[0].sum, 1.6, 1e-6);
  // Until the final step sd holds the sum of squares, here 0.90, and a call with one replicate
  // leaves it so, since the variance divides by n - 1.
  est.calc_sd(1);
  EXPECT_NEAR(est[0].sd, 0.16 + 0.25 + 0.49, 1e-6);  // fewer than two replicates: unchanged
  est.calc_sd(3);
  const double mean = 1.6 / 3;
  const double var = ((0.4 - mean) * (0.4 - mean) + (0.5 - mean) * (0.5 - mean) + (0.7 - mean) * (0.7 - mean)) / 2;
  EXPECT_NEAR(est[0].sd, std::sqrt(var), 1e-6);
  // In each replicate B is 1 minus A, so both have the same variance, about 0.0233.
  EXPECT_NEAR(est[1].sd, std::sqrt(var), 1e-6);
  EXPECT_EQ(est[2].sd, 0.0);
  EXPECT_EQ(est[2].sum, 0.0);
}

TEST(PopHaploDBTest, LinkageDisequilibriumAgainstAlleleFrequencies) {
  TAlleleDB adb;
  TPopHaploDB db;
  const struct {
    const char* h;
    float f;
  } hs[] = {{"AB", 0.4f}, {"Ab", 0.1f}, {"aB", 0.2f}, {"ab", 0.3f}};
  for (const auto& x : hs) db.insert(haplo(adb, x.h), x.f);
  db.update_lk_equil();
  // The allele frequencies are the margins of the table: A has 0.4 + 0.1, B has 0.4 + 0.2.
  const double pA = 0.5, pB = 0.6;
  const double D = 0.4 - pA * pB;  // 0.1
  EXPECT_NEAR(db[0].D, D, 1e-6);
  // The bound is min(0.5 * 0.4, 0.5 * 0.6) = 0.2, so Dprime is 0.5 here and -0.5 for Ab; the sign
  // of D is kept.
  EXPECT_NEAR(db[0].Dprime, D / std::min(pA * (1 - pB), (1 - pA) * pB), 1e-5);
  const double Dab = 0.1 - pA * (1 - pB);  // -0.1
  EXPECT_NEAR(db[1].D, Dab, 1e-6);
  EXPECT_NEAR(db[1].Dprime, Dab / std::min(pA * (1 - pB), (1 - pA) * pB), 1e-5);

  // Disequilibrium needs two loci; with one, both values stay 0.
  TPopHaploDB one;
  one.insert(haplo(adb, "A"), 0.5f);
  one.insert(haplo(adb, "a"), 0.5f);
  one.update_lk_equil();
  EXPECT_EQ(one[0].D, 0.0f);
  EXPECT_EQ(one[0].Dprime, 0.0f);
}

TEST(PopHaploDBTest, CopyIsDeepButSharesAlleles) {
  TAlleleDB adb;
  TPopHaploDB db;
  db.insert(haplo(adb, "AB"), 1.0f);
  db.insert(haplo(adb, "AC"), 1.0f);
  // Compaction comes before the copy so that there is a reference and a mask to be copied.
  db.compact(&adb, '?');
  TPopHaploDB copy;
  copy = db;
  ASSERT_EQ(copy.size(), 2);
  EXPECT_NE(&copy[0], &db[0]);
  EXPECT_TRUE(copy[0] == db[0]);
  ASSERT_TRUE(copy.reference);
  EXPECT_NE(copy.reference.get(), db.reference.get());
  EXPECT_EQ(copy.mask, db.mask);
  // Self-assignment must not empty the table before reading from it.
  const TPopHaploDB& same = copy;
  copy = same;
  EXPECT_EQ(copy.size(), 2);
}

TEST(PopHaploDBTest, RedundancyAndExplosion) {
  testsupport::TempDir dir;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  TAlleleDB adb;
  TPopHaploDB db;
  TPopHaplotype a = haplo(adb, "A");
  // Pushing straight into the vector bypasses the merging in insert, which is how A can stand in
  // the table twice. check_redundancy then folds 2 + 1 into the first entry.
  db.haplotypes.push_back(std::make_unique<TPopHaplotype>(a));
  db.haplotypes.push_back(std::make_unique<TPopHaplotype>(haplo(adb, "B")));
  db.haplotypes.push_back(std::make_unique<TPopHaplotype>(a));
  db[0].freq = 2.0f;
  db[1].freq = 1.5f;
  db[2].freq = 1.0f;
  db.check_redundancy();
  ASSERT_EQ(db.size(), 2);
  EXPECT_FLOAT_EQ(db[0].freq, 3.0f);
  db.explode_base();
  EXPECT_EQ(db.size(), 4);  // A x3 (count 3), B (1.5 -> 1, not exploded)
  EXPECT_EQ(names(db[2]) + names(db[3]), "AA");
  EXPECT_EQ(testsupport::read_file("Zorvan.log"),
            "   1 <WARNING # 1> from function \"TPopHaploDB::explode_base()\" : haplotype frequencies are "
            "not absolute frequencies\n");
  E.reset_for_tests();
}

}  // namespace
