/*
 * Compares the PostScript of the map drawing with expected text, down to single blanks and page
 * units. The page tests write to a string stream, cut off the fixed header and compare the lines
 * that the drawing calls append. The result map tests write a real file, find its passes by their
 * marker lines, and convert coordinates with a second page that has the same set-up. Calls that
 * report on the console run with the buffer of std::cout swapped for a local one, which has to be
 * put back before that local stream is destroyed.
 */
#include "gui/ps_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Empty lines in the middle are kept, which the line counts below rely on, while a final newline
// adds no extra entry: "a\n\nb\n" gives three lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The header comes to 393 + 2 + 5 = 400 lines. body() cuts at that count, so when the prolog gains
// or loses a line this number has to follow, or the drawing tests compare shifted output.
constexpr int kPrologLines = 393;
constexpr int kHeaderLines = kPrologLines + 2 + 5;  // prolog, two empty lines, page set-up

// A page opened with the map's parameters and a unit window; the lines written after the
// header are what the test looks at.
class PsPage : public ::testing::Test {
protected:
  // The header test finds exactly kHeaderLines lines after this constructor, so the three set-up
  // calls may write nothing beyond the header.
  PsPage() : g(out) {
    g.set_page_parameters(100, 100, 10, 10);
    g.open_page();
    g.set_window(0, 1, 0, 1);
  }
  // Splits the whole stream anew and returns what was drawn since the page was opened, not since
  // the last call. The stream must already hold the full header, or the start iterator would lie
  // past the end.
  std::vector<std::string> body() const {
    std::vector<std::string> lines = split_lines(out.str());
    return std::vector<std::string>(lines.begin() + kHeaderLines, lines.end());
  }
  // Has to stay declared before g: members are built in declaration order, and g is constructed on
  // this stream.
  std::ostringstream out;
  graph g;
};

TEST_F(PsPage, PrologAndPageSetUpAsGiven) {
  // The prolog up to the end of /square, compared word for word. Blanks at line ends count as part
  // of the text.
  const std::vector<std::string> expected_head = {
      "%!PS-Adobe-3.0 EPSF-3.0",
      "%%BoundingBox: (atend)",  // the map puts the box of its drawing here
      "/m{moveto}def",
      "/l{lineto}def",
      "/s{stroke}def ",
      "",
      "/expodict 5 dict def",
      "/exposhow",
      "  {expodict begin",
      "   /exponent exch def",
      "   /regularfont currentfont def",
      "   /expofont currentfont [.7 0 0 .65 0 0]",
      "    makefont def",
      "   gsave",
      "     newpath",
      "     0 0 moveto",
      "     (1) true charpath",
      "     flattenpath pathbbox",
      "     /height exch def pop pop pop",
      "   grestore",
      "   0 .5 height mul rmoveto",
      "   expofont setfont exponent show",
      "   0 .5 height mul neg rmoveto   ",
      "   regularfont setfont  ",
      "   end",
      "  }def",
      "65 40 translate",
      "",
      "/indexdict 5 dict def",
      "/indexshow",
      "  {indexdict begin",
      "   /index exch def",
      "   /regularfont currentfont def",
      "   /indexfont currentfont [.7 0 0 .65 0 0]",
      "    makefont def",
      "   gsave",
      "     newpath",
      "     0 0 moveto",
      "     (1) true charpath",
      "     flattenpath pathbbox",
      "     /height exch def pop pop pop",
      "   grestore",
      "   0 .4 height mul neg rmoveto",
      "   indexfont setfont index show",
      "   0 .4 height mul rmoveto   ",
      "   regularfont setfont  ",
      "   end",
      "  }def  ",
      "",
      "/square",
      "  {/gris exch def",
      "   /length exch def ",
      "   /yy exch def  ",
      "   /xx exch def ",
      "   /ll length 10 mul def ",
      "   /length2 ll 2 mul def ",
      "   xx yy moveto",
      "   ll neg ll neg rmoveto",
      "   length2 0 rlineto",
      "   0 length2 rlineto",
      "   length2 neg 0 rlineto  ",
      "   closepath  ",
      "   gsave",
      "    gris setgray fill ",
      "   grestore   ",
      "   stroke",
      "  }def",
      "",
  };
  const std::vector<std::string> lines = split_lines(out.str());
  // Stops the test on a wrong length, so that the fixed indices used below are in range.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kHeaderLines));
  for (std::size_t i = 0; i < expected_head.size(); ++i) EXPECT_EQ(lines[i], expected_head[i]) << "line " << i + 1;

  // Sixteen symbol procedures, the last one closing the prolog without an empty line.
  const std::vector<std::string> procedures = {"/square", "/losange", "/xstar", "/pstar", "/utri", "/dtri",
                                               "/umtri", "/dmtri", "/varnok", "/dremil", "/mpent", "/mhex",
                                               "/mmhex", "/pent", "/hex", "/circle"};
  std::vector<std::string> found;
  // Index 49 is the /square line, the last entry but 18 of the head above. Starting there keeps
  // /m, /expodict and the like out of the list. Names defined inside a procedure are indented and
  // so fail the test on the first character.
  for (int i = 49; i < kPrologLines; ++i) {
    if (!lines[i].empty() && lines[i][0] == '/') {
      found.push_back(lines[i]);
      EXPECT_TRUE(i == 49 || lines[i - 1].empty()) << "line " << i + 1;
    }
  }
  EXPECT_EQ(found, procedures);
  EXPECT_EQ(lines[kPrologLines - 1], "  }def");

  // These seven lines are the 2 + 5 of kHeaderLines. The scale makes one page unit 0.2 point, the
  // factor that the bounding box figures further down use.
  const std::vector<std::string> set_up = {"", "", "newpath", "0.2 0.2 scale", "1 setlinecap", "1 setlinejoin",
                                           "1 setlinewidth"};
  for (std::size_t i = 0; i < set_up.size(); ++i) EXPECT_EQ(lines[kPrologLines + i], set_up[i]);
}

