/*
 * Feeds [Profile] sections to ProfileSettings and checks the return value, the fields set and the
 * exact text of the log; later tests copy settings, write them out and read them back. The reader
 * takes keyword lines in order until the [Data] header, and a section it gives up on returns 0.
 * The fixture opens a fresh log for the global E, and table tests restart it between cases, since
 * report numbers are part of the expected text. Some fields depend on one another, such as NbLoci
 * and the labels, so their order in the section and their joint copying are tested too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/core/profile.h"
#include "platform/input_text.h"
#include "tests/support/test_support.h"

namespace {

using platform::InputText;
using testsupport::read_file;

// Builds one expected log line, with the report number padded to four places; n runs over all
// reports, type_n over those of the same type. A warning followed by an error is thus 1 <WARNING #
// 1> and 2 <ERROR # 1>, while two errors end in 2 <ERROR # 2>.
std::string line(int n, const char* type, int type_n, const std::string& function, int msg) {
  char head[64];
  std::snprintf(head, sizeof head, "%4d <%s # %d>", n, type, type_n);
  return std::string(head) + " from function \"" + function + "\" : " + E.message(msg) + "\n";
}

// A refused keyword gives this report from the section reader after the one from the keyword's own
// reader, so a failing case often expects two lines. The text is matched exactly, its open bracket
// included.
const std::string kFailed98 = "ProfileSettings::get_profile_settings(ifstream& ifs";
const std::string kContent = "ProfileSettings::read_profile_id_content()";

class Profile : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override { restart_log(); }
  void TearDown() override { E.reset_for_tests(); }
  // Table tests call this before each case: it empties the log and sets the report numbers back to
  // 1, so that one case's reports do not reach the next.
  static void restart_log() {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  static std::string log() { return read_file("Zorvan.log"); }
  static int read(ProfileSettings& p, const std::string& body) {
    // The tag picks the constructor that takes the text itself; without it the string is a file
    // path. The [Data] header gives the reading its end.
    InputText in(InputText::FromText{}, "[Profile]\n" + body + "\n[Data]\n");
    return p.get_profile_settings(in);
  }
};

TEST_F(Profile, DefaultsAndInitialize) {
  ProfileSettings p;
  EXPECT_EQ(p.Title, "");
  EXPECT_EQ(p.NbSamples, 0);
  EXPECT_EQ(p.NbGroups, 0);
  EXPECT_EQ(p.GenotypicData, 0);
  EXPECT_EQ(p.GameticPhase, 1);
  EXPECT_EQ(p.DataType, STANDARD);
  EXPECT_EQ(p.LocusListing, TABLE);
  EXPECT_EQ(p.NbLoci, 0);
  EXPECT_TRUE(p.LociLabels.empty());
  EXPECT_EQ(p.LocusSeparator, ' ');
  EXPECT_EQ(p.MissingData, '?');
  EXPECT_EQ(p.UsedHaplList, "NONE");
  EXPECT_EQ(p.RecessiveAllele, "null");
  // GivenDistMat is the inverse of the CompDistMatrix keyword, so the default 1 means that no
  // matrix is to be computed.
  EXPECT_EQ(p.GivenDistMat, 1);
  EXPECT_FLOAT_EQ(p.EpsilonValue, 1e-7f);
  EXPECT_FLOAT_EQ(p.FrequencyThreshold, 1e-5f);

  // Fields are moved off their defaults first, or initialize could do nothing and still pass.
  p.Title = "t";
  p.NbLoci = 2;
  p.LociLabels = {"a", "b"};
  p.ExtHaplFile = "ext.txt";
  p.DataType = DNA;
  p.EpsilonValue = 0.5f;
  p.initialize();
  EXPECT_EQ(p.Title, "");
  EXPECT_EQ(p.NbLoci, 0);
  EXPECT_TRUE(p.LociLabels.empty());
  EXPECT_EQ(p.DataType, STANDARD);
  EXPECT_FLOAT_EQ(p.EpsilonValue, 1e-7f);
  EXPECT_EQ(p.ExtHaplFile, "ext.txt");  // kept on purpose
}

// One [Profile] body: what the reading returns, what it sets and what it logs.
struct ProfileCase {
  // Lines are read in order and a later one for the same keyword wins: LocusSeparator=Tab followed
  // by WhiteSpace ends as a blank.
  std::string body;
  // 1 also stands for reading on after a warning; 0 means the section was given up.
  int result;
  std::function<bool(const ProfileSettings&)> check;
  // The whole log is compared, so an extra report fails the case too.
  std::string log;
};

// Value names such as dna or Abs match regardless of case, but the flags take fixed spellings:
// RecessiveData accepts 1, Y and yes and turns down Yes without a report. A refused word can undo
// an earlier line: DataType=RFLP followed by DNAX ends as STANDARD.
TEST_F(Profile, KeywordReaders) {
  using P = const ProfileSettings&;
  // What a bad value does depends on the keyword. GenotypicData=2 is readable but out of range: it
  // gives a warning and the default 0, and reading goes on, while GenotypicData=x stops it.
  // NbSamples, NbGroups, FrequencyThreshold and EpsilonValue stop at out-of-range values as well;
  // NbLoci=11 just leaves 0. The upper limits are tested on both sides: 1000 groups pass and 1001
  // fail, 10 loci pass and 11 do not.
  const std::vector<ProfileCase> cases = {
      {"DataType=dna", 1, [](P p) { return p.DataType == DNA; }, ""},
      {"DataType = \"Dna\"", 1, [](P p) { return p.DataType == DNA; }, ""},
      {"DataType='x'\nDataType=frequency", 1, [](P p) { return p.DataType == FREQUENCY; },
       line(1, "WARNING", 1, "ProfileSettings::read_DataType()", 75)},
      {"DataType=RFLP\ndatatype=DNAX", 1, [](P p) { return p.DataType == STANDARD; },
       line(1, "WARNING", 1, "ProfileSettings::read_DataType()", 75)},
      {"DataType=microsat", 1, [](P p) { return p.DataType == MICROSAT; }, ""},
      {"NbLoci=3", 1, [](P p) { return p.NbLoci == 3; }, ""},
      {"NbLoci=10", 1, [](P p) { return p.NbLoci == 10; }, ""},
      {"NbLoci=11", 1, [](P p) { return p.NbLoci == 0; }, line(1, "WARNING", 1, "ProfileSettings::read_NbLoci()", 81)},
      // A blank after "=" is not read as a number; the 3 left behind is not a keyword.
      {"NbLoci= 3\n  Title=x", 0, [](P p) { return p.NbLoci == 0; },
       line(1, "WARNING", 1, "ProfileSettings::read_NbLoci()", 81) + line(2, "ERROR", 1, kFailed98, 98)},
      {"NbGroups=1000", 1, [](P p) { return p.NbGroups == 1000; }, ""},
      {"NbGroups=0", 0, [](P p) { return p.NbGroups == 0; }, line(1, "ERROR", 1, kContent, 97) + line(2, "ERROR", 2, kFailed98, 98)},
      {"NbGroups=1001", 0, [](P) { return true; }, line(1, "ERROR", 1, kContent, 97) + line(2, "ERROR", 2, kFailed98, 98)},
      {"NbGroups=x", 0, [](P) { return true; }, line(1, "ERROR", 1, kContent, 96) + line(2, "ERROR", 2, kFailed98, 98)},
      {"NbSamples = 4", 1, [](P p) { return p.NbSamples == 4; }, ""},
      {"NbSamples=-1", 0, [](P p) { return p.NbSamples == 0; }, line(1, "ERROR", 1, kContent, 95) + line(2, "ERROR", 2, kFailed98, 98)},
      {"NbSamples=abc", 0, [](P) { return true; }, line(1, "ERROR", 1, kContent, 94) + line(2, "ERROR", 2, kFailed98, 98)},
      {"Title=\"My project\"", 1, [](P p) { return p.Title == "My project"; }, ""},
      {"Title={x}", 0, [](P) { return true; }, line(1, "ERROR", 1, kContent, 93) + line(2, "ERROR", 2, kFailed98, 98)},
      {"LocusSeparator='-'", 1, [](P p) { return p.LocusSeparator == ' '; },
       line(1, "WARNING", 1, "ProfileSettings::read_LocusSeparator()", 82)},
      {"LocusSeparator=tab", 1, [](P p) { return p.LocusSeparator == '\t'; }, ""},
      {"LocusSeparator=Tab\nLocusSeparator=WhiteSpace", 1, [](P p) { return p.LocusSeparator == ' '; }, ""},
      {"LocusSeparator=NONE", 1, [](P p) { return p.LocusSeparator == 0; }, ""},
      {"LocusSeparator=','", 1, [](P p) { return p.LocusSeparator == ','; }, ""},
      {"LocusSeparator=\"|\"", 1, [](P p) { return p.LocusSeparator == '|'; }, ""},
      {"LocusSeparator=' '", 1, [](P p) { return p.LocusSeparator == ' '; }, ""},
      {"LocusSeparator=';'\nLocusSeparator=':'\nLocusSeparator='/'", 1, [](P p) { return p.LocusSeparator == '/'; }, ""},
      {"RecessiveData=Yes", 1, [](P p) { return p.RecessiveData == 0; }, ""},
      {"RecessiveData=Y", 1, [](P p) { return p.RecessiveData == 1; }, ""},
      {"RecessiveData=yes", 1, [](P p) { return p.RecessiveData == 1; }, ""},
      {"RecessiveData=1", 1, [](P p) { return p.RecessiveData == 1; }, ""},
      {"CompDistMatrix=YES", 1, [](P p) { return p.GivenDistMat == 0; }, ""},
      {"CompDistMatrix=1", 1, [](P p) { return p.GivenDistMat == 0; }, ""},
      {"CompDistMatrix=no", 1, [](P p) { return p.GivenDistMat == 1; }, ""},
      {"RecessiveData=1\nRecessiveAllele=\"a b\"", 1,
       [](P p) { return p.RecessiveAllele == "null" && p.RecessiveData == 0; },
       line(1, "WARNING", 1, "ProfileSettings::read_RecessiveAllele()", 90)},
      {"RecessiveData=1\nRecessiveAllele=A0", 1, [](P p) { return p.RecessiveAllele == "A0" && p.RecessiveData == 1; }, ""},
      {"FrequencyThreshold=1", 0, [](P p) { return p.FrequencyThreshold == 1e-5f; },
       line(1, "WARNING", 1, "ProfileSettings::read_freq_threshold()", 91) + line(2, "ERROR", 1, kFailed98, 98)},
      {"FrequencyThreshold=1e-16", 0, [](P) { return true; },
       line(1, "WARNING", 1, "ProfileSettings::read_freq_threshold()", 91) + line(2, "ERROR", 1, kFailed98, 98)},
      {"FrequencyThreshold=inf", 0, [](P) { return true; },
       line(1, "WARNING", 1, "ProfileSettings::read_freq_threshold()", 91) + line(2, "ERROR", 1, kFailed98, 98)},
      {"FrequencyThreshold=0.001", 1, [](P p) { return p.FrequencyThreshold == 0.001f; }, ""},
      {"EpsilonValue=0", 0, [](P p) { return p.EpsilonValue == 1e-7f; },
       line(1, "WARNING", 1, "ProfileSettings::read_eps_val", 92) + line(2, "ERROR", 1, kFailed98, 98)},
      {"EpsilonValue=nan", 0, [](P) { return true; },
       line(1, "WARNING", 1, "ProfileSettings::read_eps_val", 92) + line(2, "ERROR", 1, kFailed98, 98)},
      {"EpsilonValue=1e-10", 1, [](P p) { return p.EpsilonValue == 1e-10f; }, ""},
      {"GenotypicData=1", 1, [](P p) { return p.GenotypicData == 1; }, ""},
      {"GenotypicData=2", 1, [](P p) { return p.GenotypicData == 0; },
       line(1, "WARNING", 1, "ProfileSettings::read_GenotypicData()", 74)},
      {"GenotypicData=x", 0, [](P) { return true; },
       line(1, "WARNING", 1, "ProfileSettings::read_GenotypicData()", 73) + line(2, "ERROR", 1, kFailed98, 98)},
      {"GameticPhase=0", 1, [](P p) { return p.GameticPhase == 0; }, ""},
      {"GameticPhase=5", 1, [](P p) { return p.GameticPhase == 1; },
       line(1, "WARNING", 1, "ProfileSettings::read_GameticPhase()", 89)},
      {"GameticPhase=x", 0, [](P p) { return p.GameticPhase == 1; },
       line(1, "WARNING", 1, "ProfileSettings::read_GameticPhase()", 88) + line(2, "ERROR", 1, kFailed98, 98)},
      {"IndividualLevel=1", 1, [](P p) { return p.IndividualLevel == 1; }, ""},
      {"IndividualLevel=3", 1, [](P p) { return p.IndividualLevel == 0; },
       line(1, "WARNING", 1, "ProfileSettings::read_IndividualLevel()", 84)},
      {"IndividualLevel=x", 0, [](P) { return true; },
       line(1, "ERROR", 1, "ProfileSettings::read_IndividualLevel()", 83) + line(2, "ERROR", 2, kFailed98, 98)},
      {"Interleave=1", 1, [](P p) { return p.Interleave == 1; }, ""},
      {"Interleave=2", 1, [](P p) { return p.Interleave == 0; },
       line(1, "WARNING", 1, "ProfileSettings::read_Interleave()", 86)},
      {"Interleave=x", 0, [](P) { return true; },
       line(1, "WARNING", 1, "ProfileSettings::read_Interleave()", 85) + line(2, "ERROR", 1, kFailed98, 98)},
      {"Frequency=REL", 1, [](P p) { return p.Frequency == REL; }, ""},
      {"Frequency=rel\nFrequency=Abs", 1, [](P p) { return p.Frequency == ABS; }, ""},
      {"Frequency=rel\nFrequency=xyz", 1, [](P p) { return p.Frequency == ABS; },
       line(1, "WARNING", 1, "ProfileSettings::read_Frequency()", 87)},
      {"Frequency=\nTitle=x", 0, [](P) { return true; },
       line(1, "WARNING", 1, "ProfileSettings::read_Frequency()", 87) + line(2, "ERROR", 1, kFailed98, 98)},
      {"LocusListing=ONE_BY_ONE", 1, [](P p) { return p.LocusListing == ONE_BY_ONE; }, ""},
      {"LocusListing=one_by_one\nLocusListing=table", 1, [](P p) { return p.LocusListing == TABLE; }, ""},
      {"LocusListing=one_by_one\nLocusListing=xx", 1, [](P p) { return p.LocusListing == TABLE; },
       line(1, "WARNING", 1, "ProfileSettings::read_LocusListing()", 80)},
      {"LocusListing=\nTitle=t", 1, [](P p) { return p.LocusListing == TABLE && p.Title == "t"; },
       line(1, "WARNING", 1, "ProfileSettings::read_LocusListing()", 79)},
      {"MissingData='-'", 1, [](P p) { return p.MissingData == '-'; }, ""},
      // The bare "-" is refused and stays; it then ends the section through skip_comments.
      {"MissingData=-", 1, [](P p) { return p.MissingData == '?'; },
       line(1, "WARNING", 1, "ProfileSettings::read_MissingData()", 78) +
           line(2, "ERROR", 1, "skip_comments(istream& ifs) (\"-\")", 100)},
      {"UsedHaplList=MyList", 1, [](P p) { return p.UsedHaplList == "MyList"; }, ""},
      {"UsedHaplList=\"EXTERN\"", 1, [](P p) { return p.UsedHaplList == "EXTERN"; }, ""},
      {"UsedHaplList={", 0, [](P p) { return p.UsedHaplList == "NONE"; },
       line(1, "WARNING", 1, "    ProfileSettings::read_UsedHaplList()", 77) + line(2, "ERROR", 1, kFailed98, 98)},
      // A keyword of another section is refused twice, an unknown word once.
      {"SampleName=x", 0, [](P) { return true; }, line(1, "ERROR", 1, kContent, 98) + line(2, "ERROR", 2, kFailed98, 98)},
      {"Foo=1", 0, [](P) { return true; }, line(1, "ERROR", 1, kFailed98, 98)},
      {"# only comments\n\n", 1, [](P p) { return p.DataType == STANDARD; }, ""},
  };
  for (const auto& c : cases) {
    restart_log();
    ProfileSettings p;
    EXPECT_EQ(read(p, c.body), c.result) << c.body;
    EXPECT_TRUE(c.check(p)) << c.body;
    EXPECT_EQ(log(), c.log) << c.body;
  }
}

TEST_F(Profile, LociLabels) {
  struct LabelCase {
    std::string body;
    int result;
    // The list has NbLoci places: labels beyond them are dropped, missing ones stay empty, and
    // quotes are kept as part of a label.
    std::vector<std::string> labels;
    // True when the list ends before NbLoci labels or lacks its closing brace; two reports are
    // then due.
    bool error76;
  } cases[] = {
      {"NbLoci=3\nLociLabels={a b c}", 1, {"a", "b", "c"}, false},
      {"NbLoci=3\nLociLabels = {\n \"a\"\n b c\n }", 1, {"\"a\"", "b", "c"}, false},
      {"NbLoci=2\nLociLabels={a b c}\nTitle=t", 1, {"a", "b"}, false},
      {"NbLoci=3\nLociLabels={a b}", 0, {"a", "b", ""}, true},
      // A closing brace standing alone where a label is due closes the list too early as well.
      {"NbLoci=3\nLociLabels={a b }", 0, {"a", "b", ""}, true},
      // Words run on over the section end; no closing brace at all is refused.
      {"NbLoci=2\nLociLabels={a", 0, {"a", "[Data]"}, true},
  };
  // In the case with NbLoci=3 and {a b}, the brace attached to b ends the list with the third
  // place still empty, and the reading fails. With NbLoci=2 and three labels, a and b fill the
  // places and the rest up to the brace is skipped, so Title is read next.
  for (const auto& c : cases) {
    restart_log();
    ProfileSettings p;
    EXPECT_EQ(read(p, c.body), c.result) << c.body;
    EXPECT_EQ(p.LociLabels, c.labels) << c.body;
    const std::string expected =
        c.error76 ? line(1, "ERROR", 1, "ProfileSettings::read_LociLabels()", 76) + line(2, "ERROR", 2, kFailed98, 98)
                  : "";
    EXPECT_EQ(log(), expected) << c.body;
  }
  // Without NbLoci first the list is left in the stream.
  restart_log();
  ProfileSettings p;
  InputText in(InputText::FromText{}, "LociLabels={a b}");
  std::string id;
  // read_profile_id_content expects the keyword to be taken off the stream already, so
  // get_next_ident comes first.
  ASSERT_EQ(get_next_ident(in, id), 1);
  EXPECT_EQ(p.read_profile_id_content(in, id), 1);
  EXPECT_TRUE(p.LociLabels.empty());
  std::string word;
  in >> word;
  // The equals sign and the opening brace are consumed but the labels are not, so a reader going
  // on from here meets a as the next word.
  EXPECT_EQ(word, "a");
}

TEST_F(Profile, MissingSectionFailsWithItsReport) {
  ProfileSettings p;
  InputText in(InputText::FromText{}, "[Data]\n[[Samples]]\n");
  // No [Profile] header means nothing is read: the search for the section makes the single report,
  // and no 98 follows it.
  EXPECT_EQ(p.get_profile_settings(in), 0);
  EXPECT_EQ(log(), line(1, "ERROR", 1, "position_after() (1)", 102));
}

TEST_F(Profile, FullFixture) {
  ProfileSettings p;
  InputText in(testsupport::fixture("core/profile_full.zrp").string());
  ASSERT_TRUE(in.is_open());
  ASSERT_EQ(p.get_profile_settings(in), 1);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(p.Title, "A full profile");
  EXPECT_EQ(p.NbSamples, 3);
  EXPECT_EQ(p.NbGroups, 2);
  EXPECT_EQ(p.GenotypicData, 1);
  EXPECT_EQ(p.GameticPhase, 0);
  EXPECT_EQ(p.DataType, MICROSAT);
  EXPECT_EQ(p.LocusListing, ONE_BY_ONE);
  EXPECT_EQ(p.NbLoci, 2);
  EXPECT_EQ(p.LociLabels, (std::vector<std::string>{"L1", "L2"}));
  EXPECT_EQ(p.LocusSeparator, ',');
  EXPECT_EQ(p.MissingData, '-');
  EXPECT_EQ(p.UsedHaplList, "mylist");
  EXPECT_EQ(p.Interleave, 1);
  EXPECT_EQ(p.IndividualLevel, 1);
  EXPECT_EQ(p.Frequency, REL);
  EXPECT_EQ(p.RecessiveData, 1);
  EXPECT_EQ(p.RecessiveAllele, "000");
  EXPECT_EQ(p.GivenDistMat, 0);
  EXPECT_FLOAT_EQ(p.EpsilonValue, 1e-9f);
  EXPECT_FLOAT_EQ(p.FrequencyThreshold, 2e-4f);
  // The reading stops at [Data], which the project opening then finds.
  EXPECT_EQ(go_to_section(in, "data"), 1);
  std::string name;
  EXPECT_EQ(get_next_subsection(in, name), 3);
}

TEST_F(Profile, BundledExampleProject) {
  ProfileSettings p;
  InputText in(std::string(EXAMPLES_DIR) + "/test_frontgen.zrp");
  ASSERT_TRUE(in.is_open());
  ASSERT_EQ(p.get_profile_settings(in), 1);
  EXPECT_EQ(p.Title, "DNA example: sixteen populations, two halves of a map");
  EXPECT_EQ(p.NbSamples, 16);
  EXPECT_EQ(p.DataType, DNA);
  EXPECT_EQ(p.LocusSeparator, 0);
  EXPECT_EQ(p.MissingData, '?');
  ASSERT_EQ(go_to_section(in, "data"), 1);
  skip_comments(in);
  std::string name;
  EXPECT_EQ(get_next_subsection(in, name), 3);
  EXPECT_EQ(log(), "");
}

TEST_F(Profile, CopyCarriesEveryField) {
  ProfileSettings a;
  // The fields are given values other than their defaults, so that one left out of the copy shows
  // up in the comparisons below.
  a.Title = "t";
  a.NbSamples = 5;
  a.NbGroups = 2;
  a.GenotypicData = 1;
  a.GameticPhase = 0;
  a.DataType = RFLP;
  a.LocusListing = ONE_BY_ONE;
  a.NbLoci = 2;
  a.LociLabels = {"x", "y"};
  a.LocusSeparator = ';';
  a.MissingData = 'N';
  a.DistMatLabel = "dm";
  a.UsedHaplList = "EXTERN";
  a.ExtHaplFile = "f.txt";
  a.Interleave = 1;
  a.IndividualLevel = 1;
  a.Frequency = REL;
  a.RecessiveData = 1;
  a.RecessiveAllele = "r";
  a.GivenDistMat = 0;
  a.EpsilonValue = 3e-3f;
  a.FrequencyThreshold = 4e-4f;
  ProfileSettings b;
  b = a;
  std::ostringstream wa, wb;
  EXPECT_EQ(b.Title, a.Title);
  EXPECT_EQ(b.NbGroups, 2);
  EXPECT_EQ(b.DistMatLabel, "dm");
  EXPECT_EQ(b.ExtHaplFile, "f.txt");
  EXPECT_EQ(b.LociLabels, a.LociLabels);
  EXPECT_FLOAT_EQ(b.EpsilonValue, 3e-3f);
  EXPECT_FLOAT_EQ(b.FrequencyThreshold, 4e-4f);
  // Comparing the written forms covers the fields that have no check of their own above, as far as
  // the writer prints them.
  wa << a;
  wb << b;
  // The first line holds the time of writing, which can differ between the two streams, so it is
  // cut off.
  auto body = [](const std::string& s) { return s.substr(s.find('\n')); };
  EXPECT_EQ(body(wb.str()), body(wa.str()));

  // Labels travel only with a non-zero NbLoci, and never more than NbLoci of them.
  a.NbLoci = 0;
  // The source a still holds two labels here; it is the zero count that keeps them out of the
  // copy.
  ProfileSettings c(a);
  EXPECT_TRUE(c.LociLabels.empty());
  a.NbLoci = 1;
  c = a;
  EXPECT_EQ(c.LociLabels, (std::vector<std::string>{"x"}));
  // Self-assignment must not clear the labels before they are copied. The reference hides it from
  // the compiler, which may warn on c = c.
  const ProfileSettings& same = c;
  c = same;
  EXPECT_EQ(c.LociLabels, (std::vector<std::string>{"x"}));
}

TEST_F(Profile, WriterOfADefaultProfile) {
  ProfileSettings p;
  std::ostringstream out;
  out << p;
  const std::string text = out.str();
  const std::string head = "# Project definition generated by Zorvan on ";
  ASSERT_EQ(text.compare(0, head.size(), head), 0);
  // The date changes from run to run, so its length of 22 characters and the word at after the
  // ten-character date are checked, and the text from the next line on is compared exactly.
  const std::string date = text.substr(head.size(), text.find('\n') - head.size());
  EXPECT_EQ(date.size(), std::string("dd/mm/yyyy at hh:mm:ss").size()) << date;
  EXPECT_EQ(date.substr(10, 4), " at ");
  // NbLoci, NbGroups and LociLabels do not appear while they are empty or zero. CompDistMatrix is
  // 0 because GivenDistMat is 1, and the threshold and the epsilon come out in different number
  // formats, 1e-05 and 1.000000e-07.
  EXPECT_EQ(text.substr(text.find('\n')),
            "\n\n\n[Profile]\n"
            "\tTitle=\"\"\n"
            "\t\tNbSamples=0\n"
            "\t\tGenotypicData=0\n"
            "\t\tGameticPhase=1\n"
            "\t\tIndividualLevel=0\n"
            "\t\tFrequencyThreshold=1e-05\n"
            "\t\tEpsilonValue=1.000000e-07\n"
            "\t\tRecessiveData=0\n"
            "\t\tRecessiveAllele=\"null\"\n"
            "\t\tMissingData=\"?\"\n"
            "\t\tCompDistMatrix=0\n"
            "\t\tDataType = STANDARD\n"
            "\t\tFrequency=ABS\n"
            "\t\tLocusSeparator=WHITESPACE\n"
            "\t\tUsedHaplList = NONE\n"
            "\n\n[Data]\n");
  // Both float format flags are still set on the caller's stream after the write, which affects
  // numbers printed to it later.
  EXPECT_TRUE(out.flags() & std::ios::scientific);
  EXPECT_TRUE(out.flags() & std::ios::fixed);
}

TEST_F(Profile, WriterOutputReadsBack) {
  ProfileSettings a;
  a.Title = "Round trip";
  a.NbSamples = 7;
  a.GenotypicData = 1;
  a.GameticPhase = 0;
  a.IndividualLevel = 1;
  a.FrequencyThreshold = 2.5e-3f;
  a.EpsilonValue = 4e-8f;
  a.RecessiveData = 1;
  a.RecessiveAllele = "nul0";
  a.MissingData = 'N';
  // Written as CompDistMatrix=1 and turned back to 0 by the reader, so an inversion missing on one
  // side fails the test.
  a.GivenDistMat = 0;
  a.DataType = DNA;
  a.Frequency = REL;
  a.UsedHaplList = "list1";
  // 0, tab and blank are written as the words NONE, TAB and WHITESPACE, the semicolon as itself in
  // single quotes; the reader has to accept these forms.
  std::vector<std::pair<char, const char*>> separators = {{0, "NONE"}, {'\t', "TAB"}, {' ', "WHITESPACE"}, {';', "';'"}};
  for (const auto& [sep, written] : separators) {
    restart_log();
    a.LocusSeparator = sep;
    std::ostringstream out;
    out << a;
    EXPECT_NE(out.str().find(std::string("\t\tLocusSeparator=") + written + "\n"), std::string::npos);
    InputText in(InputText::FromText{}, out.str());
    ProfileSettings b;
    ASSERT_EQ(b.get_profile_settings(in), 1) << out.str();
    EXPECT_EQ(log(), "");
    EXPECT_EQ(b.Title, a.Title);
    EXPECT_EQ(b.NbSamples, 7);
    EXPECT_EQ(b.GenotypicData, 1);
    EXPECT_EQ(b.GameticPhase, 0);
    EXPECT_EQ(b.IndividualLevel, 1);
    // The value passed through decimal text, so a few units in the last place are allowed instead
    // of exact equality.
    EXPECT_FLOAT_EQ(b.FrequencyThreshold, 2.5e-3f);
    EXPECT_FLOAT_EQ(b.EpsilonValue, 4e-8f);
    EXPECT_EQ(b.RecessiveData, 1);
    EXPECT_EQ(b.RecessiveAllele, "nul0");
    EXPECT_EQ(b.MissingData, 'N');
    EXPECT_EQ(b.GivenDistMat, 0);
    EXPECT_EQ(b.DataType, DNA);
    EXPECT_EQ(b.Frequency, REL);
    EXPECT_EQ(b.LocusSeparator, sep);
    EXPECT_EQ(b.UsedHaplList, "list1");
  }
}

TEST_F(Profile, WriterOfListsAndExternalHaplotypes) {
  ProfileSettings p;
  p.NbLoci = 2;
  p.LociLabels = {"L1", "L2"};
  p.UsedHaplList = "EXTERN";
  p.ExtHaplFile = "h.txt";
  std::ostringstream out;
  out << p;
  // The pattern runs on to DataType to pin the order too: the labels come first, one quoted label
  // to a line.
  EXPECT_NE(out.str().find("\t\tLociLabels = {\n\t\t\t\"L1\"\n\t\t\t\"L2\"\n\t\t}\n\t\tDataType"), std::string::npos);
  // With EXTERN the quoted file name follows on the same line, where the default NONE stands
  // alone.
  EXPECT_NE(out.str().find("\t\tUsedHaplList = EXTERN \"h.txt\"\n"), std::string::npos);
}

}  // namespace
