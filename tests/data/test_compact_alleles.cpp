#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/data/allele_db.h"
#include "engine/data/compact_alleles.h"
#include "engine/data/haplodef.h"

namespace {

// A data base of three loci with n alleles each, filled directly: inserting by name would take
// n^2 comparisons.
TAlleleDB db_with(int n) {
  TAlleleDB db;
  for (int l = 0; l < 3; ++l) {
    db.loci.push_back(std::make_unique<TLocus>("Locus " + std::to_string(l)));
    for (int k = 0; k < n; ++k) db.loci.back()->push_back(TAllele(std::to_string(k), 0.0f, l));
  }
  return db;
}

struct WidthCase {
  const char* name;
  int alleles;  // per locus
};

class CompactAllelesWidth : public ::testing::TestWithParam<WidthCase> {};

// Whatever index comes last, the elements before it still read as the alleles they were given.
TEST_P(CompactAllelesWidth, ElementsReadAsTheAllelesGivenWhenTheIndicesWiden) {
  const int n = GetParam().alleles;
  const TAlleleDB db = db_with(n);
  const std::vector<std::vector<int>> rows = {{0, n / 2, n - 1}, {n - 1, 0, n / 2}, {n / 2, n - 1, 0}};
  for (const auto& indices : rows) {
    CompactAlleles row;
    row.use_allele_db(&db);
    std::vector<TAllele*> expected;
    for (int l = 0; l < 3; ++l) {
      row.push_back_index(db, l, indices[static_cast<std::size_t>(l)]);
      expected.push_back(db(l, indices[static_cast<std::size_t>(l)]));
    }
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row.pointers(), expected);
    std::size_t l = 0;
    for (TAllele* a : row) EXPECT_EQ(a, expected[l++]);
    // The same alleles as bare pointers: equal, hashed alike (lookups mix both forms).
    const CompactAlleles bare(expected);
    EXPECT_TRUE(row == bare);
    EXPECT_EQ(CompactAlleles::Hash()(row), CompactAlleles::Hash()(bare));
    EXPECT_EQ(CompactAlleles::Hash()(row), hash_alleles(expected));
  }
}

// Writes in place keep every other element, widen the list when an index needs it, and fall back
// to pointers for an allele the locus does not hold.
TEST_P(CompactAllelesWidth, SetAndSwapKeepTheOtherElementsAcrossWidths) {
  const int n = GetParam().alleles;
  const TAlleleDB db = db_with(n);
  const auto row_of = [&](std::vector<int> indices) {
    CompactAlleles row;
    row.use_allele_db(&db);
    for (int l = 0; l < 3; ++l) row.push_back_index(db, l, indices[static_cast<std::size_t>(l)]);
    return row;
  };
  CompactAlleles row = row_of({0, 1, 0});
  row.set(1, db(1, n - 1));
  row.set(0, db(0, n / 2));
  EXPECT_EQ(row.pointers(), (std::vector<TAllele*>{db(0, n / 2), db(1, n - 1), db(2, 0)}));

  // Narrow against wide, and compact against bare pointers, both ways.
  CompactAlleles narrow = row_of({0, 0, 1});
  row.swap_at(1, narrow);
  EXPECT_EQ(row.pointers(), (std::vector<TAllele*>{db(0, n / 2), db(1, 0), db(2, 0)}));
  EXPECT_EQ(narrow.pointers(), (std::vector<TAllele*>{db(0, 0), db(1, n - 1), db(2, 1)}));
  CompactAlleles bare(std::vector<TAllele*>{db(0, n - 1), db(1, 1), db(2, n - 1)});
  narrow.swap_at(2, bare);
  row.swap_at(0, bare);
  EXPECT_EQ(narrow.pointers(), (std::vector<TAllele*>{db(0, 0), db(1, n - 1), db(2, n - 1)}));
  EXPECT_EQ(row.pointers(), (std::vector<TAllele*>{db(0, n - 1), db(1, 0), db(2, 0)}));
  EXPECT_EQ(bare.pointers(), (std::vector<TAllele*>{db(0, n / 2), db(1, 1), db(2, 1)}));

  // An allele of another locus is no index of this one.
  row.set(2, db(0, 1));
  row.set(1, nullptr);
  EXPECT_EQ(row.pointers(), (std::vector<TAllele*>{db(0, n - 1), nullptr, db(0, 1)}));
  row.set(1, db(1, n / 2));
  EXPECT_EQ(row.pointers(), (std::vector<TAllele*>{db(0, n - 1), db(1, n / 2), db(0, 1)}));
  EXPECT_EQ(CompactAlleles::Hash()(row), hash_alleles(row.pointers()));

  // Picked loci, last first, over a list that held more elements.
  const CompactAlleles from = row_of({n - 1, n / 2, 1});
  const std::vector<std::size_t> picked = {2, 0};
  narrow.assign_pointers(picked.size(), [&](std::size_t k) { return from[picked[k]]; });
  EXPECT_EQ(narrow.pointers(), (std::vector<TAllele*>{db(2, 1), db(0, n - 1)}));
  EXPECT_TRUE(narrow == CompactAlleles({db(2, 1), db(0, n - 1)}));
  EXPECT_EQ(CompactAlleles::Hash()(narrow), hash_alleles(narrow.pointers()));
}

