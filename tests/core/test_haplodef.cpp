/*
 * Tests the reading, searching, writing and matrix association of haplotype lists. Most tests wrap
 * a text in an InputText, hand it to HaploDef::read_data() or, through open_list(), to
 * Haplo_DB::open(), and compare the result, the entries and the exact log. The log numbers come
 * from counters in the global E, so fresh_log() is called wherever expected lines have to start at
 * 1 again. The association tests build a list and a DistMat by hand and look at matrix_index; the
 * last test splits data into alleles held by a TAlleleDB.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/data/haplodef.h"
#include "platform/input_text.h"
#include "tests/support/progress_stream.h"
#include "tests/support/test_support.h"

namespace {

class HaploDefTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override {
    E.reset_for_tests();
  }
  static std::string log() { return testsupport::read_file("Zorvan.log"); }
  void fresh_log() {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
};

// Builds one expected log line, padding the total to four columns: line(2, "ERROR", 1, ...) starts
// with "   2 <ERROR # 1>". n may have at most four digits, because 4 - count.size() is unsigned
// and would wrap round for a longer one.
std::string line(int n, const char* type, int type_n, const std::string& from, const std::string& msg) {
  std::string count = std::to_string(n);
  return std::string(4 - count.size(), ' ') + count + " <" + type + " # " + std::to_string(type_n) +
         "> from function \"" + from + "\" : " + msg + "\n";
}

ProfileSettings profile_of(int type, char separator = ' ') {
  ProfileSettings p;
  p.DataType = type;
  p.LocusSeparator = separator;
  return p;
}

// For DNA, three blanks give " " when the blank is the separator, but fail with separator 0; with
// '.', "A.C G" becomes "A.CG". Blanks between the data and a comment or line end are dropped. A
// comment ends DNA data but makes RFLP data invalid. Empty input fails silently for DNA and with a
// report for MICROSAT, while FREQUENCY accepts a blank line and yields no data.
TEST_F(HaploDefTest, ReadDataByDataType) {
  struct Case {
    int type;
    char separator;
    std::string text;
    int ok;
    std::string data;
    std::string log;
  } cases[] = {
      {DNA, ' ', "ACGT-N\n", 1, "ACGT-N", ""},
      {DNA, ' ', "ACGT #note\nnext", 1, "ACGT", ""},
      {DNA, ' ', "acg?t\n", 1, "acg?t", ""},
      {DNA, '.', "A.C G\n", 1, "A.CG", ""},
      {DNA, ' ', "ACGT", 1, "ACGT", ""},  // the last line of a file without its line end
      {DNA, ' ', "AC\tGT\n", 0, "", line(1, "ERROR", 1, "HaploDef::read_data()", "invalid DNA data")},
      {RFLP, ' ', "01x1\n", 0, "", line(1, "ERROR", 1, "HaploDef::read_data()", "invalid RFLP data")},
      {RFLP, ' ', "0101 # x\n", 0, "", line(1, "ERROR", 1, "HaploDef::read_data()", "invalid RFLP data")},
      {RFLP, ' ', "01-1 0\n", 1, "01-1 0", ""},
      {MICROSAT, ' ', "12 -3\n", 0, "", line(1, "ERROR", 1, "HaploDef::read_data()", "invalid MICROSAT data")},
      {MICROSAT, ' ', "", 0, "", line(1, "ERROR", 1, "HaploDef::read_data()", "invalid MICROSAT data")},
      {MICROSAT, ' ', "120 134 ?\n", 1, "120 134 ?", ""},
      {DNA, ' ', "", 0, "", ""},
      {DNA, ' ', "   \n", 1, " ", ""},  // blanks are separators, hence data
      {DNA, 0, "   \n", 0, "", ""},
      {STANDARD, ' ', "A B C   \nD", 1, "A B C", ""},
      {STANDARD, ' ', "   \n", 1, " ", ""},
      {FREQUENCY, ' ', "  \n", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fresh_log();
    ProfileSettings p = profile_of(c.type, c.separator);
    platform::InputText in(platform::InputText::FromText{}, c.text);
    HaploDef h;
    EXPECT_EQ(h.read_data(in, p), c.ok);
    if (c.ok) {
      EXPECT_EQ(h.data, c.data);
    }
    EXPECT_EQ(log(), c.log);
  }
}

// The type passed in is only the starting point: a DataType keyword in the text replaces it, as
// ProfileKeywordsInsideTheList shows.
int open_list(Haplo_DB& db, const std::string& text, int type = DNA) {
  platform::InputText in(platform::InputText::FromText{}, text);
  return db.open(in, profile_of(type));
}

TEST_F(HaploDefTest, ReadsAnInlineList) {
  Haplo_DB db("no_name");
  ASSERT_EQ(open_list(db, "HaplListName=\"L1\"\nHaplList={\n# first\nh1 ACGT-N\n\"h 2\" ACGT #note\n}\n"), 1);
  ASSERT_EQ(db.size(), 2);
  EXPECT_EQ(db.hapl_list_name(), "L1");
  EXPECT_EQ(db[0].id, "h1");
  EXPECT_EQ(db[0].data, "ACGT-N");
  EXPECT_EQ(db[1].id, "h 2");
  EXPECT_EQ(db[1].data, "ACGT");
  EXPECT_EQ(db[1].matrix_index, -1);
  EXPECT_EQ(log(), "");
}

// A failure is reported at each level on its way out, so one bad entry can give several lines. For
// a repeated h1 these come from read_haplotype(), read_id_content() and then get_settings(), whose
// WARNING has total 3 but type count 1: the first number runs over all types, the second over one.
TEST_F(HaploDefTest, ListReportsWithTheirFunctionTexts) {
  const std::string id = "Haplo_DB::read_id_content()";
  const std::string gs = "Haplo_DB::get_settings(ifstream& ifs)";
  const std::string w41 = "invalid keyword in section [HaplotypeDefinition]";
  struct Case {
    std::string text;
    std::string log;
  } cases[] = {
      {"HaplList={\nh1 ACGT\nh1 ACGA\n}\n",
       line(1, "ERROR", 1, "Haplo_DB::read_haplotype() (\"h1\")", "haplotype already defined") +
           line(2, "ERROR", 2, id, "error while reading haplotype list") + line(3, "WARNING", 1, gs, w41)},
      {"HaplList={\nh1 ACGT\nh2\n}\n",
       line(1, "ERROR", 1, "Haplo_DB::read_haplotype() (\"h2\")", "missing haplotype data") +
           line(2, "ERROR", 2, id, "error while reading haplotype list") + line(3, "WARNING", 1, gs, w41)},
      {"HaplList={\nh1 AC;GT\n}\n",
       line(1, "ERROR", 1, "HaploDef::read_data()", "invalid DNA data") +
           line(2, "ERROR", 2, "Haplo_DB::read_haplotype()", "unable to read haplotype data") +
           line(3, "ERROR", 3, id, "error while reading haplotype list") + line(4, "WARNING", 1, gs, w41)},
      {"HaplList=inline\n", line(1, "ERROR", 1, id, "invalid keyword assigned to \"HaplList\"") +
                                line(2, "WARNING", 1, gs, w41)},
      {"HaplList=(\n", line(1, "ERROR", 1, id, "missing braces after HaplList") + line(2, "WARNING", 1, gs, w41)},
      {"HaplList={\nh1 ACGT\n\n[[Samples]]\n",
       line(1, "ERROR", 1, id, "missing braces after HaplList") + line(2, "WARNING", 1, gs, w41)},
      {"HaplList={\nh1 ACGT\n", line(1, "ERROR", 1, id, "missing braces after HaplList") +
                                    line(2, "WARNING", 1, gs, w41)},
      {"HaplList=EXTERN\n", line(1, "ERROR", 1, id, "unable to open external haplotype file") +
                                line(2, "WARNING", 1, gs, w41)},
      {"HaplList=EXTERN \"absent.hap\"\n",
       line(1, "INFO", 1, id, "reading haplotype list in external file") +
           line(2, "ERROR", 1, id, "unable to open external haplotype file") + line(3, "WARNING", 1, gs, w41)},
      {"HaplListName=\n", line(1, "ERROR", 1, id, "no value assigned to \"HaplListName\"") +
                              line(2, "WARNING", 1, gs, w41)},
      {"Colour=red\n", line(1, "WARNING", 1, gs, w41)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fresh_log();
    Haplo_DB db;
    EXPECT_EQ(open_list(db, c.text), 0);
    // The list ends empty even where h1 had been read before the failure, and its identifier is
    // forgotten with it.
    EXPECT_EQ(db.size(), 0);
    EXPECT_EQ(db.find_id("h1"), nullptr);
    EXPECT_EQ(log(), c.log);
  }
}

TEST_F(HaploDefTest, MissingBraceLeavesTheNextSectionInTheStream) {
  Haplo_DB db;
  db.profile() = profile_of(DNA);
  platform::InputText in(platform::InputText::FromText{}, "={\nh1 ACGT\n[[Samples]]\n");
  in.get();
  EXPECT_EQ(db.read_id_content(in, "hapllist"), 0);
  EXPECT_EQ(in.get(), '[');
  // Called directly, read_id_content() keeps the h1 it has read; the emptying seen in the previous
  // test comes with open().
  EXPECT_EQ(db.size(), 1);
}

TEST_F(HaploDefTest, DefinitionsBeforeAMissingDataTextStay) {
  Haplo_DB db;
  db.profile() = profile_of(DNA);
  platform::InputText in(platform::InputText::FromText{}, "h1 ACGT\nh2 AAAA\nh3\n");
  // h3 has no data, which fails the call, yet h1 and h2 stay: read_haplotype() does not undo its
  // earlier entries.
  EXPECT_EQ(db.read_haplotype(in), 0);
  EXPECT_EQ(db.size(), 2);
}

TEST_F(HaploDefTest, ReadsAnExternalList) {
  // Has a CR LF line end, a comment line and a last entry without a line end, all of which the
  // reader must take.
  testsupport::write_file("list.hap", "h1 ACGT\r\n# c\nh2 TTGA");
  Haplo_DB db;
  ASSERT_EQ(open_list(db, "HaplList=EXTERN \"list.hap\"\n"), 1);
  ASSERT_EQ(db.size(), 2);
  EXPECT_EQ(db[1].data, "TTGA");
  EXPECT_EQ(log(), line(1, "INFO", 1, "Haplo_DB::read_id_content()", "reading haplotype list in external file"));
  fresh_log();
  testsupport::write_file("bad.hap", "h1 ACGT\nh1 ACGT\n");
  Haplo_DB bad;
  EXPECT_EQ(open_list(bad, "HaplList=EXTERN bad.hap\n"), 0);
  EXPECT_NE(log().find("\"Haplo_DB::read_id_content()\" : error while reading external haplotype file\n"),
            std::string::npos);
}

TEST_F(HaploDefTest, ProfileKeywordsInsideTheList) {
  Haplo_DB db;
  ASSERT_EQ(open_list(db, "DataType=RFLP\nHaplList={\nh1 0101\n}\n", DNA), 1);
  EXPECT_EQ(db.profile().DataType, RFLP);
  EXPECT_EQ(db[0].data, "0101");
}

TEST_F(HaploDefTest, FindAndSeparators) {
  Haplo_DB db;
  HaploDef h;
  h.id = "a";
  h.data = "A.C.G";
  // h is changed and appended again below, so the list has to keep a copy of its own.
  db.append(h);
  h.id = "b";
  db.append(h);
  h.id = "a";
  h.data = "T";
  db.append(h);
  // Entries 0 and 1 have the same data and find() gives the later one, while entries 0 and 2 share
  // the id "a" and find_id() gives the earlier one.
  EXPECT_EQ(db.find("A.C.G"), &db[1]);
  EXPECT_EQ(db.find("X"), nullptr);
  EXPECT_EQ(db.find_id("a"), &db[0]);
  db.rm_separators('.');
  EXPECT_EQ(db[0].data, "ACG");
  EXPECT_EQ(db.find("ACG"), &db[1]);
  db.reset();
  EXPECT_EQ(db.size(), 0);
  EXPECT_EQ(db.hapl_list_name(), "");
  // An emptied list knows none of its former identifiers.
  EXPECT_EQ(db.find_id("a"), nullptr);
  h.id = "b";
  HaploDef* again = db.append(h);
  EXPECT_EQ(db.find_id("b"), again);
  db.clear();
  EXPECT_EQ(db.find_id("b"), nullptr);
}

Haplo_DB& two_defs(Haplo_DB& db) {
  for (const char* id : {"h1", "h2"}) {
    HaploDef h;
    h.id = id;
    h.data = "AC";
    db.append(h);
  }
  return db;
}

TEST_F(HaploDefTest, AssociationByLabel) {
  std::ostringstream progress;
  const testsupport::ProgressTo to(progress);
  Haplo_DB db;
  two_defs(db);
  DistMat m;
  m.set_size(3);
  // h2 is label 0 and h1 is label 2, the opposite of the list order, so the indexes can only come
  // from the names. The label x matches nothing, which costs a warning but not the result 1.
  m.set_labels({"h2", "x", "h1"});
  EXPECT_EQ(db.associate_with1(m), 1);
  EXPECT_EQ(db[0].matrix_index, 2);
  EXPECT_EQ(db[1].matrix_index, 0);
  EXPECT_EQ(log(), line(1, "WARNING", 1, "Haplo_DB::associate_with1()", "unknown haplotype defined in distance matrix"));
  EXPECT_EQ(progress.str(),
            "      During the association of the Distance matrix LABELS and \n"
            "      the Haplotypes, 1 LABELS where found\n"
            "      that correspond to no Haplotype in the sample.\n"
            "      To be shure that there is no error in the data input file\n"
            "      check if all LABELS or Haplotype names are valid.\n");

  fresh_log();
  DistMat one;
  one.set_size(1);
  // Here h2 is left without a label. A haplotype with no label is an error, unlike a label with no
  // haplotype.
  one.set_labels({"h1"});
  EXPECT_EQ(db.associate_with1(one), 0);
  EXPECT_EQ(log(), line(1, "ERROR", 1, "Haplo_DB::associate_with1()",
                        "unable to associate Haplotype with an valid matrix LABEL"));

  fresh_log();
  DistMat none;
  EXPECT_EQ(db.associate_with1(none), 0);
  // An index left by the earlier associations must not survive: a matrix without labels sets it
  // back to -1.
  EXPECT_EQ(db[0].matrix_index, -1);
  EXPECT_EQ(log(), line(1, "WARNING", 1, "Haplo_DB::associate_with1()",
                        "warning, no labels defined for distance matrix"));
}

TEST_F(HaploDefTest, AssociationInListOrder) {
  Haplo_DB db;
  two_defs(db);
  HaploDef h;
  h.id = "h3";
  db.append(h);
  DistMat m;
  // The list position serves as the index, so three haplotypes do not fit a matrix of size 2. With
  // constant_mode set the same size is accepted, and h3 gets index 2.
  m.set_size(2);
  EXPECT_EQ(db.associate_with2(m), 0);
  EXPECT_EQ(log(), line(1, "ERROR", 1, "Haplo_DB::associate_with2()", "invalid distance matrix size"));
  m.constant_mode = 1;
  EXPECT_EQ(db.associate_with2(m), 1);
  EXPECT_EQ(db[2].matrix_index, 2);
}

TEST_F(HaploDefTest, WriterAndReaderAgree) {
  Haplo_DB db;
  ASSERT_EQ(open_list(db, "HaplListName=\"L\"\nHaplList={\nh1 ACGT\nh2 AC-T\n}\n"), 1);
  std::ostringstream os;
  os << db;
  EXPECT_EQ(os.str(),
            "\n\t[[HaplotypeDefinition]]\n\n\t\tHaplListName=\"L\"\n\t\tHaplList={\nh1\tACGT\nh2\tAC-T\n\t\t}\n\n");
  const std::string text = os.str();
  Haplo_DB back;
  // open() is given the text after the section head, so everything up to "]]" is cut off first.
  ASSERT_EQ(open_list(back, text.substr(text.find("]]") + 2)), 1);
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[1].data, "AC-T");
  EXPECT_EQ(back.hapl_list_name(), "L");

  db.set_hapl_list_name("UNKNOWN");
  std::ostringstream unknown;
  unknown << db;
  EXPECT_NE(unknown.str().find("\t\tHaplListName=\"generated by zorvan\"\n\t\tHaplList={\n"), std::string::npos);
  Haplo_DB empty;
  std::ostringstream none;
  none << empty;
  EXPECT_EQ(none.str(), "");
  HaploDef bare;
  bare.id = "h9";
  std::ostringstream one;
  Print(bare, &one);
  EXPECT_EQ(one.str(), " h9\n");
}

}  // namespace

#include "engine/data/allele_db.h"

namespace {

TEST(HaploDefAlleles, OneAllelePerLocusAndNoPointerTwice) {
  TAlleleDB db;
  HaploDef a, b;
  a.data = "ACG";
  b.data = "ATG";
  // Separator '\0' makes each character an allele of its own locus. Both calls share db: at locus
  // 0 they get the same A, at locus 1 C and T, hence two alleles there.
  a.build_haplovect(&db, '\0', 0, 0.1f);
  b.build_haplovect(&db, '\0', 0, 0.1f);
  ASSERT_EQ(a.alleles.size(), 3u);
  ASSERT_EQ(db.nb_loci(), 3);
  EXPECT_EQ(a.alleles[0], b.alleles[0]);  // the same allele object
  EXPECT_NE(a.alleles[1], b.alleles[1]);
  EXPECT_EQ(b.alleles[1]->name, "T");
  EXPECT_EQ(db.nb_alleles(1), 2);
  a.build_haplovect(&db, '\0', 0, 0.1f);
  EXPECT_EQ(a.alleles.size(), 3u);  // counts again, appends nothing

  // With a blank as separator, the outer and doubled blanks give no empty alleles, so two remain.
  // The loci are counted from 0 again, so 134 joins C and T at locus 1 and is the last of them.
  HaploDef m;
  m.data = " 120  134 ";
  m.build_haplovect(&db, ' ', 0, 0.1f);
  ASSERT_EQ(m.alleles.size(), 2u);
  EXPECT_EQ(m.alleles[0]->name, "120");
  EXPECT_EQ(m.alleles[1]->name, "134");
  EXPECT_EQ(m.alleles[1], db(1, db.nb_alleles(1) - 1));
}

}  // namespace