TEST_F(PsPage, WorldPointsToPageUnits) {
  // Panel 0.5 .. 10.5 across and 10.501 .. 20.501 up, both divided by the page width 16.15.
  struct Case {
    double x, y;
    int px, py;
  };
  // The unit window covers 1177 page units both ways (1235 - 58 and 2388 - 1211). The middle lies
  // 589 above the start on either axis: 58 + 589 = 647 and 1211 + 589 = 1800.
  const Case cases[] = {{0, 0, 58, 1211}, {1, 1, 1235, 2388}, {0.5, 0.5, 647, 1800}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.page_x(c.x), c.px) << c.x;
    EXPECT_EQ(g.page_y(c.y), c.py) << c.y;
  }
  // Far outside the window the page y is clamped.
  EXPECT_EQ(g.page_y(1e9), 30000);
  EXPECT_EQ(g.page_y(-1e9), -30000);
}

TEST_F(PsPage, ClippedSegments) {
  struct Case {
    float x1, y1, x2, y2;
    std::vector<std::string> lines;
  };
  // Segments go in as window coordinates and come out as page units, cut at the window's edge. The
  // second case starts at x = -1 but is drawn from x = 0, page 58. A segment that misses the
  // window leaves no line, not even the stroke.
  const Case cases[] = {
      {0, 0, 0.5f, 0.5f, {"58 1211 m", "647 1800 l", "s"}},      // inside
      {-1, 0.5f, 0.5f, 0.5f, {"58 1800 m", "647 1800 l", "s"}},  // clipped on the left side
      {0.5f, 2, 0.5f, -2, {"647 2388 m", "647 1211 l", "s"}},    // vertical, through both sides
      {2, 0, 3, 1, {}},                                          // wholly outside
      {1.5f, 0.5f, 1.5f, 0.9f, {}},                              // vertical, outside
  };
  // body() grows with each call of line(), so this marks where the output of the current case
  // begins.
  std::size_t from = 0;
  for (const Case& c : cases) {
    g.line(c.x1, c.y1, c.x2, c.y2);
    const std::vector<std::string> lines = body();
    const std::vector<std::string> written(lines.begin() + from, lines.end());
    EXPECT_EQ(written, c.lines) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    from = lines.size();
  }
}

