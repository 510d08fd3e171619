// Fuzzing driver: a project file of any content is opened and checked as a run would.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include "engine/core/errors.h"
#include "engine/run/project.h"
#include "tests/fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string name = fuzzing::scratch_dir().file("project.zrp");
  if (name.empty()) return 0;
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Project project;
  project.run_settings().ProjectFileName = name;
  project.run_settings().TaskNumber = 0x1000;
  std::ofstream result("/dev/null");
  project.run_settings().ResultStream = &result;
  if (project.open()) project.make_run_possible();
  project.clean();
  return 0;
}
