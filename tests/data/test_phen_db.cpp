/*
 * Checks the phenotype list by feeding it small samples and comparing its results with hand-worked
 * numbers or independent calculations. The main path appends phenotypes with counts, turns the
 * counts into relative frequencies, expands them into genotypes over a haplotype list, and then
 * alternates genotype probabilities with haplotype frequencies until they converge. Other tests
 * cover merging, expansion, permutation, random sampling and the likelihood and equilibrium
 * statistics. The random generator and the error log are global, so tests that depend on them seed
 * or reset them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/data/data_test_util.h"
#include "tests/support/test_support.h"

namespace {

using datatest::brute_force;
using datatest::haplo;
using datatest::names;
using datatest::pheno;
using datatest::recessive_first;

// Resets the global error object before and after each test. The expected texts start at message
// number 1, so a count carried over from another test would break them.
class PhenDBLogTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  // Flushes first, since buffered text would be missing from the file. The whole file is returned,
  // so messages from earlier steps of the same test are included.
  std::string log() {
    E.log_stream().flush();
    return testsupport::read_file("Zorvan.log");
  }
};

struct Sample {
  const char* c1;
  const char* c2;
  float count;
};

// EM over unordered haplotype pairs in double precision, from the resolutions found by trying
// every allele placement.
struct ReferenceEM {
  // Entry i lists the haplotype pairs that could produce sample i; weight and count use the same
  // index.
  std::vector<std::vector<std::pair<std::string, std::string>>> pairs;
  std::vector<double> weight;  // count / N
  std::vector<double> count;
  std::map<std::string, double> f;

  // Frequencies start at zero for every haplotype found in some resolution. The caller must set
  // them before step(), which would otherwise divide zero by zero.
  ReferenceEM(const std::vector<Sample>& s, bool recessive) {
    double n = 0.0;
    for (const Sample& x : s) n += x.count;
    for (const Sample& x : s) {
      const auto set = brute_force(x.c1, x.c2, recessive);
      pairs.emplace_back(set.begin(), set.end());
      weight.push_back(x.count / n);
      count.push_back(x.count);
      for (const auto& p : set) f[p.first] = f[p.second] = 0.0;
    }
  }
  // Genotype probability under random mating: a squared for a homozygote, 2ab for a heterozygote
  // because the pair is unordered.
  double prob(const std::pair<std::string, std::string>& p) const {
    const double a = f.at(p.first), b = f.at(p.second);
    return p.first == p.second ? a * b : 2.0 * a * b;
  }
  // One full EM round. Each phenotype's weight is shared among its pairs in proportion to their
  // probability, half to each haplotype, so a homozygote receives both halves. A lone A/B pair of
  // weight 0.75 gives 0.375 to each. New values gather in next, so that all phenotypes are judged
  // by the old frequencies.
  void step() {
    std::map<std::string, double> next;
    for (auto& [h, v] : f) next[h] = 0.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      double P = 0.0;
      for (const auto& p : pairs[i]) P += prob(p);
      for (const auto& p : pairs[i]) {
        const double w = weight[i] * 0.5 * prob(p) / P;
        next[p.first] += w;
        next[p.second] += w;
      }
    }
    f = next;
  }
  // Uses the raw counts, not the weights, and the frequencies as they stand after the last step().
  double lnL() const {
    double L = 0.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      double P = 0.0;
      for (const auto& p : pairs[i]) P += prob(p);
      L += count[i] * std::log(P);
    }
    return L;
  }
};

struct EMCase {
  const char* name;
  bool recessive;
  std::vector<Sample> sample;
};

class EMAgainstReferenceTest : public ::testing::TestWithParam<EMCase> {};

TEST_P(EMAgainstReferenceTest, FrequenciesAndLikelihoodAgree) {
  const EMCase& c = GetParam();
  // Each character of a sample string is one locus, so the first string's length gives the number
  // of loci.
  const int L = static_cast<int>(std::string(c.sample.front().c1).size());
  TAlleleDB adb;
  // Has to come before the phenotypes are built, since those bring their own alleles into the same
  // database.
  if (c.recessive) recessive_first(adb, L);
  TPhenDB pdb;
  for (const Sample& s : c.sample) pdb.append(pheno(adb, s.c1, s.c2, s.count));
  pdb.convert_freq_to_real();
  pdb.check_pheno_redundancy();
  TPopHaploDB hdb;
  ASSERT_EQ(pdb.build_all_genotypes(hdb, &adb, c.recessive ? 1 : 0), 1);

  ReferenceEM ref(c.sample, c.recessive);
  std::set<std::string> ours;
  for (int i = 0; i < hdb.size(); ++i) ours.insert(names(hdb[i]));
  std::set<std::string> theirs;
  for (const auto& [h, v] : ref.f) theirs.insert(h);
  // Both sides must know the same haplotypes before frequencies are matched by name; the lookups
  // below would otherwise add entries to the reference.
  ASSERT_EQ(ours, theirs);

  initialize_ran3(-11);
  hdb.assign_rand_init_freq(1000);
  // The reference starts from the same random frequencies. EM can end at different points from
  // different starts, so a separate start could not be compared.
  for (int i = 0; i < hdb.size(); ++i) ref.f[names(hdb[i])] = hdb[i].freq;
  int iterations = 0;
  for (; iterations < 2000; ++iterations) {
    pdb.update_genotypes();
    pdb.update_hapl_freq(hdb);
    ref.step();
    // The test for convergence follows ref.step(), so both sides have made the same number of
    // rounds when the loop ends.
    if (hdb.convergence(1e-7f)) break;
  }
  EXPECT_LT(iterations, 2000);
  // The last round changed the frequencies after the genotype probabilities were computed.
  // Refreshing them makes the likelihood belong to the final frequencies, as it does in the
  // reference.
  pdb.update_genotypes();
  for (int i = 0; i < hdb.size(); ++i) EXPECT_NEAR(hdb[i].freq, ref.f[names(hdb[i])], 2e-4) << names(hdb[i]);
  EXPECT_NEAR(hdb.total_frequency(), 1.0, 1e-5);
  const double lnL = pdb.calc_ln_likelihood();
  EXPECT_NEAR(lnL, ref.lnL(), 1e-3 * std::fabs(ref.lnL()));
  EXPECT_FLOAT_EQ(pdb.lnL, static_cast<float>(lnL));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, EMAgainstReferenceTest,
    ::testing::Values(
        EMCase{"TwoLoci", false,
               {{"AB", "AB", 5}, {"AB", "ab", 3}, {"Ab", "Ab", 2}, {"aB", "ab", 4}, {"AB", "Ab", 2}, {"ab", "ab", 1}}},
        EMCase{"ThreeLociManyDoubleHeterozygotes", false,
               {{"ABC", "abc", 6}, {"ABc", "abC", 2}, {"ABC", "ABC", 3}, {"aBc", "abc", 2}, {"Abc", "aBC", 3},
                {"abc", "abc", 1}, {"ABc", "ABc", 1}}},
        EMCase{"RecessiveTwoHiddenLoci", true,
               {{"AB", "AB", 4}, {"AB", "CD", 3}, {"rB", "rB", 2}, {"AD", "AD", 3}, {"Cr", "Cr", 1}, {"rr", "rr", 1},
                {"CB", "AD", 2}}},
        // Frequent recessive alleles: the double homozygotes AB/AB are often Ar/rB in truth.
        EMCase{"RecessiveCommon", true,
               {{"AB", "AB", 6}, {"rr", "rr", 3}, {"Ar", "Ar", 4}, {"rB", "rB", 4}, {"AD", "AD", 2}}},
        EMCase{"RecessiveThreeLoci", true,
               {{"ABC", "ABC", 3}, {"ABC", "DEC", 2}, {"rEC", "rEC", 1}, {"ABr", "ABr", 2}, {"DEF", "DEF", 1},
                {"ABF", "DBC", 2}, {"rrr", "rrr", 1}}}),
    [](const ::testing::TestParamInfo<EMCase>& i) { return std::string(i.param.name); });

TEST(PhenDBTest, OneLocusStepsByHand) {
  TAlleleDB adb;
  TPhenDB pdb;
  pdb.append(pheno(adb, "A", "B", 3));
  pdb.append(pheno(adb, "A", "A", 1));
  pdb.convert_freq_to_real();
  EXPECT_FLOAT_EQ(pdb[0].rel_freq, 0.75f);
  EXPECT_FLOAT_EQ(pdb[1].rel_freq, 0.25f);
  TPopHaploDB hdb;
  pdb.build_all_genotypes(hdb, &adb, 0);
  ASSERT_EQ(hdb.size(), 2);
  // The haplotype list starts with B, so index 0 is B and index 1 is A in the steps below.
  EXPECT_EQ(names(hdb[0]) + names(hdb[1]), "BA");
  hdb[0].freq = 0.4f;
  hdb[1].freq = 0.6f;
  pdb.update_genotypes();
  // With B at 0.4 and A at 0.6, A/B has 2 x 0.6 x 0.4 = 0.48 and A/A has 0.36.
  EXPECT_NEAR(pdb[0].prob, 0.48, 1e-6);
  EXPECT_NEAR(pdb[1].prob, 0.36, 1e-6);
  EXPECT_FLOAT_EQ(pdb[0].genotypes[0].rel_prob, 1.0f);
  const double lnL = pdb.calc_ln_likelihood();
  EXPECT_NEAR(lnL, 3 * std::log(0.48) + std::log(0.36), 1e-5);
  pdb.update_hapl_freq(hdb);
  // A receives half of 0.75 from A/B and all of 0.25 from A/A, which makes 0.625; B keeps the
  // other 0.375.
  EXPECT_FLOAT_EQ(hdb[1].freq, 0.625f);
  EXPECT_FLOAT_EQ(hdb[0].freq, 0.375f);
}

// Counts are divided by their total, even when it is below one: a lone 0.5 becomes 1. A total of
// zero must give 0 and not NaN.
TEST(PhenDBTest, RelativeFrequenciesFromOneIndividualOn) {
  const struct {
    std::vector<float> counts;
    std::vector<float> expected;
  } cases[] = {{{1.0f}, {1.0f}}, {{0.5f}, {1.0f}}, {{3.0f, 1.0f}, {0.75f, 0.25f}}, {{0.0f}, {0.0f}}};
  for (const auto& c : cases) {
    TAlleleDB adb;
    TPhenDB pdb;
    for (float n : c.counts) pdb.append(pheno(adb, "A", "B", n));
    pdb.convert_freq_to_real();
    for (std::size_t i = 0; i < c.counts.size(); ++i)
      EXPECT_FLOAT_EQ(pdb[static_cast<int>(i)].rel_freq, c.expected[i]) << c.counts.size() << " " << i;
  }
}

TEST_F(PhenDBLogTest, ZeroProbabilityPhenotypeGivesTheSentinel) {
  TAlleleDB adb;
  TPhenDB pdb;
  pdb.append(pheno(adb, "A", "A", 1));
  pdb.append(pheno(adb, "B", "B", 1));
  TPopHaploDB hdb;
  pdb.build_all_genotypes(hdb, &adb, 0);
  // Both frequencies are 1, which is no real distribution, so that each homozygote has probability
  // 1 and the logarithms sum to exactly 0.
  hdb[0].freq = 1.0f;
  hdb[1].freq = 1.0f;
  pdb.update_genotypes();
  const double first = pdb.calc_ln_likelihood();
  EXPECT_DOUBLE_EQ(first, 0.0);
  hdb[1].freq = 0.0f;
  // A marker value: when the likelihood cannot be computed, the call returns the sentinel but must
  // leave the stored lnL untouched.
  pdb.lnL = -5.0f;
  pdb.update_genotypes();
  EXPECT_EQ(pdb.calc_ln_likelihood(), -3.4028235e38);
  EXPECT_FLOAT_EQ(pdb.lnL, -5.0f);
  EXPECT_EQ(log(), "   1 <WARNING # 1> from function \"TPhenDB::calc_ln_likelihood()\" : a phenotype has zero probability\n");
  TPhenDB empty;
  EXPECT_EQ(empty.calc_ln_likelihood(), 0.0);
}

// A/B and B/A are the same unordered genotype. The first entry keeps its allele order and takes
// over the sums, 2 + 1 = 3 and 0.5 + 0.25 = 0.75.
TEST(PhenDBTest, RedundantPhenotypesCollapseIntoTheFirst) {
  TAlleleDB adb;
  TPhenDB pdb;
  pdb.append(pheno(adb, "A", "B", 2))->rel_freq = 0.5f;
  pdb.append(pheno(adb, "B", "A", 1))->rel_freq = 0.25f;
  pdb.append(pheno(adb, "A", "C", 1))->rel_freq = 0.25f;
  pdb.check_pheno_redundancy();
  ASSERT_EQ(pdb.size(), 2);
  EXPECT_EQ(pdb[0].raw[0] + pdb[0].raw[1], "AB");
  EXPECT_FLOAT_EQ(pdb[0].count, 3.0f);
  EXPECT_FLOAT_EQ(pdb[0].rel_freq, 0.75f);
  EXPECT_EQ(pdb[1].raw[0] + pdb[1].raw[1], "AC");

  // Phenotypes without chromosomes compare by count.
  TPhenDB bare;
  for (float n : {2.0f, 1.0f, 2.0f}) {
    TPhenotype p;
    p.count = n;
    bare.append(p);
  }
  bare.check_pheno_redundancy();
  ASSERT_EQ(bare.size(), 2);
  // The two entries of count 2 merge into 4, while the one of count 1 stays apart.
  EXPECT_FLOAT_EQ(bare[0].count, 4.0f);
}

TEST_F(PhenDBLogTest, ExplodeGivesOnePhenotypePerIndividual) {
  TAlleleDB adb;
  TPhenDB pdb;
  pdb.append(pheno(adb, "A", "B", 3))->rel_freq = 0.75f;
  pdb.append(pheno(adb, "A", "A", 1))->rel_freq = 0.25f;
  pdb.explode_base();
  ASSERT_EQ(pdb.size(), 4);
  // The original entries keep their places and the further copies go to the end: A/B, A/A, A/B,
  // A/B, whose second alleles read BABB.
  const std::string order = pdb[0].raw[1] + pdb[1].raw[1] + pdb[2].raw[1] + pdb[3].raw[1];
  EXPECT_EQ(order, "BABB");
  for (int i : {0, 2, 3}) EXPECT_FLOAT_EQ(pdb[i].rel_freq, 0.25f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(pdb[i].count, 1.0f);
  EXPECT_EQ(pdb.nb_individuals(), 4);

  TPhenDB half;
  // A count of 2.5 yields two individuals without a message, whereas 0.5 below is reported as an
  // error.
  half.append(pheno(adb, "A", "B", 2.5f));
  half.explode_base();
  EXPECT_EQ(half.size(), 2);
  EXPECT_EQ(log(), "");
  TPhenDB small;
  small.append(pheno(adb, "A", "B", 0.5f));
  small.explode_base();
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"TPhenDB::explode_base()\" : number of phenotypes changed after DB expansion\n");
}

TEST_F(PhenDBLogTest, PermutationShufflesTheFirstLocusOnly) {
  TAlleleDB adb;
  TPhenDB pdb;
  const char* c[][2] = {{"AX", "AY"}, {"BX", "CX"}, {"CY", "AY"}, {"BX", "BY"}, {"AY", "CX"}};
  for (const auto& p : c) pdb.append(pheno(adb, p[0], p[1]));
  // Collects the alleles of one locus without regard to who carries them; the strings for the
  // second locus also record the order.
  const auto locus = [&](int l) {
    std::multiset<std::string> s;
    std::string second;
    for (int i = 0; i < pdb.size(); ++i) {
      s.insert(pdb[i].chrom1->alleles[static_cast<std::size_t>(l)]->name);
      s.insert(pdb[i].chrom2->alleles[static_cast<std::size_t>(l)]->name);
    }
    return s;
  };
  std::string second_before;
  for (int i = 0; i < pdb.size(); ++i) second_before += pdb[i].chrom1->alleles[1]->name.str() + pdb[i].chrom2->alleles[1]->name.str();
  const auto first_before = locus(0);
  initialize_ran3(-3);
  long seed = 1;
  // The first entry of a selection is the number of loci and the rest are their indices. Asking
  // for three loci, or for none further down, is refused, and the first refusal must leave the
  // alleles as they were.
  const int sel3[] = {3, 0, 1, 1};
  pdb.permute_alleles(sel3, seed);
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"TPhenDB::permute_alleles()\" : invalid number of selected loci\n");
  EXPECT_EQ(locus(0), first_before);
  std::string second_after;
  for (int i = 0; i < pdb.size(); ++i) second_after += pdb[i].chrom1->alleles[1]->name.str() + pdb[i].chrom2->alleles[1]->name.str();
  EXPECT_EQ(second_after, second_before);
  const int sel0[] = {0};
  pdb.permute_alleles(sel0, seed);
  // The log now holds both messages, so the second one is searched for instead of comparing the
  // whole text.
  EXPECT_NE(log().find("   2 <ERROR # 2>"), std::string::npos);
}

TEST(PhenDBTest, PermutationIsAUniformShuffle) {
  // Ten thousand shuffles of a pool of two phenotypes: each of the 4! orders of the four
  // distinct alleles is equally likely.
  TAlleleDB adb;
  initialize_ran3(-21);
  long seed = 1;
  std::map<std::string, int> seen;
  const int n = 12000;
  for (int k = 0; k < n; ++k) {
    // A fresh list each time gives every shuffle the same starting order, while the generator runs
    // on without reseeding.
    TPhenDB pdb;
    pdb.append(pheno(adb, "A", "B"));
    pdb.append(pheno(adb, "C", "D"));
    const int sel[] = {1, 0};
    pdb.permute_alleles(sel, seed);
    seen[names(*pdb[0].chrom1) + names(*pdb[0].chrom2) + names(*pdb[1].chrom1) + names(*pdb[1].chrom2)]++;
  }
  EXPECT_EQ(seen.size(), 24u);
  // Each order is expected 12000 / 24 = 500 times with a standard deviation near 21.9, so counts
  // within about 109 of 500 pass.
  const double e = n / 24.0, sd = std::sqrt(e * (1 - 1 / 24.0));
  for (const auto& [order, k] : seen) EXPECT_NEAR(k, e, 5 * sd) << order;
}

TEST(PhenDBTest, DegreesOfFreedomOfTheTwoLocusTable) {
  TAlleleDB adb;
  TPhenDB pdb;
  pdb.append(pheno(adb, "AX", "BY"));
  pdb.append(pheno(adb, "CX", "AX"));
  pdb.append(pheno(adb, "AY", "AY"));
  // Three alleles at the first locus and two at the second give (3 - 1)(2 - 1) = 2. Adding a
  // phenotype with a single locus makes the expected answer 1.
  EXPECT_EQ(pdb.get_num_of_deg_freed(), 2);
  pdb.append(pheno(adb, "A", "B"));
  EXPECT_EQ(pdb.get_num_of_deg_freed(), 1);
}

TEST(PhenDBTest, RandomListDrawsByFrequencyFromTheRunningStream) {
  TAlleleDB adb;
  TPopHaploDB hdb;
  const float f[] = {0.2f, 0.3f, 0.5f};
  for (int i = 0; i < 3; ++i) hdb.insert(haplo(adb, std::string(1, static_cast<char>('A' + i))), f[i]);
  initialize_ran3(-9);
  TPhenDB five(5, hdb);
  ASSERT_EQ(five.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(five[i].id, std::to_string(i));
    EXPECT_FLOAT_EQ(five[i].count, 1.0f);
  }
  // Seeding again must reproduce the first list, which shows that the draws depend on the
  // generator's state alone.
  initialize_ran3(-9);
  TPhenDB again(5, hdb);
  TPhenDB next(5, hdb);
  std::string a, b, d;
  for (int i = 0; i < 5; ++i) {
    a += names(*five[i].chrom1) + names(*five[i].chrom2);
    b += names(*again[i].chrom1) + names(*again[i].chrom2);
    d += names(*next[i].chrom1) + names(*next[i].chrom2);
  }
  EXPECT_EQ(a, b);   // the list reseeds nothing itself
  EXPECT_NE(a, d);   // the next replicate goes on with the stream
  const int n = 6000;
  TPhenDB big(n, hdb);
  std::map<std::string, int> k;
  for (int i = 0; i < big.size(); ++i) {
    k[names(*big[i].chrom1)]++;
    k[names(*big[i].chrom2)]++;
  }
  for (int i = 0; i < 3; ++i) {
    // Every individual draws two haplotypes, so there are 12000 draws. A is expected 2400 times
    // with a standard deviation near 43.8.
    const double e = 2.0 * n * f[i], sd = std::sqrt(2.0 * n * f[i] * (1 - f[i]));
    EXPECT_NEAR(k[std::string(1, static_cast<char>('A' + i))], e, 5 * sd);
  }
}

TEST_F(PhenDBLogTest, RandomListGivesUpAfterRepeatedFailures) {
  TAlleleDB adb;
  TPopHaploDB hdb;
  // A frequency of zero leaves nothing to draw, so every attempt fails. The list must stop after
  // the 101st error and stay empty.
  hdb.insert(haplo(adb, "A"), 0.0f);
  TPhenDB none(3, hdb);
  EXPECT_EQ(none.size(), 0);
  const std::string l = log();
  EXPECT_NE(l.find(" 101 <ERROR # 101> from function \"TPhenDB::create_random_list()\" : unable to find specified allele\n"),
            std::string::npos);
  EXPECT_EQ(l.find("<ERROR # 102>"), std::string::npos);
}

TEST_F(PhenDBLogTest, ResampleChecksTheFrequenciesAndHidesRecessiveAlleles) {
  std::ostream* saved = _ZOS_;
  std::ostringstream zos;
  // Redirects the global output stream into a string so the message can be compared; the saved
  // pointer goes back at the end because zos dies with the test.
  _ZOS_ = &zos;
  TAlleleDB adb;
  recessive_first(adb, 2);
  TPopHaploDB db1, db2;
  TPopHaplotype r0 = haplo(adb, "r");
  db1.insert(r0, 0.5f);
  db1.insert(haplo(adb, "A"), 0.49f);
  TPopHaplotype b;
  // Built by hand because this haplotype carries an allele of the second locus (position 1), while
  // the others belong to the first.
  b.alleles.push_back(adb(1, adb.InsertAllPos(1, "B", 0.0f)));
  db2.insert(b, 1.0f);
  TPhenDB pdb;
  long seed = 1;
  // The first list sums to 0.5 + 0.49 = 0.99, so the call prints its complaint and adds no
  // phenotypes.
  pdb.resample(4, db1, db2, seed, &adb);
  EXPECT_EQ(pdb.size(), 0);
  EXPECT_EQ(zos.str(), "     TPhenDB::resample:  summ of freqs is not 1\n");

  db1[1].freq = 0.5f;
  // Find a seed whose first and third draws fall on r and A.
  long s = -1;
  for (; s > -200; --s) {
    initialize_ran3(s);
    // A positive argument lets ran3 continue its stream without seeding it anew.
    long k = 1;
    const float u1 = static_cast<float>(ran3(&k));
    ran3(&k);
    const float u3 = static_cast<float>(ran3(&k));
    if (u1 <= 0.5f && u3 > 0.5f) break;
  }
  ASSERT_GT(s, -200);
  // The search consumed three numbers, so the stream is rewound before resample draws the same
  // ones.
  initialize_ran3(s);
  pdb.resample(3, db1, db2, seed, &adb);
  ASSERT_EQ(pdb.size(), 3);
  // The first individual is r/A at the first locus. The recessive allele is hidden behind A, so
  // both chromosomes read A there, joined with B from the second list.
  EXPECT_EQ(names(*pdb[0].chrom1), "AB");
  EXPECT_EQ(names(*pdb[0].chrom2), "AB");
  EXPECT_EQ(pdb[0].id, "0");
  EXPECT_EQ(pdb[0].chrom1->id, "0");
  EXPECT_EQ(pdb[0].chrom2->id, "1");
  // Phenotype ids advance by two, matching the number of their first chromosome: 0, 2, 4.
  EXPECT_EQ(pdb[2].id, "4");
  EXPECT_FLOAT_EQ(pdb[1].rel_freq, 1.0f / 3.0f);
  _ZOS_ = saved;
}

TEST_F(PhenDBLogTest, HardyWeinbergStatisticIsTheGTest) {
  TAlleleDB adb;
  TPhenDB exact;
  exact.append(pheno(adb, "A", "A", 25));
  exact.append(pheno(adb, "A", "B", 50));
  exact.append(pheno(adb, "B", "B", 25));
  int df = -1;
  // With both alleles at 0.5 and 100 individuals, 25, 50 and 25 are exactly the expected counts,
  // so the statistic is zero.
  EXPECT_NEAR(exact.hw_chi_stat(&adb, 0, '?', df), 0.0, 1e-9);
  EXPECT_EQ(df, 1);

  TPhenDB pdb;
  const struct {
    const char *a, *b;
    double n;
  } obs[] = {{"A", "A", 10}, {"A", "B", 20}, {"B", "B", 30}, {"A", "C", 5}, {"C", "C", 3}};
  for (const auto& o : obs) pdb.append(pheno(adb, o.a, o.b, static_cast<float>(o.n)));
  pdb.append(pheno(adb, "?", "A", 7));  // not counted
  std::map<std::string, double> c;
  double N = 0;
  for (const auto& o : obs) {
    c[o.a] += o.n;
    c[o.b] += o.n;
    N += o.n;
  }
  double G = 0;
  for (const auto& o : obs) {
    const double pa = c[o.a] / (2 * N), pb = c[o.b] / (2 * N);
    // Expected count under random mating. A occurs 45 times among 136 genes, so A/A expects 68 x
    // (45 / 136)^2, about 7.44, against 10 observed. B/C was not observed and adds no term.
    const double e = N * pa * pb * (std::string(o.a) == o.b ? 1 : 2);
    G += 2 * o.n * std::log(o.n / e);
  }
  EXPECT_NEAR(pdb.hw_chi_stat(&adb, 0, '?', df), G, 1e-6 * G);
  // Three alleles allow 3 x 2 / 2 = 3 heterozygote classes, which is the number of degrees of
  // freedom.
  EXPECT_EQ(df, 3);

  TPhenDB two;
  two.append(pheno(adb, "AB", "AB", 1));
  EXPECT_EQ(two.hw_chi_stat(&adb, 0, '?', df), -1000.0);
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"TPhenDB::hw_chi_stat()\" : invalid number of selected loci\n");
}

TEST_F(PhenDBLogTest, LinkageEquilibriumLikelihoodUsesAlleleFrequencies) {
  TAlleleDB adb;
  TPhenDB pdb;
  pdb.append(pheno(adb, "AX", "BX", 2));
  pdb.append(pheno(adb, "AY", "AX", 1));
  adb(0, 0)->frequency = 0.6f;  // A
  adb(0, 1)->frequency = 0.4f;  // B
  adb(1, 0)->frequency = 0.7f;  // X
  adb(1, 1)->frequency = 0.3f;  // Y
  // Loci multiply independently and each heterozygous locus adds a factor of 2: 0.48 x 0.49 =
  // 0.2352 for the first phenotype and 0.36 x 0.42 = 0.1512 for the second.
  const double p1 = 2 * 0.6 * 0.4 * 0.7 * 0.7, p2 = 0.6 * 0.6 * 2 * 0.3 * 0.7;
  EXPECT_NEAR(pdb.link_equil_ln_likelihood(), 2 * std::log(p1) + std::log(p2), 1e-5);
  adb(0, 1)->selected = 0;
  adb(0, 1)->frequency = 0.0f;
  TPhenDB one;
  one.append(pheno(adb, "B", "A", 1));
  // With B deselected, only the factor 2 of the heterozygote is left, and neither allele's
  // frequency enters the result.
  EXPECT_NEAR(one[0].link_equil_pheno_prob(), 2.0, 1e-12);
  EXPECT_EQ(log(), "   1 <WARNING # 1> from function \"TPhenotype::link_equil_pheno_prob()\" : attempt to do computation on non-selected alleles\n");
  EXPECT_EQ(pdb.link_equil_ln_likelihood(), -3.4028235e38);
}

TEST(PhenDBTest, RestrictedCopyAndAssignment) {
  TAlleleDB adb;
  TPhenDB pdb;
  pdb.append(pheno(adb, "ABC", "ADE", 2));
  pdb.append(pheno(adb, "ABC", "ABC", 1));
  pdb.lnL = -3.5f;
  TPhenDB two;
  // Two loci are chosen, indices 0 and 2, so ADE shrinks to AE.
  const int sel[] = {2, 0, 2};
  two.create_temp_PhenDB(sel, pdb);
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(names(*two[0].chrom2), "AE");
  EXPECT_FLOAT_EQ(two.lnL, -3.5f);
  TPhenDB copy;
  copy = pdb;
  ASSERT_EQ(copy.size(), 2);
  // The copy must own separate phenotypes that compare equal, so that changing one list leaves the
  // other alone.
  EXPECT_NE(&copy[0], &pdb[0]);
  EXPECT_TRUE(copy[0] == pdb[0]);
  // Counts 2 and 1 can be arranged in 3! / (2! 1!) = 3 ways.
  EXPECT_NEAR(pdb.calc_ln_multinom(), std::log(3.0), 1e-9);
}

}  // namespace
