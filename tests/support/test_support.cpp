/*
 * Gives tests a scratch working directory, whole-file reads and writes, and a check of a
 * PostScript map by rendering it and counting its pixels. The map check runs Ghostscript three
 * times through the shell, then reads the pages back with read_ppm, which itself relies on
 * read_file. Its output names are relative and fixed, so a test should hold a TempDir while
 * calling it; otherwise the images land in the caller's directory and concurrent calls there
 * overwrite each other.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("popgroups-test-" + std::to_string(rd()) + std::to_string(attempt));
    // create_directory returns false when the name already exists, so a folder of another process
    // is never adopted and the next attempt draws a new name. Other errors throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      std::filesystem::current_path(path_);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The process leaves the folder before it is deleted. The error_code forms keep a failure here
  // from throwing out of the destructor.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::filesystem::path fixture(const std::string& relative) {
  return std::filesystem::path(TEST_FIXTURES_DIR) / relative;
}

std::string xvfb_run() {
  // Starting numbers lie 20 apart: process 4321 gives 4321 % 200 = 121, so 100 + 121 * 20 = 2520.
  // Processes whose ids differ by a multiple of 200 start at the same number, and -a then searches
  // on from there.
  const int first_display = 100 + static_cast<int>(::getpid() % 200) * 20;
  // Without -noreset the server resets whenever its last client leaves (a driver's window poll),
  // and a program connecting during the reset is refused and falls back to the terminal form.
  return "timeout 120 xvfb-run -a -n " + std::to_string(first_display) +
         " -s '-screen 0 1024x1024x24 -noreset' sh ";
}

Image read_ppm(const std::filesystem::path& p) {
  const std::string data = read_file(p);
  std::size_t pos = 0;
  auto token = [&]() {
    while (pos < data.size()) {
      if (data[pos] == '#')
        while (pos < data.size() && data[pos] != '\n') ++pos;
      else if (std::isspace(static_cast<unsigned char>(data[pos])))
        ++pos;
      else
        break;
    }
    const std::size_t begin = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    // pos is left on the whitespace that ended the token, which is why the pixels begin at pos + 1
    // after the last header field.
    return data.substr(begin, pos - begin);
  };
  Image image;
  if (token() != "P6") return image;
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
  if (token() != "255" || w <= 0 || h <= 0) return image;
  const std::size_t size = static_cast<std::size_t>(w) * h * 3;
  // The length must match exactly, so a truncated file or one with trailing bytes yields the empty
  // image. A 612 x 792 page needs 1454112 bytes after the header.
  if (data.size() != pos + 1 + size) return image;
  image.width = w;
  image.height = h;
  image.rgb = data.substr(pos + 1);
  return image;
}

void expect_map_renders(const std::string& ps_file) {
  const std::string gs = "gs -q -dBATCH -dNOPAUSE -dSAFER ";
  ASSERT_EQ(std::system((gs + "-sDEVICE=png16m -o map.png " + ps_file + " >gs.txt 2>&1").c_str()), 0)
      << read_file("gs.txt");
  // Searching backwards from position 0 can match only at the start, so this tests the PNG
  // signature as a prefix.
  EXPECT_EQ(read_file("map.png").rfind("\x89PNG", 0), 0u) << "no page rendered";

  // The box of the file's second line, in points.
  std::istringstream box_line(read_file(ps_file).substr(read_file(ps_file).find('\n') + 1));
  std::string word;
  int llx = 0, lly = 0, urx = 0, ury = 0;
  box_line >> word >> llx >> lly >> urx >> ury;
  ASSERT_EQ(word, "%%BoundingBox:");
  ASSERT_LT(llx, urx);
  ASSERT_LT(lly, ury);

  ASSERT_EQ(std::system((gs + "-r72 -g612x792 -dFIXEDMEDIA -sDEVICE=ppmraw -o page.ppm " + ps_file + " >gs.txt 2>&1")
                            .c_str()),
            0)
      << read_file("gs.txt");
  const Image page = read_ppm("page.ppm");
  ASSERT_EQ(page.width, 612);
  ASSERT_EQ(page.height, 792);
  // The frame: page units 58 .. 1235 across and 1211 .. 2388 up, 0.2 point each from (65, 40).
  const int frame_left = 76, frame_right = 313, frame_top = 792 - 518, frame_bottom = 792 - 282;
  // The bounds above are rounded outward: 65 + 0.2 * 58 = 76.6 becomes 76, and 40 + 0.2 * 2388 =
  // 517.6 becomes 518, which is row 274 from the top.
  int outside = 0, black = 0, blue = 0, red = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const unsigned char* p = page.at(x, y);
      if (p[0] > 230 && p[1] > 230 && p[2] > 230) continue;
      const int py = 792 - y;  // points from the bottom, of the pixel's upper edge
      // A drawn pixel must fit in the box with its whole square. With urx = 320, column 319 is
      // inside and column 320 is outside.
      if (x < llx || x + 1 > urx || py - 1 < lly || py > ury) ++outside;
      if (x < frame_left || x > frame_right || y < frame_top || y > frame_bottom) continue;
      black += p[0] < 100 && p[1] < 100 && p[2] < 100;
      blue += p[2] > 150 && p[0] < 100 && p[1] < 100;
      red += p[0] > 150 && p[1] < 100 && p[2] < 100;
    }
  EXPECT_EQ(outside, 0) << "pixels drawn outside the BoundingBox " << llx << " " << lly << " " << urx << " " << ury;
  EXPECT_GT(black, 200);
  EXPECT_GT(blue, 20);
  EXPECT_GT(red, 50);

  // At 72 dpi one pixel is one point, so the cropped image must measure exactly the box's width
  // and height.
  ASSERT_EQ(std::system((gs + "-r72 -dEPSCrop -sDEVICE=ppmraw -o crop.ppm " + ps_file + " >gs.txt 2>&1").c_str()), 0)
      << read_file("gs.txt");
  const Image crop = read_ppm("crop.ppm");
  EXPECT_EQ(crop.width, urx - llx);
  EXPECT_EQ(crop.height, ury - lly);
}

}  // namespace testsupport
