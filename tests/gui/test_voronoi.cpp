/*
 * Builds neighbour graphs from site coordinates and checks them in two ways. The pairs of
 * populations that share a segment are compared with known edges, and the segments themselves are
 * tested by geometry: an end point must be equally far from both its populations, and rays must
 * end on the clipping box. Sites are given as (coordinate 1, coordinate 2), while a segment's x is
 * coordinate 2 and its y coordinate 1, so distances cross the two over. Degenerate layouts and too
 * few sites have tests of their own.
 */
#include "gui/voronoi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/geo_input.h"
#include "tests/gui/voronoi_graph.h"
#include "tests/support/test_support.h"

namespace {

using Pairs = std::set<std::pair<int, int>>;

// A site's index in coords is its population number, and the pairs refer to these numbers.
struct SiteSet {
  std::vector<std::pair<double, double>> coords;
  Pairs delaunay;
};

// Reads sets until the words run out: a word, the number of sites, their coordinates, a word, the
// number of edges, the edges. The words are consumed but not compared. A file that cannot be
// opened gives an empty list, which the caller's check for at least five sets catches.
std::vector<SiteSet> load_sets() {
  std::ifstream in(testsupport::fixture("gui/delaunay_sets.txt"));
  std::vector<SiteSet> sets;
  std::string word;
  while (in >> word) {
    SiteSet s;
    int n = 0, m = 0;
    in >> n;
    s.coords.resize(static_cast<std::size_t>(n));
    for (auto& c : s.coords) in >> c.first >> c.second;
    in >> word >> m;
    for (int k = 0; k < m; ++k) {
      int i, j;
      in >> i >> j;
      // Stored as read, so the file has to give the smaller number first, the order
      // neighbour_pairs() produces.
      s.delaunay.insert({i, j});
    }
    sets.push_back(std::move(s));
  }
  return sets;
}

// A set merges repeated pairs, so a duplicate segment would go unnoticed here; callers that care
// compare the segment count as well.
Pairs neighbour_pairs(MY_TIArrayAsVector<TSegment>& list) {
  Pairs p;
  for (int i = 0; i < list.GetItemsInContainer(); ++i) {
    const TSegment* s = list.at(i);
    p.insert({std::min(s->pop1, s->pop2), std::max(s->pop1, s->pop2)});
  }
  return p;
}

using voronoitest::Graph;

double sq(double x) { return x * x; }

TEST(VoronoiGraph, NeighboursAreTheDelaunayEdges) {
  const std::vector<SiteSet> sets = load_sets();
  ASSERT_GE(sets.size(), 5u);
  for (const SiteSet& set : sets) {
    Graph g(set.coords);
    ASSERT_EQ(g.ok, 1) << set.coords.size() << " sites: " << g.out;
    EXPECT_EQ(g.out, "");
    EXPECT_EQ(neighbour_pairs(g.segments), set.delaunay) << set.coords.size() << " sites";
    EXPECT_EQ(g.segments.GetItemsInContainer(), static_cast<int>(set.delaunay.size()));

    // Every segment lies on the bisector of its two populations, and an end point inside the
    // clipping box is no nearer to any other site than to the segment's populations.
    const int n = g.sample.size();
    for (int k = 0; k < g.segments.GetItemsInContainer(); ++k) {
      const TSegment* s = g.segments.at(k);
      ASSERT_NE(s->population1, nullptr);
      EXPECT_EQ(s->population1->number(), s->pop1);
      EXPECT_EQ(s->population2->number(), s->pop2);
      EXPECT_EQ(s->frontier, 0);
      const voronoi& v = g.diagram;
      // Looks at the second end alone, because that is the end where a ray meets the box.
      const bool on_box = std::fabs(s->x2 - v.box_x_min()) < 1e-5 || std::fabs(s->x2 - v.box_x_max()) < 1e-5 ||
                          std::fabs(s->y2 - v.box_y_min()) < 1e-5 || std::fabs(s->y2 - v.box_y_max()) < 1e-5;
      const double ends[2][2] = {{s->x1, s->y1}, {s->x2, s->y2}};
      for (int e = 0; e < 2; ++e) {
        auto d2 = [&](const TPopulation* p) {
          return sq(ends[e][0] - p->coordinate2()) + sq(ends[e][1] - p->coordinate1());
        };
        const double d1 = d2(s->population1), dd2 = d2(s->population2);
        // The tolerance grows with the squared distance, since far ray ends carry larger rounding
        // errors, and the 1 keeps it above zero for close points. Ray ends have to pass this check
        // too.
        EXPECT_NEAR(d1, dd2, 1e-4 * (1 + d1)) << "segment " << k;
        if (e == 1 && on_box) continue;  // a ray's end on the clipping box
        // If another site were nearer, the point would belong to that site's cell and could not be
        // an end of this segment.
        for (int i = 0; i < n; ++i) EXPECT_GE(d2(g.sample.population(i)) + 1e-4 * (1 + d1), d1);
      }
    }
  }
}

TEST(VoronoiGraph, ThreeSitesGiveThreeRaysToTheClippingBox) {
  Graph g({{0.0, 0.0}, {1.0, 0.2}, {0.3, 1.0}}, false);
  ASSERT_EQ(g.ok, 1);
  ASSERT_EQ(g.segments.GetItemsInContainer(), 3);
  EXPECT_EQ(neighbour_pairs(g.segments), (Pairs{{0, 1}, {0, 2}, {1, 2}}));
  // box: sites' bounds (x = coordinate 2 in 0 .. 1, y = coordinate 1 in 0 .. 1) widened by
  // their width and height on every side
  EXPECT_FLOAT_EQ(g.diagram.box_x_min(), -1.0f);
  EXPECT_FLOAT_EQ(g.diagram.box_x_max(), 2.0f);
  EXPECT_FLOAT_EQ(g.diagram.box_y_min(), -1.0f);
  EXPECT_FLOAT_EQ(g.diagram.box_y_max(), 2.0f);
  // Serves as the reference: the other segments must start at the same vertex.
  const TSegment* first = g.segments.at(0);
  for (int k = 0; k < 3; ++k) {
    const TSegment* s = g.segments.at(k);
    // one shared vertex, the other end on the box
    EXPECT_FLOAT_EQ(s->x1, first->x1);
    EXPECT_FLOAT_EQ(s->y1, first->y1);
    const bool on_box = std::fabs(s->x2 + 1) < 1e-5 || std::fabs(s->x2 - 2) < 1e-5 ||
                        std::fabs(s->y2 + 1) < 1e-5 || std::fabs(s->y2 - 2) < 1e-5;
    EXPECT_TRUE(on_box) << k;
  }
}

TEST(VoronoiGraph, CocircularSitesDropTheZeroLengthEdge) {
  // The centre (0.5, 0.5) is equally far from all four corners, so two vertices fall together and
  // the edge between them has no length. Neither diagonal, {0, 3} or {1, 2}, may then count as a
  // pair of neighbours, which leaves the four sides.
  Graph g({{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}, false);
  ASSERT_EQ(g.ok, 1) << g.out;
  const Pairs p = neighbour_pairs(g.segments);
  EXPECT_EQ(p, (Pairs{{0, 1}, {0, 2}, {1, 3}, {2, 3}}));
}

// Sites on one line have no vertex: each edge is the whole line across the clipping box.
TEST(VoronoiGraph, SitesOnOneLineAreNeighboursInLineOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> coords;
    // In the last case coordinate 1 orders the sites as 1, 3, 0, 2 (0.0, 0.3, 0.6, 0.9), so the
    // neighbours are 1-3, 3-0 and 0-2, written with the smaller number first.
    Pairs pairs;
  } cases[] = {
      {"two sites", {{0.0, 0.0}, {1.0, 1.0}}, {{0, 1}}},
      {"three in order", {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}}, {{0, 1}, {1, 2}}},
      {"four out of order", {{0.6, 0.2}, {0.0, 1.0}, {0.9, -0.2}, {0.3, 0.6}}, {{0, 2}, {0, 3}, {1, 3}}},
  };
  for (const Case& c : cases) {
    Graph g(c.coords, false);
    ASSERT_EQ(g.ok, 1) << c.what << ": " << g.out;
    EXPECT_EQ(neighbour_pairs(g.segments), c.pairs) << c.what;
    EXPECT_EQ(g.segments.GetItemsInContainer(), static_cast<int>(c.pairs.size())) << c.what;
    const voronoi& v = g.diagram;
    for (int k = 0; k < g.segments.GetItemsInContainer(); ++k) {
      const TSegment* s = g.segments.at(k);
      // Both ends are tested against the box here, unlike the rays above, which have a vertex at
      // one end.
      for (const auto& [x, y] : {std::pair{s->x1, s->y1}, std::pair{s->x2, s->y2}}) {
        const bool on_box = std::fabs(x - v.box_x_min()) < 1e-5 || std::fabs(x - v.box_x_max()) < 1e-5 ||
                            std::fabs(y - v.box_y_min()) < 1e-5 || std::fabs(y - v.box_y_max()) < 1e-5;
        EXPECT_TRUE(on_box) << c.what << ", segment " << k;
        const double d1 = sq(x - s->population1->coordinate2()) + sq(y - s->population1->coordinate1());
        const double d2 = sq(x - s->population2->coordinate2()) + sq(y - s->population2->coordinate1());
        EXPECT_NEAR(d1, d2, 1e-4 * (1 + d1)) << c.what << ", segment " << k;
      }
    }
  }
}

TEST(VoronoiGraph, FailuresStopTheConstruction) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> coords;
    const char* message;
  } cases[] = {
      {"one site", {{0.5, 0.5}}, "Too few populations for a neighbour graph!"},
      {"no site", {}, "Too few populations for a neighbour graph!"},
  };
  for (const Case& c : cases) {
    Graph g(c.coords, false);
    EXPECT_EQ(g.ok, 0) << c.what;
    // The message is kept in the diagram and also printed, there with a line end. Two sites are
    // enough, as the test above shows, so one and none are the counts refused.
    EXPECT_EQ(g.diagram.failure_message(), c.message) << c.what;
    EXPECT_EQ(g.out, std::string(c.message) + "\n") << c.what;
  }
}

}  // namespace