TEST_F(PsPage, LongPathsAreStrokedInPiecesOfAHundred) {
  std::vector<float> xs, ys;
  // The points jump between the left and right edges while y climbs from 0 to 0.996. They stay
  // within the window, so clipping neither adds nor drops a line and the count below depends on
  // the splitting alone.
  for (int i = 0; i < 250; ++i) {
    xs.push_back(static_cast<float>(i % 2));
    ys.push_back(i / 250.0f);
  }
  g.polyline(xs, ys);
  const std::vector<std::string> lines = body();
  // One move, 249 pending points: 100 lines, s, move; 100 lines, s, move; 49 lines, s.
  ASSERT_EQ(lines.size(), 1u + 100 + 2 + 100 + 2 + 49 + 1);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 2), " m");
  EXPECT_EQ(lines[101], "s");
  // The new piece starts with a move to the last point drawn. A stroke clears the current path in
  // PostScript, so without this move the next line would have no starting point. Index 102
  // therefore equals index 100 with m in place of l, and 204 repeats 202 in the same way.
  EXPECT_EQ(lines[102], lines[100].substr(0, lines[100].size() - 1) + "m");
  EXPECT_EQ(lines[203], "s");
  EXPECT_EQ(lines[204], lines[202].substr(0, lines[202].size() - 1) + "m");
  EXPECT_EQ(lines.back(), "s");
  int strokes = 0;
  for (const std::string& l : lines) strokes += l == "s";
  EXPECT_EQ(strokes, 3);
}

