#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/errors.h"
#include "engine/data/allele_db.h"
#include "tests/support/test_support.h"

namespace {

TEST(AlleleDBTest, RepeatedInsertionSumsCountsAndKeepsTheObject) {
  TAlleleDB db;
  EXPECT_EQ(db.InsertAllPos(0, "A", 2.0f), 0);
  TAllele* a = db(0, 0);
  EXPECT_EQ(db.InsertAllPos(0, "C", 1.0f), 1);
  EXPECT_EQ(db.InsertAllPos(0, "A", 3.0f), 0);
  EXPECT_EQ(db(0, 0), a);
  EXPECT_FLOAT_EQ(a->frequency, 5.0f);
  EXPECT_EQ(a->locus, 0);
  EXPECT_EQ(a->selected, 1);
  // Growth of the locus and of the data base never moves an allele.
  for (int i = 0; i < 200; ++i) db.InsertAllPos(0, "x" + std::to_string(i), 0.0f);
  for (int l = 1; l < 50; ++l) db.InsertAllPos(l, "A", 0.0f);
  EXPECT_EQ(db(0, 0), a);
  EXPECT_EQ(db.nb_loci(), 50);
  EXPECT_EQ(db.nb_alleles(0), 202);
}

TEST(AlleleDBTest, CountByReferenceFormInsertsTheSameWay) {
  TAlleleDB db;
  float n = 4.0f;
  EXPECT_EQ(db.InsertAllPos(0, "G", n, 0), 0);
  EXPECT_EQ(db.InsertAllPos(0, "G", n, 7), 0);
  EXPECT_FLOAT_EQ(db(0, 0)->frequency, 8.0f);
  EXPECT_FLOAT_EQ(n, 4.0f);
}

TEST(AlleleDBTest, InsertingBeyondTheLastLocusAppendsExactlyOne) {
  TAlleleDB db;
  for (int l = 0; l < 3; ++l) db.InsertAllPos(l, "A", 1.0f);
  EXPECT_EQ(db.InsertAllPos(5, "T", 1.0f), 0);
  ASSERT_EQ(db.nb_loci(), 4);
  EXPECT_EQ(db.locus(3)->name, "Locus 5");
  EXPECT_EQ(db(3, 0)->locus, 5);
  EXPECT_EQ(db.locus(0)->name, "Locus 0");
}

TEST(AlleleDBTest, OutOfRangeLookupsAreNull) {
  TAlleleDB db;
  db.InsertAllPos(0, "A", 1.0f);
  db.InsertAllPos(0, "B", 1.0f);
  const struct {
    int locus, allele;
  } cases[] = {{-1, 0}, {0, -1}, {0, 2}, {1, 0}, {-5, -5}};
  for (const auto& c : cases) EXPECT_EQ(db(c.locus, c.allele), nullptr) << c.locus << "," << c.allele;
  EXPECT_NE(db(0, 1), nullptr);
  EXPECT_EQ(db("Locus 0", "B"), db(0, 1));
  EXPECT_EQ(db(0, "B"), db(0, 1));
  EXPECT_EQ(db("Locus 0", 0), db(0, 0));
  EXPECT_EQ(db("Locus 1", "B"), nullptr);
  EXPECT_EQ(db(0, "Z"), nullptr);
}

TEST(AlleleDBTest, NamedLocusFormAppendsAMissingLocus) {
  TAlleleDB db;
  db.InsertAllPos(0, "A", 1.0f);
  EXPECT_EQ(db.InsertAllPos(std::string("HLA"), "x", 1.0f), 0);
  EXPECT_EQ(db.InsertAllPos(std::string("HLA"), "y", 1.0f), 1);
  ASSERT_EQ(db.nb_loci(), 2);
  EXPECT_EQ(db.locus(1)->name, "HLA");
  EXPECT_EQ(db(1, 1)->locus, 1);
}

TEST(AlleleDBTest, DestroyEmptiesAndResetsTheBlankFlag) {
  TAlleleDB db;
  db.InsertAllPos(0, "A", 1.0f);
  db.blank_allele_inserted = 1;
  db.destroy();
  EXPECT_EQ(db.nb_loci(), 0);
  EXPECT_EQ(db.blank_allele_inserted, 0);
  EXPECT_EQ(db(0, 0), nullptr);
  EXPECT_EQ(db.InsertAllPos(0, "?", 0.0f), 0);
}

TEST(AlleleDBTest, EqualityIsByName) {
  EXPECT_TRUE(TAllele("A", 1.0f, 0) == TAllele("A", 5.0f, 3));
  EXPECT_FALSE(TAllele("A") == TAllele("a"));
  TAllele a("A");
  TAllele b("A");
  EXPECT_TRUE(IsTheOne(a, &b));
  b.name = "B";
  EXPECT_FALSE(IsTheOne(a, &b));
  std::ostringstream os;
  os << a;
  EXPECT_EQ(os.str(), "A");
}

// Alleles of one name share its text: a rename must reach only the allele renamed, whether
// the names are empty, one character or longer.
struct RenameCase {
  const char* label;
  const char* name;
  const char* renamed;
};

class AlleleRenameTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(AlleleRenameTest, ReachesOnlyTheAlleleRenamed) {
  const std::string name = GetParam().name;
  const std::string renamed = GetParam().renamed;
  TAlleleDB db;
  db.InsertAllPos(0, name, 1.0f);
  db.InsertAllPos(1, name, 1.0f);
  TAlleleDB copy(db);
  copy(0, 0)->name = renamed;
  db(1, 0)->name = renamed;
  EXPECT_EQ(copy(0, 0)->name, renamed);
  EXPECT_EQ(copy(1, 0)->name, name);
  EXPECT_EQ(db(0, 0)->name, name);
  EXPECT_EQ(db(1, 0)->name, renamed);
  EXPECT_EQ(db(0, name), db(0, 0));
  EXPECT_EQ(db(1, name), nullptr);
  EXPECT_EQ(db.InsertAllPos(1, name, 1.0f), 1);
  EXPECT_TRUE(*db(0, 0) == *db(1, 1));
  EXPECT_FALSE(*db(0, 0) == *db(1, 0));
}

INSTANTIATE_TEST_SUITE_P(Names, AlleleRenameTest,
                         ::testing::Values(RenameCase{"OneCharacter", "A", "a"}, RenameCase{"Empty", "", "?"},
                                           RenameCase{"Short", "A12", "A13"},
                                           RenameCase{"Long", "a-name-longer-than-sixteen", "A"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(AlleleDBTest, CopyingALocusWithAllelesWritesTheLogLine) {
  testsupport::TempDir dir;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  std::ostream* saved = _ZOS_;
  _ZOS_ = &E.log_stream();
  TLocus empty("Locus 0");
  TLocus target;
  target = empty;
  EXPECT_EQ(target.name, "Locus 0");
  TLocus full("Locus 1");
  full.alleles.push_back(std::make_unique<TAllele>("A", 2.0f, 1));
  target = full;
  ASSERT_EQ(target.size(), 1);
  EXPECT_NE(target.allele(0), full.allele(0));
  EXPECT_EQ(target.allele(0)->name, "A");
  EXPECT_FLOAT_EQ(target.allele(0)->frequency, 2.0f);
  E.log_stream().flush();
  _ZOS_ = saved;
  EXPECT_EQ(testsupport::read_file("Zorvan.log"), "\t\t\tOperator in this case should never be called.\n");
  E.reset_for_tests();
}

TEST(AlleleDBTest, TablePrintsOneLinePerAlleleIndex) {
  TAlleleDB db;
  db.InsertAllPos(0, "A", 0.5f);
  db.InsertAllPos(0, "BB", 0.25f);
  db.InsertAllPos(1, "C", 1.0f);
  std::ostringstream os;
  os << db;
  EXPECT_EQ(os.str(),
            "  A  50%| C 100%|\n"
            " BB  25%|       |\n");
  EXPECT_EQ(db.locus(0)->print_width, 3);
}

}  // namespace
