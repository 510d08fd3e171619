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

}  // namespace testsupport
