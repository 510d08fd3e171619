/*
 * Pins down the edge behaviour of the length-limited string and of the two growing arrays that the
 * search program uses. The string tests go from its length limits through erasing, searching and
 * splitting to reading from a stream, where each call continues at the place the one before it
 * left. The array tests follow count and capacity as elements are added, indexed and flushed, and
 * use a counter of live objects to see who deletes them.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gui/arrays.h"
#include "gui/my_string.h"

namespace {

TEST(MyString, BoundsOfConstructionAssignmentAndAppend) {
  // The limits differ by one: construction takes at most 9999 characters and gives an empty string
  // beyond that, while assignment takes 10000 and keeps the old value beyond that. Appending a
  // character to a full string drops it, and a sum of 10001 characters comes out empty.
  const std::string t9999(9999, 'a'), t10000(10000, 'b'), t10001(10001, 'c');
  EXPECT_EQ(my_string(t9999.c_str()).length(), 9999);
  EXPECT_EQ(my_string(t10000.c_str()).length(), 0);

  my_string s("old");
  s = t10001.c_str();
  EXPECT_EQ(s, "old");
  s = t10000.c_str();
  EXPECT_EQ(s.length(), 10000);
  s += 'x';
  EXPECT_EQ(s.length(), 10000);
  EXPECT_EQ(s.str(), t10000);

  my_string small("abc");
  small += 'd';
  EXPECT_EQ(small, "abcd");
  EXPECT_EQ((small + "ef"), "abcdef");
  my_string big(t9999.c_str());
  EXPECT_EQ((big + "z").length(), 10000);
  EXPECT_EQ((big + "zz").length(), 0);
}

TEST(MyString, EraseAndFind) {
  struct Case {
    int pos, count;
    // Position 0, a negative position, a zero count and a position at the end erase nothing. A
    // count that runs past the end is cut: {4, 10} removes just "ef".
    const char* expected;
  } cases[] = {{0, 2, "abcdef"}, {2, 0, "abcdef"}, {-1, 2, "abcdef"}, {1, 2, "adef"},
               {3, 3, "abc"},    {4, 10, "abcd"},  {6, 1, "abcdef"}};
  for (const Case& c : cases) {
    my_string s("abcdef");
    s.erase(c.pos, c.count);
    EXPECT_EQ(s, c.expected) << c.pos << "," << c.count;
  }
  my_string s("a=b=c");
  EXPECT_EQ(s.find('='), 1);
  EXPECT_EQ(s.find('x'), -1);
}

TEST(MyString, NextTokenMergesRunsOfSeparators) {
  my_string s("1\t\tabc\t2");
  const char* expected[] = {"1", "abc", "2", ""};
  // The separator that ends a token stays at the front of the rest, and the next call skips the
  // whole run of them. That is why "\t\tabc" gives "abc" without an empty token before it.
  const char* rest[] = {"\t\tabc\t2", "\t2", "", ""};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.next_token('\t'), expected[i]) << i;
    EXPECT_EQ(s, rest[i]) << i;
  }
}

TEST(MyString, ReadLineSkipsLeadingBlanksAndKeepsCarriageReturn) {
  // The second line starts with a carriage return, a tab and blanks, which are skipped like other
  // leading blanks; the carriage return at the end of the first line is kept.
  std::istringstream in(" \tx y\r\n\r\t  second\nlast");
  my_string s;
  EXPECT_EQ(s.read_line(in), 1);
  EXPECT_EQ(s, "x y\r");
  EXPECT_EQ(s.read_line(in), 1);
  EXPECT_EQ(s, "second");
  // The last line without a line end is read; the stream then has failed.
  EXPECT_EQ(s.read_line(in), 0);
  EXPECT_EQ(s, "last");
  EXPECT_TRUE(in.fail());
}

TEST(MyString, ReadWordAndReadToDelimiter) {
  std::istringstream in("  \tword next\nrest");
  my_string w;
  w.read_word(in);
  EXPECT_EQ(w, "word");
  w.read_word(in);
  EXPECT_EQ(w, "next");
  EXPECT_EQ(in.peek(), '\n');  // put back

  std::istringstream in2("key=value;more\nline");
  my_string d;
  d.read_to_delimiter(in2, '=');
  EXPECT_EQ(d, "key");
  d.read_to_delimiter(in2, ';');
  EXPECT_EQ(d, "value");
  d.read_to_delimiter(in2, ';');
  EXPECT_EQ(d, "more");  // ended by the line feed
  d.read_to_delimiter(in2, ';');
  EXPECT_EQ(d, "line");
  // On a stream that has already failed the old text is cleared, so "line" does not pass for a new
  // field.
  in2.setstate(std::ios::failbit);
  d.read_to_delimiter(in2, ';');
  EXPECT_EQ(d, "");
}

// Counts the objects now alive, so a test can tell whether an array deleted its elements.
struct Counted {
  static int alive;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(PointerArray, IndexRaisesCountInsideCapacityOnly) {
  MY_TIArrayAsVector<Counted> a(3, 10);  // capacity 4
  // x and y live on the stack, so the array must not delete them.
  a.OwnsElements(0);
  Counted x, y;
  EXPECT_EQ(a.Add(&x), 1);
  EXPECT_EQ(a.Add(&y), 2);
  EXPECT_EQ(a[1], &y);
  EXPECT_EQ(a[4], nullptr);  // spare slot
  EXPECT_EQ(a.GetItemsInContainer(), 2);
  EXPECT_EQ(a[3], nullptr);  // never filled
  EXPECT_EQ(a.GetItemsInContainer(), 4);
}

TEST(PointerArray, GrowsByDeltaAndOwnershipDecidesDeletion) {
  {
    MY_TIArrayAsVector<Counted> owning(1, 2);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(owning.Add(new Counted), i + 1);
    EXPECT_EQ(Counted::alive, 7);
    owning[9];  // raises the count past filled slots: they hold nothing to delete
    owning.Flush();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(owning.GetItemsInContainer(), 0);
    EXPECT_EQ(owning.capacity(), 2);
    // Left in the array on purpose: the destructor has to delete it, as the count after the block
    // shows.
    owning.Add(new Counted);
  }
  EXPECT_EQ(Counted::alive, 0);

  Counted kept;
  {
    MY_TIArrayAsVector<Counted> viewing(10, 10);
    viewing.OwnsElements(0);
    viewing.Add(&kept);
    // Without ownership neither Flush nor the destructor deletes kept, which therefore stays the
    // one object alive.
    viewing.Flush();
    viewing.Add(&kept);
  }
  EXPECT_EQ(Counted::alive, 1);
}

TEST(ValueArray, AddResizeAndAccess) {
  MY_TArrayAsVector<my_string> a(1, 2);  // capacity 2
  EXPECT_EQ(a.Add("one"), 1);
  EXPECT_EQ(a.Add("two"), 2);
  EXPECT_EQ(a.Add("three"), 3);
  EXPECT_EQ(a.capacity(), 4);
  EXPECT_EQ(a[2], "three");
  EXPECT_EQ(a.Resize(10), 1);
  EXPECT_EQ(a[0], "one");
  // Slots added by Resize hold empty strings. A size of 0 is refused with 0 and leaves the
  // capacity as it was.
  EXPECT_EQ(a[9], "");
  EXPECT_EQ(a.Resize(0), 0);
  EXPECT_EQ(a.capacity(), 10);
}

}  // namespace