// Parentheses delimit a PostScript string and the backslash is its escape sign, so a raw one in a
// population name could end the string early or change its text. The ")(" case shows that a
// parenthesis is escaped whether or not it has a partner.
TEST(PsEscape, ParenthesesAndBackslash) {
  const std::pair<std::string, std::string> cases[] = {
      {"PopA", "PopA"},
      {"Pop(A)", "Pop\\(A\\)"},
      {"a\\b", "a\\\\b"},
      {")(", "\\)\\("},
      {"", ""},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(ps_escape(in), expected) << in;
}

TEST_F(PsPage, LabelTextIsEscapedAndArrowDrawn) {
  // Gives a font of 25 units, half of the 50 that the axis label test gets without this call.
  g.set_char_size(0.5f);
  // The 1 is an angle in degrees and 0.01 a distance in window units, as the expected text
  // position below works out with the shortened pi 3.1415.
  g.label_point(0.5f, 0.5f, 1, 0.01f, "Pop(1) \\ x");
  const std::vector<std::string> lines = body();
  // The arrow comes first, so the checks count back from the end: the text, its font, the move to
  // its place, then the stroke that closes the arrow.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 1], "(Pop\\(1\\) \\\\ x)show");
  EXPECT_EQ(lines[lines.size() - 2], "/Times-Roman findfont 25 scalefont setfont");
  // Text position 0.01 to the right of the point: two blanks before the y.
  EXPECT_EQ(lines[lines.size() - 3], std::to_string(g.page_x(0.5 + 0.01 * std::cos(3.1415 / 180))) + "  " +
                                         std::to_string(g.page_y(0.5 + 0.01 * std::sin(3.1415 / 180))) + " m");
  EXPECT_EQ(lines[lines.size() - 4], "s");
}

TEST_F(PsPage, ColoursDashesAndLineWidth) {
  std::ostringstream console;
  // An unknown colour is reported on std::cout, so its buffer is swapped to catch the message.
  std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
  g.set_color("red");
  g.set_color("GREEN");
  g.set_color("blue");
  g.set_color("black");
  g.set_color("WHITE");
  g.set_color("yellow");
  g.set_color("Red");  // neither all lower nor all upper case
  // Styles 1 to 7 and 10 give the eight patterns below in this order. Style 7 is the solid line,
  // an empty dash array.
  for (int style : {1, 2, 3, 4, 5, 6, 7, 10}) g.set_dash(style);
  g.set_line_width(3);
  std::cout.rdbuf(saved);
  const std::vector<std::string> expected = {
      "1.00 0.00 0.00  setrgbcolor ", "0.00 1.00 0.00  setrgbcolor ", "0.00 0.00 1.00  setrgbcolor ",
      "0.00 0.00 0.00  setrgbcolor ", "1.00 1.00 1.00  setrgbcolor ", "1.00 1.00 0.00  setrgbcolor ",
      "[1 4] 0 setdash",              "[6 4] 0 setdash",              "[1 4 9 4] 0 setdash",
      "[1 3 1 3 9 ] 0 setdash",       "[1 3 1 3 1 3 9 3] 0 setdash",  "[16 6] 0 setdash",
      "[ ] 0 setdash",                "[2 6] 0 setdash",              "3  setlinewidth",
  };
  // Six colours, eight dashes and one width make fifteen lines, so "Red" wrote nothing to the page
  // and shows up only in the console text.
  EXPECT_EQ(body(), expected);
  EXPECT_EQ(console.str(), "Invalid color...!\n");
}

TEST_F(PsPage, SquareSymbolInsideTheWindowOnly) {
  // The centre is at page (647, 1800) and the corners lie 4 units away, 643 to 651 and 1796 to
  // 1804, with the first corner repeated to close the outline. It is the centre that decides: the
  // symbol on the edge at (1235, 2388) is drawn whole, although it reaches 1239 and 2392.
  g.plot_symbol(0.5f, 0.5f, 1, 1);
  g.plot_symbol(1.5f, 0.5f, 1, 1);  // outside: nothing
  g.plot_symbol(1, 1, 1, 1);        // on the edge: drawn
  const std::vector<std::string> expected = {"643 1796 m", "651 1796 l", "651 1804 l", "643 1804 l",
                                             "643 1796 l", "s",          "1231 2384 m", "1239 2384 l",
                                             "1239 2392 l", "1231 2392 l", "1231 2384 l", "s"};
  EXPECT_EQ(body(), expected);
}

TEST_F(PsPage, AxisLabels) {
  std::ostringstream console;
  std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
  g.x_axis_labels(0, 0, 0, 1, 0.5f, 2);
  // The font line is written before the labels are given up, which is why the expected text ends
  // with a second one.
  g.x_axis_labels(0, 0, 0, 1, 0.01f, 2);  // 100 labels: only the console message
  std::cout.rdbuf(saved);
  const std::vector<std::string> expected = {
      "/Symbol findfont 50 scalefont setfont",
      "58  1211 m", "-31.25 -50 rmoveto", "(0)show",
      "647  1211 m", "-31.25 -50 rmoveto", "(0.5)show",
      "1235  1211 m", "-43.75 -50 rmoveto", "(1)show",
      "/Symbol findfont 50 scalefont setfont",
  };
  EXPECT_EQ(body(), expected);
  // Searching backwards from position 0 tests for a prefix, so the numbers that follow it are left
  // open.
  EXPECT_EQ(console.str().rfind(" label_x, too many labels,.. n1,n2=", 0), 0u) << console.str();
}

TEST_F(PsPage, AxisTicksMinorAndMajor) {
  // The step 0.5 divided by 2 puts a tick position at every 0.25. The axis is one path with a
  // single stroke at its end: along the base line, up the tick, back down and on to the next. At
  // 0.25 that is 352 1211, 352 1219, 352 1211.
  g.x_axis_ticks(0, 0, 0, 1, 0.5f, 2);  // positions 0, 0.25 (minor), 0.5 (major), 0.75 (minor), 1 (major)
  const std::vector<std::string> expected = {
      "58 1211 m",                                                  // k1: no tick
      "58 1211 l",   "58 1211 l",   "352 1211 l",                  //
      "352 1219 l",  "352 1211 l",  "647 1211 l",                  // minor, 8 units
      "647 1231 l",  "647 1211 l",  "941 1211 l",                  // major, 20 units
      "941 1219 l",  "941 1211 l",  "1235 1211 l",                 //
      "1235 1231 l", "1235 1211 l", "1235 1211 l",                 // the last position is hi
      "s",
  };
  EXPECT_EQ(body(), expected);
}

// The map of three populations: A alone in one group, B and C in the other.
MapInput three_population_map() {
  MapInput map;
  // The name with parentheses takes the escaping through a whole map. The two numbers are
  // coordinates 1 and 2, and the vertex used below is 0.625 from all three sites; for C that is 1
  // - 0.375 along coordinate 2.
  map.sites = {{"A(1)", 0, 0.0, 0.0}, {"B", 1, 1.0, 0.0}, {"C", 2, 0.5, 1.0}};
  // Segments in site coordinates: x = coordinate 2, y = coordinate 1; the vertex at (0.375, 0.5).
  map.segments = {{0.375f, 0.5f, -1.0f, 0.5f, true},
                  {0.375f, 0.5f, 1.125f, -1.0f, true},
                  {0.375f, 0.5f, 1.125f, 2.0f, false}};
  // The sites span 0 to 1 on both axes, and the box adds that width on every side. The outer ends
  // of the segments lie on it: x = -1, y = -1 and y = 2.
  map.box_x_min = -1;
  map.box_x_max = 2;
  map.box_y_min = -1;
  map.box_y_max = 2;
  return map;
}

TEST(ResultMap, DrawsSegmentsSitesAndFrontiers) {
  testsupport::TempDir dir;
  std::ostringstream console;
  std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
  ASSERT_EQ(draw_result_map(three_population_map()), 1);
  std::cout.rdbuf(saved);
  const std::vector<std::string> lines = split_lines(testsupport::read_file("VELDOR_results.ps"));
  ASSERT_GT(lines.size(), static_cast<std::size_t>(kHeaderLines));
  EXPECT_EQ(lines[0], "%!PS-Adobe-3.0 EPSF-3.0");
  EXPECT_EQ(lines[1].rfind("%%BoundingBox: ", 0), 0u);
  EXPECT_EQ(lines.back(), "showpage");
  // The frame starts at the panel's lower left corner.
  EXPECT_EQ(lines[kHeaderLines], "58 1211 m");

  // Returns the number of lines when the text is not found. A later search starting from there
  // fails too, so the one check that red is in range covers all three markers.
  auto index_of = [&](const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i] == text) return i;
    return lines.size();
  };
  const std::size_t dashed = index_of("[6 4] 0 setdash", 0);
  // Each search begins at the previous hit, which also fixes the order of the passes: dashed
  // segments, blue, then red.
  const std::size_t blue = index_of("0.00 0.00 1.00  setrgbcolor ", dashed);
  const std::size_t red = index_of("1.00 0.00 0.00  setrgbcolor ", blue);
  ASSERT_LT(red, lines.size());
  EXPECT_EQ(lines[red + 1], "1  setlinewidth");
  EXPECT_EQ(lines[red + 2], "[ ] 0 setdash");

  // Every segment in the dashed pass (three lines each), the two frontier segments again in red.
  graph probe(console);
  // The probe only converts coordinates. Its page set-up and window have to equal those of the
  // map, or the expected numbers would differ from the file; its own output goes to the console
  // stream and is not looked at.
  probe.set_page_parameters(100, 100, 10, 10);
  probe.open_page();
  probe.set_window(-1, 2, -1, 2);
  std::vector<std::string> segment_lines;
  for (const MapSegment& s : three_population_map().segments) {
    // The axes change places here: a segment's y is coordinate 1 and runs across the page, its x
    // is coordinate 2 and runs up. The vertex (0.375, 0.5) thus becomes page_x(0.5),
    // page_y(0.375).
    segment_lines.push_back(std::to_string(probe.page_x(s.y1)) + " " + std::to_string(probe.page_y(s.x1)) + " m");
    segment_lines.push_back(std::to_string(probe.page_x(s.y2)) + " " + std::to_string(probe.page_y(s.x2)) + " l");
    segment_lines.push_back("s");
  }
  ASSERT_LT(dashed + 10, lines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + dashed + 1, lines.begin() + dashed + 10),
            segment_lines);
  // Leaves out the colour, width and dash lines in front and the final showpage. What remains must
  // be six lines, the two segments flagged as frontiers; the one between B and C, which share a
  // group, is not repeated.
  const std::vector<std::string> red_pass(lines.begin() + red + 3, lines.end() - 1);
  EXPECT_EQ(red_pass, std::vector<std::string>(segment_lines.begin(), segment_lines.begin() + 6));

  // Each population: its label, escaped, and its square.
  int labels = 0;
  // Counting between the two colour lines means that a label written before the blue or after the
  // red does not count.
  for (std::size_t i = blue; i < red; ++i) labels += lines[i] == "(A\\(1\\))show" || lines[i] == "(B)show" ||
                                                    lines[i] == "(C)show";
  EXPECT_EQ(labels, 3);
}

