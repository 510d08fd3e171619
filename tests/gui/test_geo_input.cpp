/*
 * Checks how a geographic file becomes a list of populations with rescaled coordinates, and how
 * unusable input is reported. The parameterised cases write a small file, read it into a Sample
 * and compare names and scaled values. Later tests skip the file and add populations directly, to
 * reach normalise_coordinates and check_sites with chosen numbers. Problems come back in two ways,
 * a return value of 0 or a message string, and the tests fix which one applies to which fault.
 */
#include "gui/geo_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

struct GeoCase {
  // Also becomes the suffix of the generated test name, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  const char* text;
  // expected rows: name, coordinate 1, coordinate 2 after rescaling
  std::vector<std::tuple<std::string, double, double>> rows;
};

class GeoReader : public ::testing::TestWithParam<GeoCase> {};

TEST_P(GeoReader, ReadsFieldsAndRescales) {
  testsupport::TempDir dir;
  testsupport::write_file("g.geo", GetParam().text);
  Sample s;
  std::ostringstream log;
  // The reader is given the name without its extension and finds g.geo.
  EXPECT_EQ(s.read_geographic_file("g", &log), 1);
  const auto& rows = GetParam().rows;
  // A fatal check, because the loop below indexes rows by population and would run past its end if
  // too many were read.
  ASSERT_EQ(s.size(), static_cast<int>(rows.size()));
  for (int i = 0; i < s.size(); ++i) {
    const TPopulation* p = s.population(i);
    EXPECT_EQ(p->name().str(), std::get<0>(rows[i])) << i;
    EXPECT_DOUBLE_EQ(p->coordinate1(), std::get<1>(rows[i])) << i;
    EXPECT_DOUBLE_EQ(p->coordinate2(), std::get<2>(rows[i])) << i;
    // The number is the position in the list from 0, not the index field of the file: the line
    // starting with 1 gives number 0.
    EXPECT_EQ(p->number(), i);
    EXPECT_EQ(p->group_index(), -1);
    EXPECT_EQ(p->group(), nullptr);
  }
}

