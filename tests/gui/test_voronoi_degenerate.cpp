// Neighbour graphs of near-degenerate site sets (nearly collinear, nearly cocircular, clustered,
// jittered grid) against scipy's Voronoi diagram of the same sites.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/geo_input.h"
#include "gui/voronoi.h"
#include "tests/gui/voronoi_graph.h"
#include "tests/support/test_support.h"

namespace {

using Pair = std::pair<int, int>;

struct DegenerateSet {
  std::string name;
  std::vector<std::pair<double, double>> coords;
  std::map<Pair, double> edge_length;  // scipy's Voronoi edge length per neighbour pair
};

std::vector<DegenerateSet> load_sets() {
  std::ifstream in(testsupport::fixture("gui/degenerate_sets.txt"));
  std::vector<DegenerateSet> sets;
  std::string word;
  while (in >> word) {
    DegenerateSet s;
    int n = 0, m = 0;
    in >> s.name >> n;
    s.coords.resize(static_cast<std::size_t>(n));
    for (auto& c : s.coords) in >> c.first >> c.second;
    in >> word >> m;
    for (int k = 0; k < m; ++k) {
      int i, j;
      std::string length;
      in >> i >> j >> length;
      s.edge_length[{i, j}] = length == "inf" ? INFINITY : std::stod(length);
    }
    sets.push_back(std::move(s));
  }
  return sets;
}

// An edge this long is clearly positive in the float sweep; shorter ones may be dropped as zero.
constexpr double kClearlyPositive = 1e-4;

TEST(VoronoiDegenerate, NeighboursAreTheVoronoiPairsOfScipy) {
  const std::vector<DegenerateSet> sets = load_sets();
  ASSERT_EQ(sets.size(), 8u);
  for (const DegenerateSet& set : sets) {
    SCOPED_TRACE(set.name + " of " + std::to_string(set.coords.size()) + " sites");
    const voronoitest::Graph g(set.coords);
    ASSERT_EQ(g.ok, 1) << g.out;
    EXPECT_EQ(g.out, "");
    const MY_TIArrayAsVector<TSegment>& segments = g.segments;

    std::set<Pair> found;
    for (int k = 0; k < segments.GetItemsInContainer(); ++k) {
      const TSegment* s = segments.at(k);
      ASSERT_NE(s->pop1, s->pop2);
      const Pair p{std::min(s->pop1, s->pop2), std::max(s->pop1, s->pop2)};
      EXPECT_TRUE(found.insert(p).second) << "pair " << p.first << "-" << p.second << " twice";
      const auto it = set.edge_length.find(p);
      EXPECT_NE(it, set.edge_length.end()) << "pair " << p.first << "-" << p.second << " is no Voronoi pair";
    }
    int optional = 0;
    for (const auto& [p, length] : set.edge_length) {
      if (length > kClearlyPositive)
        EXPECT_TRUE(found.count(p)) << "missing pair " << p.first << "-" << p.second << " (edge " << length << ")";
      else
        ++optional;
    }
    if (set.name == "grid") {
      EXPECT_GT(optional, 0);  // the set does exercise the near-zero edges
    }
  }
}

}  // namespace
