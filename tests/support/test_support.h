#pragma once
// Helpers shared by the tests: a fresh temporary working directory and whole-file reads.
#include <filesystem>
#include <string>

namespace testsupport {

// Creates a fresh directory under the system temp folder and makes it the working directory
// for the lifetime of the object; the previous working directory is restored and the folder
// removed on destruction.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);
std::filesystem::path fixture(const std::string& relative);

// The start of a command that runs a shell script under a virtual display of 1024 x 1024 pixels,
// ending it after 120 s. Test processes look for a free display from numbers of their own, so
// that tests run side by side do not take the same one.
std::string xvfb_run();

// An RGB image read from a binary PPM file; empty when the file is not one.
struct Image {
  int width = 0, height = 0;
  std::string rgb;  // 3 bytes a pixel, rows from the top
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (static_cast<std::size_t>(y) * width + x);
  }
};
Image read_ppm(const std::filesystem::path& p);

// Checks, with Ghostscript, that an Encapsulated PostScript map shows as a user would view it: it
// renders to PNG as it stands; on a letter page at 72 dpi everything drawn lies inside its
// BoundingBox, and the map's frame holds black lines, blue site squares and red frontiers;
// cropped to its box it gives an image of the box's size. Works in the current directory.
void expect_map_renders(const std::string& ps_file);

}  // namespace testsupport
