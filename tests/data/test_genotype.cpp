/*
 * Checks how a phenotype, given as two texts with one letter per locus, is resolved into the
 * haplotype pairs that can produce it. Each enumeration test fills a TAlleleDB, makes a TPhenotype
 * from it and lets build_genotypes write into a TPopHaploDB; the genotypes then point at entries
 * there, and the freq fields add up how often each haplotype was needed. Where recessive data are
 * used, recessive_first runs on the allele data base before pheno. Results are held against
 * hand-written lists and a brute-force enumeration. The tests that read the log share the global E
 * and reset it before and after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "tests/data/data_test_util.h"
#include "tests/support/test_support.h"

namespace {

using datatest::haplo;
using datatest::names;
using datatest::pheno;
using datatest::recessive_first;
using datatest::brute_force;

// Follows h1 and h2 into the haplotype data base, so that data base must still be alive when this
// is called.
std::vector<std::pair<std::string, std::string>> genotype_names(const TPhenotype& p) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const TGenotype& g : p.genotypes) out.emplace_back(names(*g.h1), names(*g.h2));
  return out;
}

struct PhaseCase {
  const char* c1;
  const char* c2;
  bool recessive;
  std::vector<std::pair<std::string, std::string>> order;  // expected genotypes (h1, h2) in order
};

class PhaseResolutionTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseResolutionTest, EnumeratesEveryResolutionInOrder) {
  const PhaseCase& c = GetParam();
  TAlleleDB adb;
  // One letter is one locus, so the length of c1 gives the number of loci.
  if (c.recessive) recessive_first(adb, static_cast<int>(std::string(c.c1).size()));
  TPhenotype p = pheno(adb, c.c1, c.c2);
  TPopHaploDB db;
  p.build_genotypes(db, &adb, c.recessive ? 1 : 0);
  EXPECT_EQ(genotype_names(p), c.order);
  EXPECT_EQ(p.n_genotypes, static_cast<int>(c.order.size()));
  std::set<std::pair<std::string, std::string>> got;
  // Each pair is sorted before it enters the set, so AB/CD and CD/AB become one element and a
  // phase listed twice makes the set smaller than the list.
  for (const auto& g : c.order) got.insert(std::minmax(g.first, g.second));
  EXPECT_EQ(got.size(), c.order.size()) << "a resolution is listed twice";
  EXPECT_EQ(got, brute_force(c.c1, c.c2, c.recessive));
  // The need counts add up to two per combination of the full walk, in which each recessive
  // homozygote doubles every combination.
  double needs = 0.0;
  // For Ar/Ar with recessive data, Ar is needed 6 times and rr 2 times, 8 in all. The r/r locus
  // makes repeats 2 and phase_combinations gives 2, so the right side is 2 * 2 * 2 = 8.
  for (int i = 0; i < db.size(); ++i) needs += db[i].freq;
  double repeats = 1.0;
  // Without recessive data the condition fails at once and repeats stays 1.
  for (std::size_t i = 0; c.recessive && c.c1[i] != 0; ++i)
    if (c.c1[i] == 'r' && c.c2[i] == 'r') repeats *= 2.0;
  EXPECT_DOUBLE_EQ(needs, 2.0 * repeats * static_cast<double>(p.phase_combinations(&adb, c.recessive ? 1 : 0)));
}

// The expected order is part of the contract. The first heterozygous locus never swaps, since
// swapping it too would only exchange the two chromosomes; the others swap like a binary counter
// with the lowest bit first. In ABDF/ACEG the B stays on the first chromosome while D/E swaps in
// the second genotype, F/G in the third and both in the fourth.
INSTANTIATE_TEST_SUITE_P(
    Genotypes, PhaseResolutionTest,
    ::testing::Values(
        PhaseCase{"ABD", "ABD", false, {{"ABD", "ABD"}}},
        PhaseCase{"ABD", "ACD", false, {{"ABD", "ACD"}}},
        PhaseCase{"AB", "CD", false, {{"AB", "CD"}, {"AD", "CB"}}},
        PhaseCase{"ABDF", "ACEG", false,
                  {{"ABDF", "ACEG"}, {"ABEF", "ACDG"}, {"ABDG", "ACEF"}, {"ABEG", "ACDF"}}},
        // Every locus heterozygous: recessive data change nothing.
        PhaseCase{"AB", "CD", true, {{"AB", "CD"}, {"AD", "CB"}}},
        PhaseCase{"A", "A", true, {{"A", "A"}, {"A", "r"}}},
        PhaseCase{"AB", "AC", true, {{"AB", "AC"}, {"AB", "rC"}, {"AC", "rB"}}},
        // Two hidden loci: the recessive alleles may lie on one chromosome or on both.
        PhaseCase{"AA", "AA", true, {{"AA", "AA"}, {"AA", "rA"}, {"AA", "Ar"}, {"AA", "rr"}, {"Ar", "rA"}}},
        PhaseCase{"AB", "AB", true,
                  {{"AB", "AB"}, {"AB", "rB"}, {"AB", "Ar"}, {"AB", "rr"}, {"Ar", "rB"}}},
        // A recessive homozygote hides nothing.
        PhaseCase{"Ar", "Ar", true, {{"Ar", "Ar"}, {"Ar", "rr"}}}),
    [](const auto& info) {
      // The suffix keeps the names distinct, as AB/CD appears both with and without recessive data
      // and test names must be unique.
      return std::string(info.param.c1) + "_" + info.param.c2 + (info.param.recessive ? "_recessive" : "");
    });

TEST(PhaseResolutionCountTest, MatchesTheBruteForceForMixedLoci) {
  // h heterozygous and H hidden loci: sum over hidden subsets S of 2^(h + |S| - 1) resolutions.
  const struct {
    const char* c1;
    const char* c2;
  } cases[] = {{"ABCD", "AECF"}, {"ABCDG", "AECFG"}, {"ABCG", "AECG"}, {"AAAB", "AAAC"}, {"rBCD", "rECF"}};
  // In ABCD/AECF, B/E and D/F are heterozygous (h = 2) and A and C may hide r (H = 2). The sum is
  // 2^(h-1) * 3^H = 2 * 9 = 18 resolutions. In rBCD/rECF the r/r locus hides nothing, which leaves
  // h = 2, H = 1 and 2 * 3 = 6.
  for (const auto& c : cases) {
    TAlleleDB adb;
    recessive_first(adb, static_cast<int>(std::string(c.c1).size()));
    TPhenotype p = pheno(adb, c.c1, c.c2);
    TPopHaploDB db;
    p.build_genotypes(db, &adb, 1);
    std::set<std::pair<std::string, std::string>> got;
    for (const auto& g : genotype_names(p)) got.insert(std::minmax(g.first, g.second));
    // Equal sizes mean that no unordered pair occurs twice in the list.
    EXPECT_EQ(got.size(), p.genotypes.size()) << c.c1;
    EXPECT_EQ(got, brute_force(c.c1, c.c2, true)) << c.c1 << "/" << c.c2;
  }
}

TEST(PhaseResolutionCountTest, HaplotypesEnterTheDataBaseSecondChromosomeFirst) {
  TAlleleDB adb;
  TPhenotype p = pheno(adb, "ABDF", "ACEG");
  TPopHaploDB db;
  p.build_genotypes(db, &adb, 0);
  std::vector<std::string> order;
  for (int i = 0; i < db.size(); ++i) {
    order.push_back(names(db[i]));
    // Three heterozygous loci give four genotypes and eight different haplotypes, so each one is
    // needed exactly once.
    EXPECT_FLOAT_EQ(db[i].freq, 1.0f);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ACEG", "ABDF", "ACDG", "ABEF", "ACEF", "ABDG", "ACDF", "ABEG"}));
  // The first locus is A/A and is not counted.
  EXPECT_EQ(p.n_hetero, 3);
}

TEST(PhaseResolutionCountTest, NeedCountsAndEmStartFlags) {
  TAlleleDB adb;
  recessive_first(adb, 2);
  TPhenotype hom = pheno(adb, "AA", "AA");
  TPhenotype mixed = pheno(adb, "AB", "AC");
  TPopHaploDB db;
  TPopHaploDB db2;
  mixed.build_genotypes(db2, &adb, 1);
  std::map<std::string, std::pair<float, int>> seen;
  // Keyed by text, so the checks do not depend on insertion order. A haplotype that was never
  // inserted would read as {0, 0} and fail them.
  for (int i = 0; i < db2.size(); ++i) seen[names(db2[i])] = {db2[i].freq, db2[i].em_start};
  // The walk meets AB/AC twice and AB/rC and AC/rB once each, so AB and AC are each needed 2 + 1 =
  // 3 times. The two haplotypes that carry r are the ones with em_start 1.
  EXPECT_EQ(seen["AC"], std::make_pair(3.0f, 0));
  EXPECT_EQ(seen["AB"], std::make_pair(3.0f, 0));
  EXPECT_EQ(seen["rC"], std::make_pair(1.0f, 1));
  EXPECT_EQ(seen["rB"], std::make_pair(1.0f, 1));

  // A separate allele data base, because adb was set up for two loci and this phenotype has one.
  TAlleleDB one;
  recessive_first(one, 1);
  TPhenotype a = pheno(one, "A", "A");
  a.build_genotypes(db, &one, 1);
  ASSERT_EQ(db.size(), 2);
  EXPECT_EQ(names(db[0]), "A");
  // A/A needs A twice and A/r needs it once more, which makes 3; r is needed once.
  EXPECT_FLOAT_EQ(db[0].freq, 3.0f);
  EXPECT_EQ(names(db[1]), "r");
  EXPECT_FLOAT_EQ(db[1].freq, 1.0f);
  EXPECT_EQ(db[1].em_start, 1);

  // The homozygote without recessive data: one genotype of one entry, needed twice.
  TPopHaploDB db3;
  hom.build_genotypes(db3, &adb, 0);
  ASSERT_EQ(hom.genotypes.size(), 1u);
  // Both sides refer to the same entry, not to two equal ones.
  EXPECT_EQ(hom.genotypes[0].h1, hom.genotypes[0].h2);
  EXPECT_FLOAT_EQ(db3[0].freq, 2.0f);
  // A second call adds no genotype.
  hom.build_genotypes(db3, &adb, 0);
  EXPECT_EQ(hom.genotypes.size(), 1u);
  // n_genotypes tells what the latest call added, here nothing, while the list still holds the
  // genotype of the first call.
  EXPECT_EQ(hom.n_genotypes, 0);
}

TEST(PhaseResolutionCountTest, IdleLociKeepTheNeedCountsOfTheFullEnumeration) {
  // Locus 1 is a recessive homozygote: every combination is met twice in the full 2^L walk.
  TAlleleDB adb;
  recessive_first(adb, 2);
  TPhenotype p = pheno(adb, "Ar", "Ar");
  TPopHaploDB db;
  p.build_genotypes(db, &adb, 1);
  ASSERT_EQ(db.size(), 2);
  EXPECT_EQ(names(db[0]), "Ar");
  // The first locus alone would give Ar 3 and rr 1, as in the A/A case above; the idle r/r locus
  // doubles both to 6 and 2.
  EXPECT_FLOAT_EQ(db[0].freq, 6.0f);
  EXPECT_FLOAT_EQ(db[1].freq, 2.0f);
}

// A refusal must leave the phenotype without genotypes and the haplotype data base as it was, and
// must write one report. With h heterozygous loci there are 2^(h-1) phases, so 21 loci give
// 1,048,576 and one more locus doubles that.
TEST(PhaseResolutionCountTest, TooManyCombinationsAreRefused) {
  testsupport::TempDir dir;
  // Resetting E first makes the report numbers start at 1, which the expected log text relies on.
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  // 21 heterozygous loci make exactly the limit; 22 are refused, as are 33.
  const struct {
    int n_het;
    bool refused;
  } cases[] = {{21, false}, {22, true}, {33, true}};
  for (const auto& c : cases) {
    TAlleleDB adb;
    const std::string c1(static_cast<std::size_t>(c.n_het), 'A');
    const std::string c2(static_cast<std::size_t>(c.n_het), 'B');
    TPhenotype p = pheno(adb, c1, c2);
    EXPECT_EQ(p.phase_combinations(&adb, 0) > TPhenotype::max_phase_combinations, c.refused) << c.n_het;
    // The accepted case is checked by its count alone; building it would list over a million
    // genotypes.
    if (!c.refused) continue;
    TPopHaploDB db;
    // This haplotype belongs to the refused phenotype, so an enumeration that began before the
    // limit was checked would raise its freq above 1 or add entries.
    db.insert(haplo(adb, c1), 1.0f);
    p.build_genotypes(db, &adb, 0);
    EXPECT_TRUE(p.genotypes.empty());
    EXPECT_EQ(db.size(), 1);
    EXPECT_FLOAT_EQ(db[0].freq, 1.0f);
  }
  // With hidden recessive alleles: 2^h (3^H + 1) / 2 combinations, counted in 64 bits.
  TAlleleDB radb;
  recessive_first(radb, 60);
  TPhenotype big = pheno(radb, std::string(60, 'A'), std::string(60, 'A'));
  // 3^60 is far beyond 64 bits. The count stops at the largest value instead of wrapping round to
  // a small one that could pass the limit.
  EXPECT_EQ(big.phase_combinations(&radb, 1), UINT64_MAX);
  TPopHaploDB db;
  big.build_genotypes(db, &radb, 1);
  EXPECT_EQ(db.size(), 0);
  TAlleleDB sadb;
  recessive_first(sadb, 13);
  TPhenotype twelve = pheno(sadb, std::string(12, 'A') + "B", std::string(12, 'A') + "C");
  // Twelve loci may hide r and one is heterozygous: 2 * (3^12 + 1) / 2 = 531442.
  EXPECT_EQ(twelve.phase_combinations(&sadb, 1), 2u * (531441u + 1u) / 2u);
  // Reports may still sit in the stream's buffer, so they are flushed before the file is read by
  // name.
  E.log_stream().flush();
  const std::string log = testsupport::read_file("Zorvan.log");
  EXPECT_EQ(log,
            "   1 <ERROR # 1> from function \"TPhenotype::build_genotypes()\" : too many heterozygous loci\n"
            "   2 <ERROR # 2> from function \"TPhenotype::build_genotypes()\" : too many heterozygous loci\n"
            "   3 <ERROR # 3> from function \"TPhenotype::build_genotypes()\" : too many heterozygous loci\n");
  E.reset_for_tests();
}

TEST(PhenotypeTest, EqualityIgnoresThePhaseAtEachLocus) {
  TAlleleDB adb;
  const struct {
    const char *a1, *a2, *b1, *b2;
    bool equal;
  } cases[] = {{"AB", "BA", "BA", "AB", true},
               {"AB", "BA", "AA", "BB", true},
               {"A", "B", "B", "A", true},
               {"A", "B", "A", "C", false},
               {"AB", "AB", "AB", "AC", false}};
  for (const auto& c : cases) {
    TPhenotype p = pheno(adb, c.a1, c.a2);
    TPhenotype q = pheno(adb, c.b1, c.b2);
    // Alleles are compared as an unordered pair at each locus: AB/BA and AA/BB both show A and B
    // at both loci and are equal.
    EXPECT_EQ(p == q, c.equal ? 1 : 0) << c.a1 << "/" << c.a2 << " vs " << c.b1 << "/" << c.b2;
  }
  TPhenotype none, other;
  // Phenotypes without data are equal to each other. The count is 2 in all three objects, so the
  // last comparison can differ only through the alleles.
  none.count = other.count = 2.0f;
  EXPECT_EQ(none == other, 1);
  TPhenotype full = pheno(adb, "A", "B", 2.0f);
  EXPECT_EQ(full == none, 0);
}

// The carry goes one place past the n digits: 1,1,1 with n = 3 becomes 0,0,0 and sets b[3]. An
// array passed here therefore needs n + 1 elements.
TEST(PhenotypeTest, BinaryIncrementLowestBitFirst) {
  int a[4] = {1, 1, 0, 0};
  TPhenotype::binary_inc(a, 3);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{0, 0, 1, 0}));
  int b[4] = {1, 1, 1, 0};
  TPhenotype::binary_inc(b, 3);
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{0, 0, 0, 1}));
}

TEST(PhenotypeTest, CopiesShareHaplotypeEntriesAndRestrictionKeepsSelectedLoci) {
  TAlleleDB adb;
  TPhenotype p = pheno(adb, "ABC", "ADE", 3.0f);
  p.id = "ind";
  TPopHaploDB db;
  p.build_genotypes(db, &adb, 0);
  TPhenotype q(p);
  ASSERT_EQ(q.genotypes.size(), p.genotypes.size());
  // The copy's genotypes refer to the same data base entries, while its chromosomes are objects of
  // its own.
  EXPECT_EQ(q.genotypes[1].h1, p.genotypes[1].h1);
  EXPECT_NE(q.chrom1.get(), p.chrom1.get());
  // The first element is the number of loci kept and the rest are their indices in the new order:
  // loci 2 and 0 of ABC give CA.
  const int sel[] = {2, 2, 0};
  TPhenotype r;
  r.copy_restricted_pheno(sel, p);
  EXPECT_EQ(names(*r.chrom1), "CA");
  EXPECT_EQ(names(*r.chrom2), "EA");
  // Genotypes are not carried over, since they describe haplotypes over all loci; count, id and
  // n_hetero are.
  EXPECT_TRUE(r.genotypes.empty());
  EXPECT_EQ(r.n_hetero, 2);
  EXPECT_FLOAT_EQ(r.count, 3.0f);
  EXPECT_EQ(r.id, "ind");
}

TEST(PhenotypeTest, SamplesEntryLayout) {
  TPhenotype p;
  p.id = "ind1";
  p.count = 2.0f;
  p.raw[0] = "0 1";
  p.raw[1] = "1 1";
  std::ostringstream os;
  os << p;
  // The id is right-aligned in 15 columns. The second line is indented by 15 + 8 + 5 + 1 = 29 so
  // that it starts under the first raw text.
  EXPECT_EQ(os.str(), std::string(11, ' ') + "ind1" + std::string(8, ' ') + "2.000 0 1\n" + std::string(29, ' ') +
                          "1 1\n");
}

TEST(PhenotypeTest, ReadDataReportsBadInput) {
  testsupport::TempDir dir;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  TPhenotype p;
  std::istringstream ok("  01-01 rest");
  EXPECT_EQ(p.read_data(ok, RFLP, ' '), 1);
  std::istringstream closed("  abc}");
  EXPECT_EQ(p.read_data(closed, STANDARD, ';'), 0);
  std::istringstream ended("  xyz");
  EXPECT_EQ(p.read_data(ended, RFLP, ';'), 0);
  std::istringstream dna("");
  EXPECT_EQ(p.read_data(dna, DNA, ' '), 1);
  std::istringstream any("x");
  EXPECT_EQ(p.read_data(any, MICROSAT, ' '), 0);
  E.log_stream().flush();
  // E is not reset between the reads, so the numbers run on. The function names are compared
  // character by character, including their differing brackets.
  EXPECT_EQ(testsupport::read_file("Zorvan.log"),
            "   1 <ERROR # 1> from function \"TPhenotype::read_data()\" : invalid character while reading phenotype\n"
            "   2 <ERROR # 2> from function \"TPhenotype::read_data(\" : invalid character while reading phenotype\n"
            "   3 <ERROR # 3> from function \"TPhenotype::read_data()\" : unable to read sample data\n"
            "   4 <ERROR # 4> from function \"TPhenotype::read_data\" : invalid data type\n");
  E.reset_for_tests();
}

}  // namespace