// Each coordinate is scaled by its own range. In "signed", coordinate 1 runs from -2 to 2, so the
// low bound is -2, the range 4, and the value 0 becomes (0 + 2) / 4 = 0.5. In "positive" the low
// bound 0 and the maximum 8 turn 2 into 0.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeoReader,
    ::testing::Values(
        // all positive: the low bound stays 0
        GeoCase{"positive", "1\tA\t2\t10\t7\n2\tB\t4\t5\t7\n3\tC\t8\t2.5\t7\n",
                {{"A", 0.25, 1.0}, {"B", 0.5, 0.5}, {"C", 1.0, 0.25}}},
        GeoCase{"signed", "1\tA\t-2\t1\t0\n2\tB\t0\t3\t0\n3\tC\t2\t4\t0\n",
                {{"A", 0.0, 0.25}, {"B", 0.5, 0.75}, {"C", 1.0, 1.0}}},
        // runs of TABs count as one separator, the name keeps its blanks, CR LF line ends,
        // short lines skipped, last line without a line end, extra fields ignored
        GeoCase{"layout", "1\tPop A\t\t10\t20\t1\textra\r\nxyz\n\n  2\tB\t5\t\t40\t2\r\n3\tC\t0\t10\t3",
                {{"Pop A", 1.0, 0.5}, {"B", 0.5, 1.0}, {"C", 0.0, 0.25}}},
        // a four-character line without a TAB: empty name, coordinates 0
        GeoCase{"notab", "abcd\n1\tB\t5\t5\t1\n", {{"", 0.0, 0.0}, {"B", 1.0, 1.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeoReaderLine, SingleLineBeforeRescaling) {
  std::istringstream in("1\tPopA\t10.5\t46.2\t7\n");
  my_string line;
  line.read_line(in);
  // Each call takes the next field off the line, so the calls must follow the order of the fields.
  EXPECT_EQ(line.next_token('\t'), "1");
  EXPECT_EQ(line.next_token('\t'), "PopA");
  EXPECT_EQ(line.next_token('\t'), "10.5");
  EXPECT_EQ(line.next_token('\t'), "46.2");
  EXPECT_EQ(line.next_token('\t'), "7");
}

TEST(GeoReaderLog, HeadingAndOneLinePerPopulation) {
  testsupport::TempDir dir;
  testsupport::write_file("g.geo", "1\tA\t1\t3\t0\n2\tB\t3\t1\t0\n3\tC\t2\t2\t0\n");
  Sample s;
  std::ostringstream log;
  s.read_geographic_file("g", &log);
  // The log shows the values after rescaling, in the stream's default six digits: coordinate 1 of
  // A is 1 / 3, written 0.333333.
  EXPECT_EQ(log.str(),
            "\n\n---------------------------------\nReading the geographic input file !\n"
            "A\t0.333333\t1\nB\t1\t0.333333\nC\t0.666667\t0.666667\n");
}

TEST(GeoReaderErrors, MissingFileAndDegenerateCoordinates) {
  testsupport::TempDir dir;
  Sample missing;
  std::ostringstream log;
  EXPECT_EQ(missing.read_geographic_file("nothere", &log), 0);
  EXPECT_EQ(missing.size(), 0);

  // a coordinate that is 0 everywhere has no range: kept unscaled, reported to the caller
  Sample flat;
  flat.add_population(0.0, 1.0, "A", 0);
  flat.add_population(0.0, 2.0, "B", 1);
  // The 0 reports the flat coordinate 1, yet coordinate 2 is still scaled, from 1 and 2 to 0.5 and
  // 1.
  EXPECT_EQ(flat.normalise_coordinates(nullptr), 0);
  EXPECT_EQ(flat.population(0)->coordinate1(), 0.0);
  EXPECT_EQ(flat.population(1)->coordinate2(), 1.0);

  Sample fine;
  fine.add_population(1.0, 1.0, "A", 0);
  fine.add_population(2.0, 2.0, "B", 1);
  EXPECT_EQ(fine.normalise_coordinates(nullptr), 1);
}

}  // namespace

namespace {

TEST(GeoReaderErrors, SitesThatCannotCarryASearch) {
  struct Case {
    // Taken as already scaled, since normalise_coordinates is not called on them. Sites count as
    // shared within a small tolerance: B and D differ by 0.000002 and 0.000004 in the refused
    // case, but by 0.0001 in the accepted one.
    std::vector<std::tuple<const char*, double, double>> pops;
    const char* message;
  } cases[] = {
      {{{"A", 0, 0}, {"B", 1, 1}}, "At least three populations are needed, the geographic file gives 2."},
      {{{"A", 1, 0}, {"B", 1, 0.5}, {"C", 1, 1}}, "All populations have the same coordinate 1."},
      {{{"A", 0, 1}, {"B", 0.5, 1}, {"C", 1, 1}}, "All populations have the same coordinate 2."},
      {{{"A", 0, 0}, {"B", 0.5, 0.500004}, {"C", 1, 1}, {"D", 0.500002, 0.5}},
       "Populations \"B\" and \"D\" share their coordinates."},
      {{{"A", 0, 0}, {"B", 0.5, 0.5001}, {"C", 1, 1}, {"D", 0.5, 0.5}}, ""},
      {{{"A", 0, 0}, {"B", 0.5, std::nan("")}, {"C", 1, 1}},
       "Coordinate 2 of population \"B\" cannot be scaled: the coordinates span more than the range of the "
       "numbers."},
  };
  for (const Case& c : cases) {
    Sample s;
    int i = 0;
    for (const auto& p : c.pops) s.add_population(std::get<1>(p), std::get<2>(p), std::get<0>(p), i++);
    // Filled beforehand so that the accepted case proves check_sites empties the message.
    std::string message = "x";
    EXPECT_EQ(s.check_sites(message), *c.message ? 0 : 1) << c.message;
    EXPECT_EQ(message, c.message);
  }
  // Finite coordinates whose range is beyond a double.
  Sample wide;
  // The range 2e308 exceeds the largest double, about 1.8e308, and becomes infinite. A and B lie a
  // finite distance above the low bound and scale to 0, but C gives infinity over infinity, which
  // is not a number, so C is named.
  wide.add_population(-1e308, 0.0, "A", 0);
  wide.add_population(0.0, 0.5, "B", 1);
  wide.add_population(1e308, 1.0, "C", 2);
  wide.normalise_coordinates(nullptr);
  std::string message;
  EXPECT_EQ(wide.check_sites(message), 0);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(message.rfind("Coordinate 1 of population \"C\" cannot be scaled", 0), 0u) << message;
}

}  // namespace

namespace {

// The first line that is not index TAB name TAB coordinate 1 TAB coordinate 2 is named.
TEST(GeoReaderErrors, FormatErrorsNameTheLineAndTheExpectedFields) {
  // Starts with the quote that closes the file name in the messages below.
  const std::string expected = "\" does not read index TAB name TAB coordinate 1 TAB coordinate 2: ";
  struct Case {
    const char* what;
    const char* text;
    std::string message;
  } cases[] = {
      {"spaces", "1\tA\t1\t2\t1\n2 B 3 4 2\n", "Line 2 of \"g.geo" + expected + "it holds no TAB."},
      {"commas", "1,A,1,2,1\n", "Line 1 of \"g.geo" + expected + "it holds no TAB."},
      {"header", "index\tname\tlat\tlon\n1\tA\t1\t2\t1\n", "Line 1 of \"g.geo" + expected + "coordinate 1 \"lat\" is not a finite number."},
      {"three fields", "1\tA\t1\t2\t1\n\n3\tC\t5\n", "Line 3 of \"g.geo" + expected + "it holds 3 fields."},
      {"empty fields collapse", "1\t\t1\t\t2\n", "Line 1 of \"g.geo" + expected + "it holds 3 fields."},
      {"overflow", "1\tA\t1e999\t2\t1\n", "Line 1 of \"g.geo" + expected + "coordinate 1 \"1e999\" is not a finite number."},
      {"nan", "1\tA\t1\tnan\t1\n", "Line 1 of \"g.geo" + expected + "coordinate 2 \"nan\" is not a finite number."},
      {"trailing text", "1\tA\t1\t2.5km\t1\n", "Line 1 of \"g.geo" + expected + "coordinate 2 \"2.5km\" is not a finite number."},
      {"well formed", "1\tPop A\t-1.5\t2e1 \r\n  2\tB\t+3\t.5\t2\r\nxyz\n3\tC\t0\t1", ""},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    testsupport::write_file("g.geo", c.text);
    Sample s;
    std::string error;
    // The return value is 1 even for a malformed line, so a caller has to look at the error string
    // to notice a format fault.
    EXPECT_EQ(s.read_geographic_file("g", nullptr, &error), 1) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
}

}  // namespace