INSTANTIATE_TEST_SUITE_P(Widths, CompactAllelesWidth,
                         ::testing::Values(WidthCase{"TwoBits", 4}, WidthCase{"FourBits", 5},
                                           WidthCase{"OneByte", 17}, WidthCase{"TwoBytes", 257},
                                           WidthCase{"FourBytes", 65537}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompactAlleles, AnAlleleOutsideTheDataBaseTurnsTheListIntoPointers) {
  const TAlleleDB db = db_with(6);
  TAllele stranger("z");
  CompactAlleles row;
  row.use_allele_db(&db);
  row.push_back_index(db, 0, 5);
  row.push_back(&stranger);
  row.push_back(db(2, 1));
  row.push_back(nullptr);
  EXPECT_EQ(row.pointers(), (std::vector<TAllele*>{db(0, 5), &stranger, db(2, 1), nullptr}));
  CompactAlleles other;
  other.use_allele_db(&db);
  for (int l = 0; l < 3; ++l) other.push_back_index(db, l, 1);
  EXPECT_FALSE(row == other);
  EXPECT_EQ(other.pointers(), (std::vector<TAllele*>{db(0, 1), db(1, 1), db(2, 1)}));
}

// Definitions over two loci of three hundred alleles each, more than a byte numbers: each row
// keeps its alleles, also the rows that pair an early allele with the last one.
TEST(CompactAlleles, DefinitionsOverLociOfThreeHundredAlleles) {
  TAlleleDB db;
  std::vector<HaploDef> defs(302);
  for (int k = 0; k < 300; ++k)
    defs[static_cast<std::size_t>(k)].data = "a" + std::to_string(k) + " b" + std::to_string(k);
  defs[300].data = "a1 b299";
  defs[301].data = "a299 b1";
  for (auto& d : defs) d.build_haplovect(&db, ' ', 0, 1.0f);
  ASSERT_EQ(db.nb_alleles(0), 300);
  ASSERT_EQ(db.nb_alleles(1), 300);
  for (int k = 0; k < 300; ++k) {
    const HaploDef& d = defs[static_cast<std::size_t>(k)];
    ASSERT_EQ(d.alleles.size(), 2u);
    EXPECT_EQ(d.alleles[0], db(0, k));
    EXPECT_EQ(d.alleles[1]->name, "b" + std::to_string(k));
  }
  EXPECT_EQ(defs[300].alleles.pointers(), (std::vector<TAllele*>{db(0, 1), db(1, 299)}));
  EXPECT_EQ(defs[301].alleles.pointers(), (std::vector<TAllele*>{db(0, 299), db(1, 1)}));
  EXPECT_FLOAT_EQ(db(0, 1)->frequency, 2.0f);
  // A copy reads the same alleles.
  const HaploDef copy = defs[300];
  EXPECT_TRUE(copy.alleles == defs[300].alleles);
  EXPECT_EQ(copy.alleles[1], db(1, 299));
}

}  // namespace
