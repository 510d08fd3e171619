/*
 * Checks how the text of a [[Structure]] subsection becomes groups of populations, and how those
 * groups are written, checked and listed. Most tests fill a Samples with named populations, pass a
 * body through Structure::open() by way of read_structure(), then compare the return value, the
 * whole log and the resulting groups. Groups hold pointers into the Samples, so that object must
 * outlive their use. The error object E, the stream pointer _ZOS_ and Structure::current_group are
 * shared by all tests, so E is reset and _ZOS_ restored around a read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/data/population.h"
#include "engine/within/samples.h"
#include "engine/within/structure.h"
#include "platform/input_text.h"
#include "tests/support/test_support.h"

namespace {

// Builds one numbered log line, with n right-aligned in four columns: line(1, "ERROR", 1, f, t)
// starts with three spaces and "1 <ERROR # 1>". The width applies to n alone, as a stream drops it
// after one output. The first number counts log lines and the second those of one type; they agree
// in this table because only errors are expected.
std::string line(int n, const char* type, int k, const std::string& fn, const std::string& text) {
  std::ostringstream os;
  os.width(4);
  os << n << " <" << type << " # " << k << "> from function \"" << fn << "\" : " << text << "\n";
  return os.str();
}

// The Samples owns each Population on the heap, so the addresses that groups keep stay valid while
// more are added. Insertion order gives the index: the second name is s[1].
void add_samples(Samples& s, const std::vector<std::string>& names) {
  for (const auto& n : names) {
    auto p = std::make_unique<Population>();
    p->name = n;
    s.populations.push_back(std::move(p));
  }
}

// The starting -1 is neither the 0 of a refused read nor the 1 of an accepted one.
struct Outcome {
  int result = -1;
  std::string log;
};

// Reads the text as the body of a [[Structure]] subsection, with the log open.
Outcome read_structure(const std::string& body, Structure& st, Samples& s) {
  // Expected logs number their lines from 1, so counts left by an earlier read must be cleared
  // first.
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  // _ZOS_ is lent to the log stream for the duration of open(), so that unnumbered messages land
  // in the same file as the errors. It is put back before the second reset, which may end the
  // stream it would otherwise still point to. The file is read only after that.
  std::ostream* saved = _ZOS_;
  _ZOS_ = &E.log_stream();
  platform::InputText in(platform::InputText::FromText{}, body);
  ProfileSettings profile;
  Outcome out;
  out.result = st.open(in, profile, s);
  _ZOS_ = saved;
  E.reset_for_tests();
  out.log = testsupport::read_file("Zorvan.log");
  return out;
}

const char* const kOpen = "Structure::open()";
const char* const kRC = "Structure::read_id_content()";
// m47 reports a bad group count, whether the value itself is unusable or fewer groups follow than
// announced. m55 is the follow-up line from open(), which names the keyword in lower case after a
// value was refused.
const std::string m47 = "invalid value assigned to \"NbGroups\"";
const std::string m55 = "invalid value assigned to keyword";

// One refused body and the complete log it must give. The name becomes part of the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct DefectCase {
  const char* name;
  std::string body;
  std::string log;
};

class StructureDefects : public ::testing::TestWithParam<DefectCase> {};

// The samples a, b and c are the only known names for every row. The log is compared whole, so an
// extra line, a missing one or a changed order fails.
TEST_P(StructureDefects, AreRefusedWithTheirNumberedLines) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b", "c"});
  Structure st;
  const Outcome out = read_structure(GetParam().body, st, s);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.log, GetParam().log);
}

// A refused value gives two lines: the cause, then the keyword from open().
// FewerGroupsThanAnnounced gives one, because the shortage is found by open() itself and belongs
// to no single keyword; NotAKeyword also stops there. KeywordOfAnotherSubsection gives three,
// since the profile settings refuse the key before the structure does. An unclosed group ends at
// the end of the text or at the next subsection heading, but a keyword line inside it is taken as
// a sample name, so "NbGroups=2" is reported as unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, StructureDefects,
    ::testing::Values(
        DefectCase{"FewerGroupsThanAnnounced", "NbGroups=2\nGroup={ a b }\n",
                   line(1, "ERROR", 1, kOpen, m47)},
        DefectCase{"ThirdGroupAfterTwo", "NbGroups=2\nGroup={a}\nGroup={b}\nGroup={c}\n",
                   line(1, "ERROR", 1, kRC, "too many groups defined in [Structure]") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"GroupBeforeNbGroups", "Group={a}\nNbGroups=1\n",
                   line(1, "ERROR", 1, kRC, "unknown number of groups") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"NbGroupsAbove1000", "NbGroups=1001\n",
                   line(1, "ERROR", 1, kRC, m47) + line(2, "ERROR", 2, "Structure::open() (\"nbgroups\")", m55)},
        DefectCase{"NbGroupsNegative", "NbGroups=-1\n",
                   line(1, "ERROR", 1, kRC, m47) + line(2, "ERROR", 2, "Structure::open() (\"nbgroups\")", m55)},
        DefectCase{"NbGroupsNotANumber", "NbGroups=two\n",
                   line(1, "ERROR", 1, kRC, m47) + line(2, "ERROR", 2, "Structure::open() (\"nbgroups\")", m55)},
        DefectCase{"UnknownSampleName", "NbGroups=1\nGroup={ a zz }\n",
                   line(1, "ERROR", 1, "Structure::read_id_content() (\"zz\")", "unknown sample name") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"NamesCompareWithCase", "NbGroups=1\nGroup={ A }\n",
                   line(1, "ERROR", 1, "Structure::read_id_content() (\"A\")", "unknown sample name") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"GroupCutByEndOfFile", "NbGroups=1\nGroup={ a b\n",
                   line(1, "ERROR", 1, "Structure::read_id_content() (group#1)",
                        "missing closing brace for group definition") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"GroupCutByNextSubsection", "NbGroups=1\nGroup={ a b\n[[Samples]]\n",
                   line(1, "ERROR", 1, "Structure::read_id_content() (group#1)",
                        "missing closing brace for group definition") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"SecondGroupCut", "NbGroups=2\nGroup={ a }\nGroup={ b\n",
                   line(1, "ERROR", 1, "Structure::read_id_content() (group#2)",
                        "missing closing brace for group definition") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"KeywordAfterUnclosedGroup", "NbGroups=2\nGroup={ a\nNbGroups=2\n",
                   line(1, "ERROR", 1, "Structure::read_id_content() (\"NbGroups=2\")", "unknown sample name") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"MissingOpeningBrace", "NbGroups=1\nGroup= a b c",
                   line(1, "ERROR", 1, "Structure::read_id_content() (group#1)",
                        "missing opening brace for group definition") +
                       line(2, "ERROR", 2, "Structure::open() (\"group\")", m55)},
        DefectCase{"NotAKeyword", "Colour=red\n",
                   line(1, "ERROR", 1, kOpen, "invalid keyword in section [Structure]")},
        DefectCase{"KeywordOfAnotherSubsection", "SampleSize=3\n",
                   line(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()",
                        Errors::message(98)) +
                       line(2, "ERROR", 2, kRC, "invalid keyword in section [Structure]") +
                       line(3, "ERROR", 3, "Structure::open() (\"samplesize\")", m55)},
        DefectCase{"UnreadableStructureName", "StructureName={\n",
                   line(1, "ERROR", 1, kRC, "invalid value assigned to \"StructureName\"") +
                       line(2, "ERROR", 2, "Structure::open() (\"structurename\")", m55)},
        DefectCase{"UnreadableDistMatLabel", "DistMatLabel={\n",
                   line(1, "ERROR", 1, kRC, "invalid value assigned to \"DistMatLabel\"") +
                       line(2, "ERROR", 2, "Structure::open() (\"distmatlabel\")", m55)},
        DefectCase{"MissingExternalFile", "StructureName=EXTERN \"no_such_groups.txt\"\n",
                   line(1, "ERROR", 1, kRC, "unable to open external structure file") +
                       line(2, "ERROR", 2, "Structure::open() (\"structurename\")", m55)}),
    [](const auto& info) { return std::string(info.param.name); });

// Both bodies fail after at least one group was read, so the groups already stored must be dropped
// again.
TEST(StructureReader, DefectsLeaveAnEmptyStructure) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b", "c"});
  for (const char* body : {"NbGroups=2\nGroup={a}\nGroup={b}\nGroup={c}\n", "NbGroups=2\nGroup={a}\nGroup={ zz }\n"}) {
    Structure st;
    // current_group is static and outlives each Structure; the odd start value shows that the read
    // sets it.
    Structure::current_group = 7;
    EXPECT_EQ(read_structure(body, st, s).result, 0) << body;
    EXPECT_EQ(st.nb_groups, 0);
    EXPECT_EQ(st.listed_count, 0);
    EXPECT_TRUE(st.groups.empty());
    EXPECT_TRUE(st.group_sizes.empty());
    // The value left behind depends on where reading stopped: the refused third group leaves 2,
    // the count of groups filled, while the unknown name zz leaves 0.
    EXPECT_EQ(Structure::current_group, std::string(body).find("zz") != std::string::npos ? 0 : 2);
  }
}

// Covers a group on one line and a group spread over several, with a quoted and an unquoted name.
TEST(StructureReader, GroupsPointAtTheSamplesInListedOrder) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b", "c"});
  Structure st;
  const Outcome out = read_structure(
      "StructureName=\"two groups\"\nNbGroups=2\nGroup={ b a }\nGroup={\n \"c\"\n}\n", st, s);
  // A refused read leaves no groups, so the test must stop here before it indexes them.
  ASSERT_EQ(out.result, 1) << out.log;
  EXPECT_EQ(out.log, "");
  EXPECT_EQ(st.structure_name, "two groups");
  EXPECT_EQ(st.nb_groups, 2);
  EXPECT_EQ(st.listed_count, 3);
  EXPECT_EQ(st.group_sizes, (std::vector<int>{2, 1}));
  ASSERT_EQ(st.groups.size(), 2u);
  // The group keeps the order of the text, b before a, and not the order of the samples: index 1
  // comes first.
  EXPECT_EQ(st.groups[0].populations, (std::vector<Population*>{&s[1], &s[0]}));
  EXPECT_EQ(st.groups[1].populations, (std::vector<Population*>{&s[2]}));
}

// listed_count is the sum of the group sizes and counts repeats: { a } and { a b } give 1 + 2 = 3
// although only two samples are named. Zero groups and an empty group are both accepted, and a
// following subsection heading ends the read without an error.
TEST(StructureReader, AcceptedShapes) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b", "c", "two words"});
  struct Case {
    const char* body;
    int nb_groups;
    int listed;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"NbGroups=0\n", 0, 0, {}},
      {"NbGroups=1\nGroup={ a b}\n", 1, 2, {2}},             // brace attached to the last name
      {"NbGroups=2\nGroup={ a }\nGroup={ a b }\n", 2, 3, {1, 2}},  // a listed twice
      {"NbGroups=2\nGroup={}\nGroup={ \"two words\" }\n", 2, 1, {0, 1}},
      {"NbGroups=1\nGroup={ a } # comment\n[[Samples]]\n", 1, 1, {1}},
      {"NbGroups=1\nDistMatLabel=\"lab\"\nGroup={ c }\n", 1, 1, {1}},
  };
  for (const Case& c : cases) {
    Structure st;
    const Outcome out = read_structure(c.body, st, s);
    EXPECT_EQ(out.result, 1) << c.body << out.log;
    EXPECT_EQ(out.log, "") << c.body;
    EXPECT_EQ(st.nb_groups, c.nb_groups) << c.body;
    EXPECT_EQ(st.listed_count, c.listed) << c.body;
    EXPECT_EQ(st.group_sizes, c.sizes) << c.body;
  }
}

// Reading does not refuse a repeated sample; check_samples() does that later. Both entries count,
// but they share one Population, so a change through one group is seen through the other.
TEST(StructureReader, SampleInTwoGroupsPointsToOnePopulation) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b"});
  Structure st;
  ASSERT_EQ(read_structure("NbGroups=2\nGroup={ a }\nGroup={ a }\n", st, s).result, 1);
  EXPECT_EQ(st.listed_count, 2);
  EXPECT_EQ(st.groups[0].populations[0], st.groups[1].populations[0]);
}

// The announced count can change between groups, while storage follows the count in force when the
// first group was read.
TEST(StructureReader, NbGroupsChangedAfterTheFirstGroupStaysWithinTheArrays) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b", "c"});
  {
    // Raised: the third group has no room and is refused.
    Structure st;
    // Storage was laid out for two groups at Group={a}. The later NbGroups=3 does not widen it, so
    // b fills the second place and c is refused even though three were announced.
    const Outcome out = read_structure("NbGroups=2\nGroup={a}\nNbGroups=3\nGroup={b}\nGroup={c}\n", st, s);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.log, line(1, "ERROR", 1, kRC, "too many groups defined in [Structure]") +
                           line(2, "ERROR", 2, "Structure::open() (\"group\")", m55));
  }
  {
    // Lowered: the structure keeps the announced count of groups.
    Structure st;
    // One group has been read when the count drops from 3 to 1, so the final count is met and
    // open() accepts the text.
    const Outcome out = read_structure("NbGroups=3\nGroup={a}\nNbGroups=1\n", st, s);
    EXPECT_EQ(out.result, 1) << out.log;
    EXPECT_EQ(st.group_count(), 1);
    EXPECT_EQ(st.groups.size(), 1u);
    std::ostringstream os;
    // Writing the structure goes through the reduced arrays, and group a must have survived the
    // cut.
    os << st;
    EXPECT_NE(os.str().find("\"a\""), std::string::npos);
  }
}

// The external file names the unknown sample zz and announces one group. Neither has an effect:
// the file has to exist, as MissingExternalFile shows, but the groups come from the body alone.
TEST(StructureReader, ExternalNameIsCheckedButNotRead) {
  testsupport::TempDir dir;
  testsupport::write_file("groups.txt", "NbGroups=1\nGroup={ zz }\n");
  Samples s;
  add_samples(s, {"a"});
  Structure st;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  // Same order as in read_structure(): redirect, read, restore, reset, and only then look at the
  // log.
  std::ostream* saved = _ZOS_;
  _ZOS_ = &E.log_stream();
  platform::InputText in(platform::InputText::FromText{}, "StructureName=EXTERN \"groups.txt\"\nNbGroups=0\n");
  ProfileSettings profile;
  const int r = st.open(in, profile, s);
  _ZOS_ = saved;
  E.reset_for_tests();
  EXPECT_EQ(r, 1);
  EXPECT_EQ(st.structure_name, "groups.txt");
  // This message goes through _ZOS_ and not through the numbered errors, so it has no number and
  // does not make the read fail.
  EXPECT_EQ(testsupport::read_file("Zorvan.log"), "\t\tMust read External AMOVA Group file...\n");
  EXPECT_EQ(st.listed_count, 0);
}

// The block starts with an empty line and puts each name on a line of its own; line breaks inside
// the braces separate names as spaces do.
TEST(StructureReader, TheGroupSearchBlockReadsWithoutAReport) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"A", "B", "C"});
  Structure st;
  const std::string block =
      "\nStructureName=\"2 groups of populations\"\nNbGroups=2\nGroup={\n   A\n}\nGroup={\n   B\n   C\n}\n";
  const Outcome out = read_structure(block, st, s);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.log, "");
  EXPECT_EQ(st.structure_name, "2 groups of populations");
  EXPECT_EQ(st.group_sizes, (std::vector<int>{1, 2}));
  EXPECT_EQ(st.groups[1].populations, (std::vector<Population*>{&s[1], &s[2]}));
}

// The first half fixes the exact text, the second proves that open() accepts it. The name S is
// read without quotes but written with them, and quotes are what keep a name such as "b c" in one
// piece on the way back.
TEST(StructureWriter, WritesTheBlockAndReadsItBack) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b c"});
  Structure st;
  ASSERT_EQ(read_structure("StructureName=S\nNbGroups=1\nGroup={ a }\n", st, s).result, 1);
  std::ostringstream os;
  os << st;
  EXPECT_EQ(os.str(),
            "\n\t[[Structure]]\n\n\t\tStructureName = \"S\"\n\t\tNbGroups = 1\n\t\tIndividualLevel = 0\n"
            "\t\tDistMatLabel = \"\"\n\t\tGroup={\n\t\t\"a\"\n\t\t}\n\n");

  // This structure has a label, a name with a space, an order that differs from the samples and a
  // sample in two groups, so a loss of any of them shows after the round trip.
  Structure two;
  ASSERT_EQ(read_structure("StructureName=\"T\"\nNbGroups=2\nDistMatLabel=\"L\"\nGroup={ \"b c\" a }\nGroup={ a }\n",
                           two, s).result, 1);
  std::ostringstream first;
  first << two;
  const std::string text = first.str();
  // open() expects the body without its heading, so the text is cut just behind the two closing
  // brackets of [[Structure]].
  const std::string body = text.substr(text.find("]]") + 2);
  Structure back;
  const Outcome out = read_structure(body, back, s);
  ASSERT_EQ(out.result, 1) << out.log;
  EXPECT_EQ(out.log, "");
  EXPECT_EQ(back.structure_name, "T");
  EXPECT_EQ(back.profile().DistMatLabel, "L");
  EXPECT_EQ(back.group_sizes, two.group_sizes);
  // The pointers can be compared directly because both reads look names up in the same Samples.
  EXPECT_EQ(back.groups[0].populations, two.groups[0].populations);
  std::ostringstream again;
  again << back;
  // Writing what was read back must give the same text, which also covers fields not compared one
  // by one.
  EXPECT_EQ(again.str(), text);
}

// A structure without groups writes nothing at all, not even the heading.
TEST(StructureWriter, NothingWithoutGroupsAndThePrintedFrame) {
  Structure empty;
  std::ostringstream os;
  os << empty;
  EXPECT_EQ(os.str(), "");

  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a"});
  Structure st;
  ASSERT_EQ(read_structure("StructureName=S\nNbGroups=1\nGroup={ a }\n", st, s).result, 1);
  std::ostringstream block, printed;
  block << st;
  st.print_structure(printed);
  const std::string rule(27, '-');
  // print_structure() puts the operator<< text unchanged between its own lines, so a change to the
  // block changes this output too. The rule of 27 dashes is as long as the title between the first
  // two.
  EXPECT_EQ(printed.str(), "\n" + rule + "\nGenetic structure to test :\n" + rule + "\n\nNo. of Groups = 1\n\n" +
                               block.str() + rule + "\n\n");
}

// A sample listed twice is refused whatever the flag says, within one group or across two. A
// sample left out is refused only when every is true: groups { a } and { c } without b pass with
// false and fail with true.
TEST(StructureChecks, SampleListedTwiceOrLeftOut) {
  testsupport::TempDir dir;
  Samples s;
  add_samples(s, {"a", "b", "c"});
  struct Case {
    const char* body;
    bool every;
    int result;
  };
  const Case cases[] = {
      {"NbGroups=2\nGroup={ a b }\nGroup={ c }\n", true, 1},
      {"NbGroups=2\nGroup={ a }\nGroup={ c }\n", false, 1},
      {"NbGroups=2\nGroup={ a }\nGroup={ c }\n", true, 0},
      {"NbGroups=2\nGroup={ a b }\nGroup={ a }\n", false, 0},
      {"NbGroups=1\nGroup={ a a b c }\n", true, 0},
  };
  for (const Case& c : cases) {
    Structure st;
    // All these bodies are valid for open(), so a failure below comes from check_samples() alone.
    ASSERT_EQ(read_structure(c.body, st, s).result, 1);
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    // The caller's name is passed in and appears in the log as the function that reports the
    // error.
    EXPECT_EQ(st.check_samples(s, c.every, "Amova::check()"), c.result) << c.body;
    E.reset_for_tests();
    EXPECT_EQ(testsupport::read_file("Zorvan.log"),
              c.result ? "" : line(1, "ERROR", 1, "Amova::check()", "ill-defined genetic structure"))
        << c.body;
  }
}

// explore() receives no Samples, so x, y and z need not exist anywhere. It writes the groups to
// the named file, numbered from 1, with one name per line after 25 spaces.
TEST(StructureLister, ListsGroupsWithoutLookingSamplesUp) {
  testsupport::TempDir dir;
  Structure st;
  platform::InputText in(platform::InputText::FromText{},
                         "StructureName=\"S\"\nNbGroups=2\nGroup={ x y }\nGroup={ z }\n");
  EXPECT_EQ(st.explore(in, "listing.txt"), 1);
  EXPECT_EQ(testsupport::read_file("listing.txt"),
            "Group Structure: \n\n\nGroup Number 1={\n" + std::string(25, ' ') + "x\n" + std::string(25, ' ') +
                "y\n    }\nGroup Number 2={\n" + std::string(25, ' ') + "z\n    }\n");
}

}  // namespace
