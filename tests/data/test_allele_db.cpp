/*
 * Checks how the allele data base inserts, finds, copies, renames and prints alleles. An insertion
 * returns the allele's index within its locus and adds the count to an allele of that name if
 * there is one; lookups return pointers into the data base. Many tests therefore hold on to a
 * pointer and compare it again after growth, or compare pointers between a data base and its copy.
 * The remaining tests cover the text of names, shared by alleles and threads, and the log line
 * written when a filled locus is assigned.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/data/allele_db.h"
#include "tests/support/test_support.h"

namespace {

TEST(AlleleDBTest, RepeatedInsertionSumsCountsAndKeepsTheObject) {
  TAlleleDB db;
  EXPECT_EQ(db.InsertAllPos(0, "A", 2.0f), 0);
  TAllele* a = db(0, 0);
  EXPECT_EQ(db.InsertAllPos(0, "C", 1.0f), 1);
  // The second "A" finds the allele at index 0 and raises its count from 2 to 5 instead of adding
  // an entry.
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
  // "A", "C" and the 200 generated names.
  EXPECT_EQ(db.nb_alleles(0), 202);
}

// The first two alleles of a locus are held in it, the next two in a block, the rest one by one:
// growing through each change of room moves no allele and changes none.
TEST(AlleleDBTest, AllelesKeepAddressAndValuesWhileTheirLocusGrows) {
  TAlleleDB db;
  std::vector<TAllele*> seen;
  for (int k = 0; k < 12; ++k) {
    ASSERT_EQ(db.InsertAllPos(0, "a" + std::to_string(k), static_cast<float>(k)), k);
    seen.push_back(db(0, k));
    // Each round checks all earlier alleles again, so a move or a changed value shows at the
    // insertion that caused it.
    for (int j = 0; j <= k; ++j) {
      ASSERT_EQ(db(0, j), seen[static_cast<std::size_t>(j)]) << j << " after " << k;
      EXPECT_EQ(db(0, j)->name, "a" + std::to_string(j));
      EXPECT_FLOAT_EQ(db(0, j)->frequency, static_cast<float>(j));
    }
  }
  // The second pass adds 1 to each count and must return the old indices; a11 goes from 11 to 12.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(db.InsertAllPos(0, "a" + std::to_string(k), 1.0f), k);
  EXPECT_FLOAT_EQ(db(0, 11)->frequency, 12.0f);
  const TAlleleDB copy(db);
  ASSERT_EQ(copy.nb_alleles(0), 12);
  for (int k = 0; k < 12; ++k) {
    // The copy owns its alleles: other addresses, equal names and counts.
    EXPECT_NE(copy(0, k), db(0, k));
    EXPECT_EQ(copy(0, k)->name, db(0, k)->name);
    EXPECT_FLOAT_EQ(copy(0, k)->frequency, db(0, k)->frequency);
  }
}

TEST(AlleleDBTest, CountByReferenceFormInsertsTheSameWay) {
  TAlleleDB db;
  float n = 4.0f;
  EXPECT_EQ(db.InsertAllPos(0, "G", n, 0), 0);
  // The last argument differs from the call before, yet both add to the same allele, and the
  // caller's count is left at 4.
  EXPECT_EQ(db.InsertAllPos(0, "G", n, 7), 0);
  EXPECT_FLOAT_EQ(db(0, 0)->frequency, 8.0f);
  EXPECT_FLOAT_EQ(n, 4.0f);
}

TEST(AlleleDBTest, InsertingBeyondTheLastLocusAppendsExactlyOne) {
  TAlleleDB db;
  for (int l = 0; l < 3; ++l) db.InsertAllPos(l, "A", 1.0f);
  // Index 5 with three loci adds one locus at position 3 and does not fill the gap. The requested
  // number survives in the locus name and in the allele's locus member, so position and number
  // differ from here on.
  EXPECT_EQ(db.InsertAllPos(5, "T", 1.0f), 0);
  ASSERT_EQ(db.nb_loci(), 4);
  EXPECT_EQ(db.locus(3)->name(), "Locus 5");
  EXPECT_EQ(db(3, 0)->locus, 5);
  EXPECT_EQ(db.locus(0)->name(), "Locus 0");
}

// A generated name is held as its number: a locus given the same name by text is the same name,
// and names that only look alike stay as given.
TEST(AlleleDBTest, LocusNamesReadAndMatchAsWritten) {
  TAlleleDB db;
  // Insertion takes a negative index and appends a locus for it, although a lookup at a negative
  // position returns null.
  db.InsertAllPos(-3, "A", 1.0f);
  db.InsertAllPos(2147483647, "A", 1.0f);
  // Several of these would change if they were held as a number: "Locus 07" would read back as
  // "Locus 7", and 2147483648 is one more than a 32-bit int can hold.
  const char* const given[] = {"Locus 7", "Locus 07", "Locus 2147483648", "Locus ", "Locus", "locus 1", "Locus 1x"};
  for (const char* n : given) db.InsertAllPos(std::string(n), "A", 1.0f);
  EXPECT_EQ(db.locus(0)->name(), "Locus -3");
  EXPECT_EQ(db(0, 0)->locus, -3);
  EXPECT_EQ(db.locus(1)->name(), "Locus 2147483647");
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(db.locus(2 + i)->name(), given[i]);
    EXPECT_EQ(db.find_locus(given[i]), 2 + i) << given[i];
  }
  EXPECT_EQ(db.find_locus("Locus -3"), 0);
  EXPECT_EQ(db.find_locus("Locus 2147483647"), 1);
  // Position 3 exists, but its name is "Locus 07": the search goes by name, not by position.
  EXPECT_EQ(db.find_locus("Locus 3"), -1);
  EXPECT_TRUE(*db.locus(2) == TLocus("Locus 7"));
  EXPECT_FALSE(*db.locus(2) == *db.locus(3));
}

TEST(AlleleDBTest, OutOfRangeLookupsAreNull) {
  TAlleleDB db;
  db.InsertAllPos(0, "A", 1.0f);
  db.InsertAllPos(0, "B", 1.0f);
  const struct {
    int locus, allele;
  } cases[] = {{-1, 0}, {0, -1}, {0, 2}, {1, 0}, {-5, -5}};
  // The edges matter most here: {0, 2} is one past the two alleles, and {1, 0} one past the only
  // locus.
  for (const auto& c : cases) EXPECT_EQ(db(c.locus, c.allele), nullptr) << c.locus << "," << c.allele;
  EXPECT_NE(db(0, 1), nullptr);
  // Locus and allele can each be given by index or by name, and the forms reach the same object.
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
  EXPECT_EQ(db.locus(1)->name(), "HLA");
  // In the form by name the allele's locus is the position of the appended locus, here 1; the form
  // by index keeps the index it was given.
  EXPECT_EQ(db(1, 1)->locus, 1);
}

TEST(AlleleDBTest, DestroyEmptiesAndResetsTheBlankFlag) {
  TAlleleDB db;
  db.InsertAllPos(0, "A", 1.0f);
  // Set by hand, so that the zero below can only come from destroy().
  db.blank_allele_inserted = 1;
  db.destroy();
  EXPECT_EQ(db.nb_loci(), 0);
  EXPECT_EQ(db.blank_allele_inserted, 0);
  EXPECT_EQ(db(0, 0), nullptr);
  EXPECT_EQ(db.InsertAllPos(0, "?", 0.0f), 0);
}

TEST(AlleleDBTest, EqualityIsByName) {
  // Count and locus take no part in the comparison, but letter case does.
  EXPECT_TRUE(TAllele("A", 1.0f, 0) == TAllele("A", 5.0f, 3));
  EXPECT_FALSE(TAllele("A") == TAllele("a"));
  TAllele a("A");
  TAllele b("A");
  // Two separate objects match, so names and not addresses are compared.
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
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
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
  // Four alleles now carry one name. One in the copy and one in the source are renamed, and the
  // other two show whether a rename leaks to another locus or to the other data base.
  TAlleleDB copy(db);
  copy(0, 0)->name = renamed;
  db(1, 0)->name = renamed;
  EXPECT_EQ(copy(0, 0)->name, renamed);
  EXPECT_EQ(copy(1, 0)->name, name);
  EXPECT_EQ(db(0, 0)->name, name);
  EXPECT_EQ(db(1, 0)->name, renamed);
  EXPECT_EQ(db(0, name), db(0, 0));
  // The search follows the current name, so the old one is gone from this locus, and inserting it
  // again adds a second allele at index 1.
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

// Longer names are numbered in chunks of a few thousand; names made by several threads at once
// (the matrix rows run on threads) each keep their own text and number.
TEST(SharedNameTest, NamesFromSeveralThreadsKeepTheirTexts) {
  constexpr int kThreads = 4;
  constexpr int kEach = 5000;
  std::vector<std::vector<SharedName>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &made] {
      // Threads 0 and 2 make the same texts, as do 1 and 3, so equal names are created at the same
      // time: thread 3 at i = 4000 makes "name 1000/1". Each thread appends only to its own
      // vector, and the outer one has its full size before the threads start.
      for (int i = 0; i < kEach; ++i) made[static_cast<std::size_t>(t)].emplace_back("name " + std::to_string(i % 3000) + "/" + std::to_string(t % 2));
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      const SharedName& n = made[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
      ASSERT_EQ(n.str(), "name " + std::to_string(i % 3000) + "/" + std::to_string(t % 2));
      // Compares with the first use of the text in thread 0 or 1: for thread 3 at i = 4000 that is
      // made[1][1000].
      ASSERT_TRUE(n == made[static_cast<std::size_t>(t % 2)][static_cast<std::size_t>(i % 3000)]);
    }
  EXPECT_FALSE(made[0][0] == made[1][0]);
  EXPECT_TRUE(SharedName("").empty());
  // This byte is negative where char is signed, and must still come back unchanged.
  EXPECT_EQ(SharedName("\xff").str(), "\xff");
}

TEST(AlleleDBTest, CopyingALocusWithAllelesWritesTheLogLine) {
  testsupport::TempDir dir;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  std::ostream* saved = _ZOS_;
  // The message goes to the stream this global points at. The old pointer is put back before E is
  // reset, so that it does not keep pointing at E's log.
  _ZOS_ = &E.log_stream();
  TLocus empty("Locus 0");
  TLocus target;
  // Assigning an empty locus writes nothing; the single line expected at the end comes from the
  // assignment of the full one.
  target = empty;
  EXPECT_EQ(target.name(), "Locus 0");
  TLocus full("Locus 1");
  full.push_back(TAllele("A", 2.0f, 1));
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
  // One column for each locus, with counts shown as percentages: 0.5 prints as 50%. Locus 1 has no
  // second allele, so its cell is blank but as wide as the one above, which keeps the bars
  // aligned.
  EXPECT_EQ(os.str(),
            "  A  50%| C 100%|\n"
            " BB  25%|       |\n");
  EXPECT_EQ(db.locus(0)->print_width(), 3);
}

}  // namespace
