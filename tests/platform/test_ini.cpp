/*
 * Pins down how INI files are read and written, using small files whose exact bytes matter. Single
 * values are looked up by section and key, whole sections come back as null-terminated entries in
 * one string, and the writer's result is compared as complete file text. Both readers are also
 * held to a size limit, which they must respect by cutting the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ini.h"
#include "tests/support/test_support.h"

namespace {

using platform::ini_read_section;
using platform::ini_read_value;
using testsupport::read_file;
using testsupport::write_file;

class IniFile : public ::testing::Test {
protected:
  testsupport::TempDir dir;
};

TEST_F(IniFile, LookupRules) {
  // The text starts with a UTF-8 byte order mark, which must be skipped or the first header would
  // not be recognised.
  write_file("a.ini",
             "\xEF\xBB\xBF[First]\r\n"
             "Key=one\r\n"
             "[ second ]\r\n"
             "; Alpha=commented\r\n"
             "  Alpha  =   spaced value  \r\n"
             "alpha=later\r\n"
             "Quoted=\"  in quotes  \"\r\n"
             "Half=\"open\r\n"
             "Empty=\r\n"
             "NoEquals\r\n"
             "Eq=a=b\r\n"
             "[SECOND]\n"
             "Beta=from the second copy\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // The first match wins: alpha=later is ignored, and so is the second copy of the section, which
  // is why Beta gives the default. Quotes come off only as a pair, and a value runs from the first
  // equals sign, so Eq gives a=b.
  const Case cases[] = {
      {"first", "KEY", "one"},         {"Second", "ALPHA", "spaced value"}, {"second", "quoted", "  in quotes  "},
      {"second", "Half", "\"open"},    {"second", "Empty", ""},             {"second", "Eq", "a=b"},
      {"second", "Beta", "<none>"},    {"second", "NoEquals", "<none>"},    {"third", "Key", "<none>"},
      {"first", "Alpha", "<none>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini_read_value("a.ini", c.section, c.key, "<none>"), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(ini_read_value("missing.ini", "First", "Key"), "");
  EXPECT_EQ(ini_read_value("A.INI", "First", "Key"), "one");  // file name without regard to case
}

TEST_F(IniFile, ValuesAreCutAtTheBudget) {
  const std::string long_value(150, 'x');
  write_file("b.ini", "[S]\nK=" + long_value + "\n");
  // One place of the size is kept back: the default gives 99 characters, and a size of 10 gives 9.
  EXPECT_EQ(ini_read_value("b.ini", "S", "K"), std::string(99, 'x'));
  EXPECT_EQ(ini_read_value("b.ini", "S", "K", "", 10), std::string(9, 'x'));
}

TEST_F(IniFile, SectionYieldsItsKeyLinesOrNothing) {
  write_file("c.ini", "[Keys]\nA = 1\n;c=2\nB=\"2\"\n\n[NoKeys]\n; only a comment\nplain line\n[Empty]\n");
  std::string out;
  EXPECT_EQ(ini_read_section("c.ini", "keys", out), 8u);
  // The length is explicit because the text holds nulls. Each entry takes 4 bytes, such as A=1 and
  // its null, after blanks and quotes are dropped.
  EXPECT_EQ(out, std::string("A=1\0B=2\0", 8));
  for (const char* section : {"NoKeys", "Empty", "Absent"}) {
    EXPECT_EQ(ini_read_section("c.ini", section, out), 0u) << section;
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(ini_read_section("none.ini", "Keys", out), 0u);
  std::string many = "[Big]\n";
  for (int i = 0; i < 30; ++i) many += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  write_file("d.ini", many);
  // Key0 to Key9 take 7 bytes each with their nulls and Key10 to Key12 take 9, which makes 97. A
  // result of 98 therefore shows a cut at the size less two, in the middle of an entry.
  EXPECT_EQ(ini_read_section("d.ini", "Big", out, 100), 98u);
}

TEST_F(IniFile, WriterReplacesAddsAndCreates) {
  ASSERT_TRUE(platform::ini_write_value("new.ini", "Sec", "A", "1"));
  EXPECT_EQ(read_file("new.ini"), "[Sec]\nA=1\n");
  write_file("e.ini", "; head\r\n[Sec]\r\na = old\r\nB=2\r\n\r\n[Other]\r\nA=keep\r\n");
  ASSERT_TRUE(platform::ini_write_value("e.ini", "sec", "A", "new"));
  ASSERT_TRUE(platform::ini_write_value("e.ini", "Sec", "C", "3"));
  ASSERT_TRUE(platform::ini_write_value("e.ini", "Third", "D", "4"));
  // Line ends become LF, the replaced key takes the caller's spelling, C goes in before the blank
  // line that closes its section, and a new section is set off by a blank line.
  EXPECT_EQ(read_file("e.ini"), "; head\n[Sec]\nA=new\nB=2\nC=3\n\n[Other]\nA=keep\n\n[Third]\nD=4\n");
  EXPECT_EQ(ini_read_value("e.ini", "Other", "A"), "keep");
}

}  // namespace
