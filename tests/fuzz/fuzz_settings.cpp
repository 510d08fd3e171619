// Fuzzing driver: a run-settings file of any content is read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/settings.h"
#include "tests/fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::scratch_dir().file("settings.zrs");
  // The settings file is looked up below the working directory: name it from there.
  static const std::string name =
      path.empty() ? std::string() : std::filesystem::path(path).lexically_proximate(std::filesystem::current_path()).string();
  if (name.empty() || name.front() == '/') return 0;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  settings s;
  std::string file = name;
  s.read_settings(file);
  return 0;
}
