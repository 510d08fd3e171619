/*
 * Tests an input stream that turns CR LF into LF and lets characters be given back freely. The
 * text comes either from memory or from a file, and the same reading, seeking and put-back
 * behaviour is expected of both. Positions count converted characters, not bytes of the file. The
 * file cases place line ends and put-backs around block limits and take the in-memory conversion
 * of the same text as the reference.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/input_text.h"
#include "tests/support/test_support.h"

namespace {

using platform::InputText;

// Reads from the current position to the end. The state is cleared first so that it also works
// after a read that hit the end, and it leaves the stream at end of file.
std::string rest_of(std::istream& in) {
  in.clear();
  std::string out;
  for (int c = in.get(); c != EOF; c = in.get()) out += static_cast<char>(c);
  return out;
}

TEST(InputText, CrLfReadsAsLfAndLoneCrStays) {
  struct Case {
    const char* raw;
    const char* seen;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\n", "a\rb\n"},
      {"\r\n\r\n", "\n\n"},
      {"x\r", "x\r"},
      {"\r\r\n", "\r\n"},
  };
  // Only a CR directly before an LF is dropped, so of CR CR LF the first CR stays.
  for (const auto& c : cases) {
    InputText in(InputText::FromText{}, c.raw);
    EXPECT_EQ(rest_of(in), c.seen) << c.raw;
  }
}

TEST(InputText, EndOfTextIsEndOfFileNotCode255) {
  InputText in(InputText::FromText{}, std::string("a\xff", 2));
  EXPECT_EQ(in.get(), 'a');
  // As a signed char this byte is -1, the usual value of EOF, so it must be widened as unsigned.
  EXPECT_EQ(in.get(), 255);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), EOF);
  EXPECT_TRUE(in.eof());
  EXPECT_TRUE(in.fail());
}

TEST(InputText, GivesBackAnyNumberOfCharactersEvenOtherOnes) {
  InputText in(InputText::FromText{}, "abcdef");
  std::string word;
  in >> word;
  // The word ran up to the end of the text, which sets eof but not fail. The standard putback
  // clears eof itself, so no clear() is needed before it.
  EXPECT_TRUE(in.eof());
  // Put back six characters after end of file, the last two not those that were read.
  for (char c : std::string("fedcYX")) ASSERT_TRUE(in.putback(c)) << c;
  // The letters f, e, d and c go back as they were, then Y takes the place of b and X that of a.
  EXPECT_EQ(rest_of(in), "XYcdef");

  InputText start(InputText::FromText{}, "q");
  // Nothing has been read yet, so these characters need room in front of the text.
  ASSERT_TRUE(start.putback('}'));
  ASSERT_TRUE(start.putback('{'));
  EXPECT_EQ(rest_of(start), "{}q");
}

TEST(InputText, UngetAtTheStartFails) {
  InputText in(InputText::FromText{}, "ab");
  // Unlike putback, unget brings no character of its own, so at the start there is nothing to
  // return to.
  EXPECT_FALSE(in.unget());
  in.clear();
  EXPECT_EQ(in.get(), 'a');
  EXPECT_TRUE(in.unget());
  EXPECT_EQ(in.get(), 'a');
}

TEST(InputText, SeeksAndTellsOverTheConvertedText) {
  InputText in(InputText::FromText{}, "ab\r\ncd");
  in.seekg(0, std::ios::end);
  // Six raw characters become five once the CR is gone.
  EXPECT_EQ(static_cast<long>(in.tellg()), 5);
  in.seekg(3);
  EXPECT_EQ(in.get(), 'c');
  // Reading c moved the position from 3 to 4, so two back is the LF at 2.
  in.seekg(-2, std::ios::cur);
  EXPECT_EQ(in.get(), '\n');
  in.seekg(99);
  EXPECT_TRUE(in.fail());
}

TEST(InputText, NumbersUseTheCLocale) {
  // Under a locale with a decimal or grouping comma, 1,5 could be taken as a single number and the
  // comma would not be left for the char.
  InputText in(InputText::FromText{}, "1,5 2.25 1e3");
  int i = 0;
  char comma = 0;
  double d = 0, e = 0;
  in >> i >> comma >> i;
  EXPECT_EQ(i, 5);
  in >> d >> e;
  EXPECT_DOUBLE_EQ(d, 2.25);
  EXPECT_DOUBLE_EQ(e, 1000.0);
}

TEST(InputText, OpensFilesWithACaseInsensitiveFallback) {
  testsupport::TempDir dir;
  testsupport::write_file("DM_Out.mat", "x\r\ny");
  InputText exact("DM_Out.mat");
  ASSERT_TRUE(exact.is_open());
  EXPECT_EQ(rest_of(exact), "x\ny");

  InputText other_case("dm_out.MAT");
  ASSERT_TRUE(other_case.is_open());
  // The name reported is the one found on disk, not the one asked for.
  EXPECT_EQ(other_case.file_name(), "DM_Out.mat");
  EXPECT_EQ(rest_of(other_case), "x\ny");

  InputText missing("nothing.txt");
  EXPECT_FALSE(missing.is_open());
  EXPECT_TRUE(missing.fail());
  EXPECT_EQ(missing.get(), EOF);

  // Linux lets a directory be opened for reading, so success of the open call alone does not prove
  // that there is a file.
  std::filesystem::create_directory("folder");
  InputText folder("folder");
  EXPECT_FALSE(folder.is_open());
}

TEST(InputText, ExactNameWinsOverAnotherCase) {
  testsupport::TempDir dir;
  testsupport::write_file("a.txt", "lower");
  testsupport::write_file("A.txt", "upper");
  InputText in("A.txt");
  EXPECT_EQ(rest_of(in), "upper");
}

TEST(InputText, EmptyFileIsAtEndAtOnce) {
  testsupport::TempDir dir;
  testsupport::write_file("empty.zrp", "");
  InputText in("empty.zrp");
  ASSERT_TRUE(in.is_open());
  // End of file shows only once a read is tried, not on opening.
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), EOF);
}

TEST(InputText, ReopenAndCloseResetTheState) {
  InputText in(InputText::FromText{}, "a");
  in.get();
  // The second read passes the end and sets fail, which open_text must clear.
  in.get();
  EXPECT_TRUE(in.fail());
  in.open_text("b");
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), 'b');
  in.close();
  EXPECT_FALSE(in.is_open());
  EXPECT_TRUE(in.fail());
}

// A file is read a block (1 MiB) at a time: whatever falls on a block's end, the characters are
// those of the whole text converted at once.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// The lead decides where the tail falls: with kBlock - 1 characters before it, the tail's first
// character is the last of a block.
struct FileCase {
  const char* label;
  std::size_t lead;  // characters before the tail
  const char* tail;
};

class InputTextFile : public ::testing::TestWithParam<FileCase> {};

// The letters repeat every 23 characters, which does not divide the block size, so a block that is
// lost, doubled or shifted shows up in the comparison.
std::string file_text(const FileCase& c) {
  std::string text;
  text.reserve(c.lead + 16);
  for (std::size_t i = 0; i < c.lead; ++i) text += static_cast<char>('a' + i % 23);
  return text + c.tail;
}

TEST_P(InputTextFile, ReadsAsTheWholeTextConvertedAtOnce) {
  testsupport::TempDir dir;
  const std::string raw = file_text(GetParam());
  testsupport::write_file("data.txt", raw);
  InputText whole(InputText::FromText{}, raw);
  const std::string expected = rest_of(whole);
  InputText file("data.txt");
  ASSERT_TRUE(file.is_open());
  const std::string seen = rest_of(file);
  EXPECT_EQ(seen.size(), expected.size());
  // Compared as a bool so that a failure does not print megabytes of text.
  EXPECT_TRUE(seen == expected);
}

INSTANTIATE_TEST_SUITE_P(
    BlockEnds, InputTextFile,
    ::testing::Values(FileCase{"CrLfAcrossTheEnd", kBlock - 1, "\r\nb"}, FileCase{"CrLfJustAfter", kBlock, "\r\nb"},
                      FileCase{"LoneCrAtTheEnd", kBlock - 1, "\rx\r\n"},
                      FileCase{"CrCrLfAcrossTheEnd", kBlock - 1, "\r\r\nz"},
                      FileCase{"FileEndsInCrOnTheEnd", kBlock - 1, "\r"},
                      FileCase{"FileEndsInCrLfOnTheEnd", kBlock - 2, "\r\n"},
                      FileCase{"ThreeBlocks", 3 * kBlock - 1, "\r\nend\r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(InputText, FileGivesBackCharactersAcrossABlockEnd) {
  testsupport::TempDir dir;
  const std::string raw = file_text(FileCase{"", kBlock + 50, ""});
  testsupport::write_file("data.txt", raw);
  InputText in("data.txt");
  in.ignore(static_cast<std::streamsize>(kBlock + 10));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(in.unget()) << i;
  // From kBlock + 10, a hundred steps back lead to kBlock - 90, in the block before.
  EXPECT_EQ(in.get(), raw[kBlock - 90]);
  ASSERT_TRUE(in.putback('#'));
  EXPECT_EQ(rest_of(in), "#" + raw.substr(kBlock - 89));
}

TEST(InputText, FileSeeksBackwardsAndForwards) {
  testsupport::TempDir dir;
  const std::string raw = file_text(FileCase{"", 2 * kBlock + 7, "\r\n!"});
  testsupport::write_file("data.txt", raw);
  InputText in("data.txt");
  in.seekg(0, std::ios::end);
  // The text has one CR LF pair, so its converted length is one less than the raw size.
  EXPECT_EQ(static_cast<std::size_t>(in.tellg()), raw.size() - 1);
  in.seekg(5);
  EXPECT_EQ(in.get(), raw[5]);
  // Reading index 5 left the position at 6, so this lands on 2 * kBlock + 6, the last letter of
  // the lead.
  in.seekg(static_cast<std::streamoff>(2 * kBlock), std::ios::cur);
  EXPECT_EQ(in.get(), raw[2 * kBlock + 6]);
  in.seekg(-3, std::ios::end);
  // The last three converted characters are a letter, LF and the exclamation mark. That letter is
  // fourth from the end in the raw text because of the CR.
  EXPECT_EQ(rest_of(in), raw.substr(raw.size() - 4, 1) + "\n!");
  in.seekg(static_cast<std::streamoff>(raw.size()));
  EXPECT_TRUE(in.fail());
}

TEST(InputText, RemainingCountsWhatIsLeftOfTheFile) {
  testsupport::TempDir dir;
  const std::string raw = file_text(FileCase{"", 3 * kBlock, "\r\n"});
  testsupport::write_file("data.txt", raw);
  InputText in("data.txt");
  in.ignore(10);
  // An upper bound: the CR of a pair not yet read counts.
  EXPECT_EQ(in.remaining(), raw.size() - 10);
  // The lead holds no CR, so characters skipped here equal bytes of the file used up.
  in.ignore(static_cast<std::streamsize>(2 * kBlock));
  EXPECT_EQ(in.remaining(), raw.size() - 10 - 2 * kBlock);
  rest_of(in);
  EXPECT_EQ(in.remaining(), 0u);
}

}  // namespace