TEST(ResultMap, UnwritableFileOrEmptyBox) {
  testsupport::TempDir dir;
  EXPECT_EQ(draw_result_map(three_population_map(), "no_such_dir/VELDOR_results.ps"), 0);
  MapInput flat = three_population_map();
  // A box without height gives no scale from site to page coordinates, so the map is refused.
  flat.box_y_max = flat.box_y_min;
  EXPECT_EQ(draw_result_map(flat), 0);
  // This call used the default file name, so the refusal must leave no file behind, not even an
  // empty one.
  EXPECT_FALSE(std::filesystem::exists("VELDOR_results.ps"));
}

// Viewers show the map: its page ends, its box encloses the drawing and the frame holds it.
TEST(ResultMap, RendersWithGhostscript) {
  // Asks the shell whether gs can be found. Without it the test is skipped, not failed.
  if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "gs not installed";
  testsupport::TempDir dir;
  std::ostringstream console;
  std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
  ASSERT_EQ(draw_result_map(three_population_map()), 1);
  std::cout.rdbuf(saved);
  testsupport::expect_map_renders("VELDOR_results.ps");
}

// An axis whose height (or place) lies outside the window draws nothing; its labels leave only
// the font line.
TEST_F(PsPage, AxesOutsideTheWindowDrawNothing) {
  // The window is 0 to 1 both ways. The x axes sit at heights -0.5 and 1.5, just as the y axes sit
  // at places -0.1 and 1.1, where the first argument decides.
  g.x_axis_ticks(0, -0.5f, 0, 1, 0.5f, 2);
  g.x_axis_labels(0, 1.5f, 0, 1, 0.5f, 2);
  g.y_axis_ticks(-0.1f, 0, 0, 1, 0.5f, 2);
  g.y_axis_labels(1.1f, 0, 0, 1, 0.5f, 2);
  const std::vector<std::string> expected = {"/Symbol findfont 50 scalefont setfont",
                                             "/Symbol findfont 50 scalefont setfont"};
  EXPECT_EQ(body(), expected);
}

