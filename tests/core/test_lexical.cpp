/*
 * Tests the readers that take project and ini texts apart, from single tokens up to section heads
 * and stored settings. A later reader goes on where an earlier one stopped, so most cases compare
 * not only the result but also the text left in the stream and the log. run_cases() does this for
 * readers that yield a string; other tests loop by hand, checking the stream state before they
 * drain it with rest_of(). The log and its counters belong to the global E and are started again
 * between cases that compare them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/keywords.h"
#include "engine/core/lexical.h"
#include "platform/input_text.h"
#include "tests/support/test_support.h"

namespace {

using platform::InputText;
using testsupport::read_file;
using testsupport::write_file;

// Drains the stream and also clears its state, since a reader that met the end leaves flags that
// would make get() fail. Checks on good() or eof() therefore have to come before this call.
std::string rest_of(std::istream& in) {
  in.clear();
  std::string out;
  for (int c = in.get(); c != EOF; c = in.get()) out += static_cast<char>(c);
  return out;
}

class Lexical : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  std::string log() { return read_file("Zorvan.log"); }
};

std::string error_line(int n, const char* type, int type_n, const std::string& function, int msg) {
  char head[64];
  std::snprintf(head, sizeof head, "%4d <%s # %d>", n, type, type_n);
  return std::string(head) + " from function \"" + function + "\" : " + E.message(msg) + "\n";
}

// One call on a text: its result, the text it produced and what it left in the stream.
struct Case {
  std::string input;
  int result;
  std::string value;
  std::string rest;
  std::string log;  // expected log (empty: nothing logged)
};

using Reader = std::function<int(std::istream&, std::string&)>;

// Each case gets a new log, so expected lines are numbered from 1. A reader without a string
// result is wrapped in a lambda that ignores value, which then stays empty.
void run_cases(const Reader& reader, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    InputText in(InputText::FromText{}, c.input);
    std::string value;
    EXPECT_EQ(reader(in, value), c.result) << "input: " << c.input;
    EXPECT_EQ(value, c.value) << "input: " << c.input;
    EXPECT_EQ(rest_of(in), c.rest) << "input: " << c.input;
    EXPECT_EQ(read_file("Zorvan.log"), c.log) << "input: " << c.input;
  }
}

// Built during static initialization, before main() and any SetUp(), so the message catalogue has
// to answer that early, with no log open.
const std::string kErr100Brace = error_line(1, "ERROR", 1, "skip_comments(istream& ifs) (\"{\")", 100);

// A token start is left in the stream. A refused character is consumed and reported with message
// 100, so "{abc" leaves "abc". Running out of text returns 0 with no report.
TEST_F(Lexical, SkipCommentsStopsOnTokenStartsAndRefusesOtherCharacters) {
  run_cases([](std::istream& in, std::string&) { return skip_comments(in); },
            {
                {"  # comment\n\t x", 1, "", "x", ""},
                {"#\nabc", 1, "", "abc", ""},
                {"#x\n#\n\n[Data]", 1, "", "[Data]", ""},
                {"}", 1, "", "}", ""},
                {"\"q\"", 1, "", "\"q\"", ""},
                {"'q'", 1, "", "'q'", ""},
                {"7x", 1, "", "7x", ""},
                {"{abc", 0, "", "abc", kErr100Brace},
                {" -1", 0, "", "1", error_line(1, "ERROR", 1, "skip_comments(istream& ifs) (\"-\")", 100)},
                {"  = 4", 0, "", " 4", error_line(1, "ERROR", 1, "skip_comments(istream& ifs) (\"=\")", 100)},
                {"   \n", 0, "", "", ""},
                {"# only a comment", 0, "", "", ""},
            });
}

TEST_F(Lexical, SkipCommentsAtAnEndAlreadyReachedSucceeds) {
  InputText in(InputText::FromText{}, "word");
  std::string w;
  in >> w;
  ASSERT_TRUE(in.eof());
  EXPECT_EQ(skip_comments(in), 1);
  EXPECT_EQ(log(), "");
}

// Blanks are consumed whatever the result, so "  5\n" answers 0 but leaves "5\n". The end of the
// text counts as an end of line.
TEST_F(Lexical, TestEndOfLine) {
  run_cases([](std::istream& in, std::string&) { return test_end_of_line(in); },
            {
                {"  \t\nX", 1, "", "X", ""},
                {" # comment\nX", 1, "", "X", ""},
                {"   ", 1, "", "", ""},
                {"  5\n", 0, "", "5\n", ""},
                {"}\n", 0, "", "}\n", ""},
            });
}

// Double quotes may span lines, single quotes hold at most one character: "'ab'" fails with
// message 101, though it is consumed and ab stored. An unquoted word is cut at "/" and the rest of
// it dropped, but a "}" stays readable: "a/b}c d" gives a and leaves "} d", with b and c lost. A
// start such as "{" or "-" fails without a report and is left in place.
TEST_F(Lexical, GetQstring) {
  run_cases(get_qstring,
            {
                {"  \"two words\" x", 1, "two words", " x", ""},
                {"\"line\nspan\"", 1, "line\nspan", "", ""},
                {"'?'", 1, "?", "", ""},
                {"''\n", 1, "", "\n", ""},
                {"'ab'", 0, "ab", "", error_line(1, "ERROR", 1, "get_qstring(istream& ifs, string& s)", 101)},
                {"pop1/x rest", 1, "pop1", " rest", ""},
                {"abc}", 1, "abc", "}", ""},
                {"a/b}c d", 1, "a", "} d", ""},
                {"\n\n  Word\n", 1, "Word", "\n", ""},
                {"{x", 0, "", "{x", ""},
                {"-1", 0, "", "-1", ""},
                {"   ", 0, "", "", ""},
                // An unclosed quote is no string.
                {"\"never closed", 0, "never closed", "", ""},
            });
}

// A leading "=" and a comment are passed over, and the word comes back in lower case. A bare line
// end is a limit, though: "  \nABS" fails and stops before it, so a missing value is not taken
// from the next line.
TEST_F(Lexical, GetWord) {
  run_cases(get_word,
            {
                {"  ABS\n", 1, "abs", "\n", ""},
                {"=One_By_One x", 1, "one_by_one", " x", ""},
                {" # comment\nREL", 1, "rel", "", ""},
                {"  \nABS", 0, "", "\nABS", ""},
                {"  ", 0, "", "", ""},
            });
}

// Tabs and CR are skipped but a blank is not. A character that cannot start the number is
// consumed, so " 3" fails and leaves "3". n keeps its -1 on these failures.
TEST_F(Lexical, GetIntReadsOnlyANumberRightAfterTheCurrentPosition) {
  struct IntCase {
    const char* input;
    int result;
    int value;
    const char* rest;
  } cases[] = {
      {"3\n", 1, 3, "\n"},
      {"\t\r12 x", 1, 12, " x"},
      {" 3", 0, -1, "3"},
      {"\n3", 0, -1, "3"},
      {"x3", 0, -1, "3"},
      {"-3", 0, -1, "3"},
      {"99999999999", 0, -2, ""},
  };
  for (const auto& c : cases) {
    InputText in(InputText::FromText{}, c.input);
    int n = -1;
    EXPECT_EQ(get_int(in, n), c.result) << c.input;
    if (c.value != -2) {
      EXPECT_EQ(n, c.value) << c.input;
    }
    EXPECT_EQ(rest_of(in), c.rest) << c.input;
  }
}

// On failure ch may already be changed and the character still be unread: "'ab'" returns 0 with
// 'a' in ch and "ab'" left, the opening quote being gone. A line end before the quote is consumed
// and fails the call.
TEST_F(Lexical, GetQchar) {
  struct CharCase {
    const char* input;
    int result;
    char value;
    const char* rest;
  } cases[] = {
      {"'?'", 1, '?', ""},
      {"  \"-\"x", 1, '-', "x"},
      {"\t' '", 1, ' ', ""},
      {"?", 0, 0, "?"},
      {"'ab'", 0, 'a', "ab'"},
      {"\n'?'", 0, 0, "'?'"},
      {"'x", 0, 'x', "x"},
  };
  for (const auto& c : cases) {
    InputText in(InputText::FromText{}, c.input);
    char ch = 0;
    EXPECT_EQ(get_qchar(in, ch), c.result) << c.input;
    EXPECT_EQ(ch, c.value) << c.input;
    EXPECT_EQ(rest_of(in), c.rest) << c.input;
  }
}

// The key is what stands before "=", in lower case, and the "=" is consumed. A blank before it is
// dropped but a line end is not, which gives "title\n". On failure the string tells the cause:
// empty at a section head, which stays unread, and "*" when the text runs out without a key or a
// character is refused.
TEST_F(Lexical, GetNextIdent) {
  run_cases(get_next_ident,
            {
                {"NbSamples = 4", 1, "nbsamples", " 4", ""},
                {"[[Samples]]", 0, "", "[[Samples]]", ""},
                {"  # c\n  Title=\"x\"", 1, "title", "\"x\"", ""},
                {"} DataType=DNA", 1, "datatype", "DNA", ""},
                {"Title\n=x", 1, "title\n", "x", ""},
                {"\n\n", 0, "*", "", ""},
                // A word that runs to the end of the text without "=" is no keyword.
                {"NbLoci", 0, "*", "", ""},
                {"=4", 0, "*", "4", error_line(1, "ERROR", 1, "skip_comments(istream& ifs) (\"=\")", 100)},
            });
}

TEST_F(Lexical, IdentifierTablesMatchExactlyAndWithoutCase) {
  ASSERT_EQ(Identifiers.size(), 35u);
  for (const auto& id : Identifiers) {
    EXPECT_EQ(is_identifier(std::string(id)), 1) << id;
    EXPECT_GE(find_identifier(to_upper_copy(std::string(id))), 0) << id;
  }
  EXPECT_EQ(is_identifier("SampleName"), 0);
  EXPECT_EQ(find_identifier("SampleName"), 26);
  EXPECT_EQ(is_identifier("samplenam"), 0);
  EXPECT_EQ(is_identifier(""), 0);
  EXPECT_EQ(find_identifier("sample name"), -1);
  ASSERT_EQ(SubSections.size(), 4u);
  // This index counts from 0; get_next_subsection() returns 2 for the same name, because its 0
  // means that none was found.
  EXPECT_EQ(find_subsection("HaplotypeDefinition"), 1);
  EXPECT_EQ(find_subsection("group"), -1);
}

// A file is read a block at a time: the bound is what is left of the file, not of the block.
TEST_F(Lexical, TextCanHoldCountsTheRestOfAFileBeyondTheBlockRead) {
  // Two characters are counted for each value. After one get() 3145727 characters are left, so
  // 1572863 values fit and 1572865 do not; the same bound must hold for a text kept in memory.
  const std::size_t size = 3u << 20;
  testsupport::write_file("big.txt", std::string(size, '1'));
  InputText in("big.txt");
  in.get();
  const double fit = static_cast<double>(size) / 2.0;
  EXPECT_TRUE(text_can_hold(in, fit - 1.0));
  EXPECT_FALSE(text_can_hold(in, fit + 1.0));
  InputText text(InputText::FromText{}, std::string(size, '1'));
  text.get();
  EXPECT_TRUE(text_can_hold(text, fit - 1.0));
  EXPECT_FALSE(text_can_hold(text, fit + 1.0));
}

// The name is compared without case, but blanks inside the brackets count, so "[ Data ]" is no
// match. A search that runs out is reported with 102, while a refused "=" ends it early with the
// report of skip_comments() alone. In the first long case x and 79 letters make 80 characters, and
// the head right behind them is still found.
TEST_F(Lexical, GoToSectionStandsAfterTheHead) {
  struct SectionCase {
    std::string input, name;
    int result;
    std::string rest, log;
  } cases[] = {
      {"[Profile]\nTitle=x\n[Data]\n[[Samples]]", "data", 1, "\n[[Samples]]", ""},
      {"# c\n[data]x", "DATA", 1, "x", ""},
      {"[Profile]\nLociLabels = {\n \"a\" \"b\"\n}\n[Data]\n", "data", 1, "\n", ""},
      {"[Profile]\nTitle=x\n", "data", 0, "", error_line(1, "ERROR", 1, "position_after() (1)", 102)},
      {"[Profile]\nTitle=x", "data", 0, "", error_line(1, "ERROR", 1, "position_after() (1)", 102)},
      {"[ Data ]\n", "data", 0, "", error_line(1, "ERROR", 1, "position_after() (1)", 102)},
      {"[Profile]\n= x\n[Data]", "data", 0, " x\n[Data]",
       error_line(1, "ERROR", 1, "skip_comments(istream& ifs) (\"=\")", 100)},
      // A token drops at most 79 further characters of its line; the scan goes on after them.
      {"x" + std::string(79, 'a') + "[Data]rest\n", "data", 1, "rest\n", ""},
      {"x" + std::string(78, 'a') + "\n[Data]rest\n", "data", 1, "rest\n", ""},
  };
  for (const auto& c : cases) {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    InputText in(InputText::FromText{}, c.input);
    EXPECT_EQ(go_to_section(in, c.name), c.result) << c.input;
    if (c.log.find("(1)") != std::string::npos) {
      // A failed search must clear the end flag itself; after rest_of() this could no longer be
      // seen.
      EXPECT_TRUE(in.good()) << c.input;
    }
    EXPECT_EQ(rest_of(in), c.rest) << c.input;
    EXPECT_EQ(log(), c.log) << c.input;
  }
}

// The number in the report names the stage that failed: 1 the section, 2 and 3 the subsection, 4
// the key. An empty name skips its stage. MatrixSize is not found without a subsection, as it
// stands under [[DistanceMatrix]]. Telling a single bracket from a double one consumes the next
// character too, so "[Data]" leaves "ata]".
TEST_F(Lexical, PositionAfterSubsectionsAndKeys) {
  const std::string text =
      "[Data]\n[[DistanceMatrix]]\nMatrixSize=2\n[[Samples]]\nSampleName = \"p\"\n[Other]\n";
  struct PosCase {
    std::string section, subsection, key;
    int result;
    std::string rest, log;
  } cases[] = {
      {"data", "samples", "", 1, "\nSampleName = \"p\"\n[Other]\n", ""},
      {"Data", "Samples", "samplename", 1, " \"p\"\n[Other]\n", ""},
      {"data", "", "MatrixSize", 0, "", error_line(1, "ERROR", 1, "position_after() (4)", 102)},
      // A single-bracket head ends a subsection search.
      {"", "structure", "", 0, "ata]\n[[DistanceMatrix]]\nMatrixSize=2\n[[Samples]]\nSampleName = \"p\"\n[Other]\n",
       error_line(1, "ERROR", 1, "position_after() (3)", 102)},
      {"data", "structure", "", 0, "ther]\n", error_line(1, "ERROR", 1, "position_after() (3)", 102)},
      {"profile", "", "", 0, "", error_line(1, "ERROR", 1, "position_after() (1)", 102)},
  };
  for (const auto& c : cases) {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    InputText in(InputText::FromText{}, text);
    EXPECT_EQ(position_after(in, c.section, c.subsection, c.key), c.result) << c.section << c.subsection << c.key;
    EXPECT_EQ(rest_of(in), c.rest) << c.section << c.subsection << c.key;
    EXPECT_EQ(log(), c.log) << c.section << c.subsection << c.key;
  }
  // The key search scans whole keys, so a matching key on a later line is found.
  InputText in(InputText::FromText{}, "[s]\nab=1\nkey =7\n");
  EXPECT_EQ(position_after(in, "S", "", "KEY"), 1);
  EXPECT_EQ(rest_of(in), "7\n");
  EXPECT_EQ(go_to_sub_section(in, "x"), 0);
}

TEST_F(Lexical, PositionAfterSubsectionAtEndOfTextReportsAndClears) {
  InputText in(InputText::FromText{}, "[Data]\n[");
  EXPECT_EQ(position_after(in, "data", "samples", ""), 0);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(log(), error_line(1, "ERROR", 1, "position_after() (2)", 102));
}

// Returns 1 to 4 for a known head and 0 otherwise; reported separates a refused head from a plain
// end of text, both 0. Other text and comment lines before the head are passed over, and the line
// end after it is consumed as well.
TEST_F(Lexical, GetNextSubsection) {
  struct SubCase {
    std::string input;
    int result;
    bool reported;
    std::string name, rest, log;
  } cases[] = {
      {"[[SAMPLES]]  \nrest", 3, false, "samples", "rest", ""},
      {"[[DistanceMatrix]]\n", 1, false, "distancematrix", "", ""},
      {"[[HaplotypeDefinition]]", 2, false, "haplotypedefinition", "", ""},
      {"NbSamples=3 [x]\n# [[Samples]]\n[[Structure]]\nx", 4, false, "structure", "x", ""},
      {"[[Foo]]\nx", 0, true, "foo", "x", error_line(1, "ERROR", 1, "get_next_subsection() (\"foo\"", 105)},
      {"   \n", 0, false, "old", "", ""},
      {"[[Samples", 0, true, "samples", "", error_line(1, "ERROR", 1, "get_next_subsection()", 104)},
      {"[", 0, true, "old", "", error_line(1, "ERROR", 1, "get_next_subsection()", 104)},
      // A single-bracket head in [Data] is refused, never taken for the previous subsection.
      {"[Data]\n", 0, true, "", "Data]\n", error_line(1, "ERROR", 1, "get_next_subsection()", 104)},
  };
  for (const auto& c : cases) {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    InputText in(InputText::FromText{}, c.input);
    std::string name = "old";
    // Starts as the opposite of the expected value, so the call has to set it in each case.
    bool reported = !c.reported;
    EXPECT_EQ(get_next_subsection(in, name, reported), c.result) << c.input;
    EXPECT_EQ(reported, c.reported) << c.input;
    EXPECT_EQ(name, c.name) << c.input;
    EXPECT_TRUE(in.good() || in.eof()) << c.input;
    EXPECT_EQ(rest_of(in), c.rest) << c.input;
    EXPECT_EQ(log(), c.log) << c.input;
  }
}

TEST_F(Lexical, ProjectFixtureWalksThroughItsSubsections) {
  // The fixture has CR LF line ends and comments between the subsections.
  InputText in(testsupport::fixture("core/sections_crlf.zrp").string());
  ASSERT_TRUE(in.is_open());
  ASSERT_EQ(go_to_section(in, "data"), 1);
  std::vector<int> seen;
  std::string name;
  for (int pass = 0; pass < 5; ++pass) {
    skip_comments(in);
    const int n = get_next_subsection(in, name);
    if (n == 0) break;
    seen.push_back(n);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(log(), "");
}

TEST_F(Lexical, ZorProfileValues) {
  write_file("opts.ini",
             "[Main]\nKey=5\n[options]\nNumber=42\nName = \"a b\"\nWord=abc def\nEmpty=\nNext=x\n"
             "Sep = 'x'\n");
  EXPECT_EQ(get_zor_profile_int("opts.ini", "OPTIONS", "", "number", 1), 42);
  EXPECT_EQ(get_zor_profile_int("OPTS.INI", "main", "", "key", 1), 5);
  std::string s;
  EXPECT_EQ(get_zor_profile_string(s, "opts.ini", "options", "", "Name", "d"), 1);
  EXPECT_EQ(s, "a b");
  EXPECT_EQ(get_zor_profile_string(s, "opts.ini", "options", "", "Word", "d"), 1);
  EXPECT_EQ(s, "abc");
  // An empty value gives the default, not the next line.
  EXPECT_EQ(get_zor_profile_string(s, "opts.ini", "options", "", "Empty", "d"), 1);
  EXPECT_EQ(s, "d");
  char c = 0;
  // Unlike the string reader, which returns 1, this one returns 0 on success and -1 when the file
  // is missing.
  EXPECT_EQ(get_zor_profile_char(c, "opts.ini", "options", "", "Sep", '?'), 0);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(log(), "");

  // A missing key gives the default 9 and a report from position_after(); a missing file gives -1
  // instead of the default, reported under message 103.
  EXPECT_EQ(get_zor_profile_int("opts.ini", "options", "", "missing", 9), 9);
  EXPECT_EQ(get_zor_profile_int("none.ini", "options", "", "number", 9), -1);
  EXPECT_EQ(get_zor_profile_string(s, "none.ini", "options", "", "Name", "d"), 0);
  EXPECT_EQ(get_zor_profile_char(c, "none.ini", "options", "", "Sep", '?'), -1);
  EXPECT_EQ(log(), error_line(1, "ERROR", 1, "position_after() (4)", 102) +
                       error_line(2, "ERROR", 2, "get_zor_profile_int()", 103) +
                       error_line(3, "ERROR", 3, "get_zor_profile_string()", 103) +
                       error_line(4, "ERROR", 4, "get_zor_profile_char()", 103));
}

TEST_F(Lexical, IniFileWritesItsDefaultAndReadsOptions) {
  const std::string expected =
      "[Zorvan]\nAuthors=\nCopyright=\nVersion=\n\n[Directories]\nHelpDir=\n\n[Startup]\n\n[Project]\n"
      "LastProject=\n\n[options]\nSaveProject=1\nPrintHaploDataInSamples=1\nPrettyPrintDistMat=1\n"
      "GenerateLogFile=1\n";
  IniFile ini;
  EXPECT_EQ(ini.SaveProject + ini.PrintHaploDataInSamples + ini.PrettyPrintDistMat + ini.GenerateLogFile, 4);
  ini.read_ini();  // no file: the default one is written
  EXPECT_EQ(read_file("Zorvan.ini"), expected);

  write_file("Zorvan.ini",
             "[Project]\nLastProject=\"p.zrp\"\nDefaultExtension=zrp\nLastDir=d\n[options]\nSaveProject=0\n"
             "PrintHaploDataInSamples=0\nPrettyPrintDistMat=2\nGenerateLogFile=3\n");
  ini.read_ini();
  EXPECT_EQ(ini.SaveProject, 0);
  EXPECT_EQ(ini.PrintHaploDataInSamples, 0);
  EXPECT_EQ(ini.PrettyPrintDistMat, 2);
  EXPECT_EQ(ini.GenerateLogFile, 3);
  EXPECT_EQ(log(), "");

  std::filesystem::remove("Zorvan.ini");
  // A directory under the file's name makes opening it for writing fail; the file has to be
  // removed first, or the directory could not be created.
  std::filesystem::create_directory("Zorvan.ini");
  EXPECT_EQ(ini.write_ini(), 0);
  EXPECT_EQ(log(), error_line(1, "ERROR", 1, "IniFile::write_ini()", 99));
}

// Reads the longest plain decimal prefix. Unlike strtod(), it takes inf, nan and hexadecimal for
// no number: "0x10" stops at x and gives 0. An exponent without digits is ignored, so "1e" is 1.
TEST(LexicalNumbers, LeadingDecimalPartOnly) {
  struct NumCase {
    const char* text;
    double value;
  } cases[] = {{"1e-5", 1e-5}, {"0.5x", 0.5},  {"inf", 0.0},  {"nan", 0.0}, {"0x10", 0.0},
               {"-2.5e3", -2500}, {".5", 0.5}, {"1e", 1.0},   {"+3", 3.0},  {"", 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(leading_decimal_value(c.text), c.value) << c.text;
}

}  // namespace
