// Fuzzing driver: a run-settings file of any content is read.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The settings file is looked up in the working directory.
  static const bool in_tmp = chdir("/tmp") == 0;
  static const std::string name = "fuzz_settings_" + std::to_string(getpid()) + ".zrs";
  if (!in_tmp) return 0;
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  settings s;
  std::string file = name;
  s.read_settings(file);
  return 0;
}