// The box encloses every point and text drawn, in points from the prolog's origin (65, 40) at
// 0.2 point a page unit.
TEST_F(PsPage, BoundingBoxEnclosesPointsAndTexts) {
  g.line(0, 0, 1, 1);  // page 58 1211 .. 1235 2388
  graph::PageBox box = g.bounding_box();
  EXPECT_EQ(box.llx, 76);   // 65 + 0.2 (58 - 1.5)
  EXPECT_EQ(box.lly, 281);  // 40 + 0.2 (1211 - 1.5)
  // The upper limits are rounded up as the lower ones are rounded down: 65 + 0.2 (1235 + 1.5) =
  // 312.3 gives 313, while 76.3 gives 76.
  EXPECT_EQ(box.urx, 313);
  EXPECT_EQ(box.ury, 518);
  g.set_char_size(0.5f);
  g.label_point(1, 1, 1, 0.01f, "abcdefghij");  // 10 characters of 25 units right of the point
  box = g.bounding_box();
  // Lower bounds for the text: at least 65 + 0.2 · 1485 = 362 across and 40 + 0.2 · 2413 = 522.6
  // up.
  EXPECT_GE(box.urx, 65 + 0.2 * (1235 + 250));
  EXPECT_GE(box.ury, 40 + 0.2 * (2388 + 25));
  // The label lies above and to the right of the line's start, so the lower left corner stays at
  // 76 281.
  EXPECT_EQ(g.bounding_box_comment(), "%%BoundingBox: 76 281 " + std::to_string(box.urx) + " " +
                                          std::to_string(box.ury));
}

}  // namespace
