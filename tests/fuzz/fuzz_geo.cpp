// Fuzzing driver: a ".geo" file of any content is read, checked and, when usable, given a
// neighbour graph and an initial grouping.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include "gui/frontier.h"
#include "tests/fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string stem = fuzzing::scratch_dir().file("sites");
  if (stem.empty()) return 0;
  {
    std::ofstream out(stem + ".geo", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Sample populations;
  std::ostringstream log;
  // The checks of the form: a format error or unusable sites end the search before the graph.
  std::string why;
  if (!populations.read_geographic_file(stem.c_str(), &log, &why) || !why.empty()) return 0;
  if (!populations.check_sites(why)) return 0;
  const int K = populations.size() > 2 ? 2 : 0;
  if (!K) return 0;
  TFrontier search(&populations, K);
  std::ostringstream quiet;
  std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
  const int built = search.build_graph();
  std::cout.rdbuf(saved);
  if (built && search.initial_grouping()) {
    search.build_frontiers();
    if (search.random_move()) search.undo_move();
  }
  return 0;
}
