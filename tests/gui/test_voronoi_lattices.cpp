// Neighbour graphs of site sets with exact degeneracies (lattices, collinear sites, bisectors
// through the clipping box's corners) against scipy's Delaunay neighbours of the same sites.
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

struct LatticeSet {
  std::string name;
  std::vector<std::pair<double, double>> coords;
  std::set<Pair> pairs;     // cells sharing an edge
  std::set<Pair> contacts;  // cells touching at one point only
};

std::set<Pair> read_pairs(std::istream& in) {
  std::string word;
  int m = 0;
  in >> word >> m;
  std::set<Pair> out;
  for (int k = 0; k < m; ++k) {
    int i = 0, j = 0;
    in >> i >> j;
    out.insert({i, j});
  }
  return out;
}

std::vector<LatticeSet> load_sets() {
  std::ifstream in(testsupport::fixture("gui/lattice_sets.txt"));
  std::vector<LatticeSet> sets;
  std::string word;
  while (in >> word) {
    LatticeSet s;
    int n = 0;
    in >> s.name >> n;
    s.coords.resize(static_cast<std::size_t>(n));
    for (auto& c : s.coords) in >> c.first >> c.second;
    s.pairs = read_pairs(in);
    s.contacts = read_pairs(in);
    sets.push_back(std::move(s));
  }
  return sets;
}

double sq(double v) { return v * v; }

bool on_box(const voronoi& v, float x, float y) {
  return std::fabs(x - v.box_x_min()) < 1e-5 || std::fabs(x - v.box_x_max()) < 1e-5 ||
         std::fabs(y - v.box_y_min()) < 1e-5 || std::fabs(y - v.box_y_max()) < 1e-5;
}

TEST(VoronoiLattices, NeighboursAreTheDelaunayEdgesWithoutPointContacts) {
  const std::vector<LatticeSet> sets = load_sets();
  ASSERT_GE(sets.size(), 40u);
  std::map<std::string, int> kinds;
  std::size_t contacts = 0;
  for (const LatticeSet& set : sets) {
    SCOPED_TRACE(set.name + " of " + std::to_string(set.coords.size()) + " sites");
    ++kinds[set.name.substr(0, set.name.find_first_of("0123456789-"))];
    contacts += set.contacts.size();
    const voronoitest::Graph g(set.coords);
    ASSERT_EQ(g.ok, 1) << g.out;
    EXPECT_EQ(g.out, "");
    const MY_TIArrayAsVector<TSegment>& segments = g.segments;
    const Sample& sample = g.sample;
    const voronoi& diagram = g.diagram;

    // Point contacts are never counted as neighbours.
    std::set<Pair> found;
    for (int k = 0; k < segments.GetItemsInContainer(); ++k) {
      const TSegment* s = segments.at(k);
      const Pair p{std::min(s->pop1, s->pop2), std::max(s->pop1, s->pop2)};
      EXPECT_TRUE(found.insert(p).second) << "pair " << p.first << "-" << p.second << " twice";
      EXPECT_FALSE(set.contacts.count(p)) << "point contact " << p.first << "-" << p.second << " counted";
    }
    EXPECT_EQ(found, set.pairs);

    // Every end lies on the bisector of the segment's two populations; an end off the clipping
    // box (a vertex) is no nearer to any other site.
    for (int k = 0; k < segments.GetItemsInContainer(); ++k) {
      const TSegment* s = segments.at(k);
      for (const auto& end : {std::pair{s->x1, s->y1}, std::pair{s->x2, s->y2}}) {
        const auto x = end.first, y = end.second;
        auto d2 = [&](const TPopulation* p) { return sq(x - p->coordinate2()) + sq(y - p->coordinate1()); };
        const double d1 = d2(s->population1);
        EXPECT_NEAR(d2(s->population2), d1, 1e-4 * (1 + d1)) << "segment " << k;
        if (on_box(diagram, x, y)) continue;
        for (int i = 0; i < sample.size(); ++i)
          EXPECT_GE(d2(sample.population(i)) + 1e-4 * (1 + d1), d1) << "segment " << k << ", site " << i;
      }
    }
  }
  // The fixture holds every kind of set, and cocircular sites.
  for (const char* kind : {"square", "hexagonal", "collinear", "line", "corner", "refused", "grid"})
    EXPECT_GT(kinds[kind], 0) << kind;
  EXPECT_GT(contacts, 0u);
}

}  // namespace

// In a right triangle the vertex is the midpoint of the hypotenuse, so both box crossings of its
// bisector lie equally far from that midpoint: the ray leaves away from the right-angle site.
TEST(VoronoiLattices, RayFromAMidpointVertexLeavesAwayFromTheThirdSite) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> coords;  // coordinate 1, coordinate 2
  } cases[] = {
      {"right angle at the origin", {{0, 0}, {1, 0}, {0, 1}}},
      {"right angle at (1, 1)", {{1, 1}, {0, 1}, {1, 0}}},
      {"right angle at (1, 0)", {{1, 0}, {0, 0}, {1, 1}}},
      {"right angle at (0, 1)", {{0, 1}, {1, 1}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const voronoitest::Graph g(c.coords, false);
    ASSERT_EQ(g.ok, 1) << g.out;
    const MY_TIArrayAsVector<TSegment>& segments = g.segments;
    const Sample& sample = g.sample;
    ASSERT_EQ(segments.GetItemsInContainer(), 3);
    for (int k = 0; k < 3; ++k) {
      const TSegment* s = segments.at(k);
      EXPECT_FLOAT_EQ(s->x1, 0.5f);
      EXPECT_FLOAT_EQ(s->y1, 0.5f);
      // the box end is no nearer to the third site than to the segment's own two
      const TPopulation* third = nullptr;
      for (int i = 0; i < 3; ++i)
        if (i != s->pop1 && i != s->pop2) third = sample.population(i);
      auto d2 = [&](const TPopulation* p) { return sq(s->x2 - p->coordinate2()) + sq(s->y2 - p->coordinate1()); };
      EXPECT_GT(d2(third), d2(s->population1) + 0.5) << "segment " << s->pop1 << "-" << s->pop2;
    }
  }
}
