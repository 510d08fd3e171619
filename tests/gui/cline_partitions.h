#pragma once
// Every partition of the seven cline populations (tests/fixtures/firstpass/cline7_partitions.txt)
// with its F_CT, as make_firstpass_fixtures.py computed it over the gene copies.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cline {

constexpr int kP = 7;

struct Partition {
  bool contiguous;
  std::vector<int> groups;  // group of each population, numbered by first appearance
  double fct;
};

inline std::vector<Partition> partitions(const std::string& file, int K) {
  std::ifstream in(file);
  std::vector<Partition> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int k, contiguous;
    s >> k >> contiguous;
    Partition p{contiguous == 1, std::vector<int>(kP), 0.0};
    for (int& g : p.groups) s >> g;
    s >> p.fct;
    if (k == K) out.push_back(p);
  }
  return out;
}

inline const Partition& highest(const std::vector<Partition>& all) {
  return *std::max_element(all.begin(), all.end(), [](const Partition& a, const Partition& b) { return a.fct < b.fct; });
}

// Group labels renumbered by first appearance, so that equal groupings compare equal.
inline std::vector<int> canonical(const std::vector<int>& groups) {
  std::vector<int> map(groups.size() + 1, -1), out;
  int next = 0;
  for (int g : groups) {
    if (g < 0 || g >= static_cast<int>(map.size())) {
      out.push_back(-1);
      continue;
    }
    if (map[static_cast<std::size_t>(g)] < 0) map[static_cast<std::size_t>(g)] = next++;
    out.push_back(map[static_cast<std::size_t>(g)]);
  }
  return out;
}

}  // namespace cline
