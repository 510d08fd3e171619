// Frontiers rebuilt after accepted moves: the same frontiers, in the same order, holding the same
// segments in the same order as a walk of the segment list per pair of groups.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "engine/core/numerics.h"
#include "gui/frontier.h"

namespace {

// Compared member by member, with the segments compared in order and by address, so both sides of
// a comparison must come from the same search object.
struct Frontier {
  int j, k;
  std::vector<const TSegment*> segments;
  bool operator==(const Frontier&) const = default;
};

// One walk of the segment list for every pair (j, k), j = 1 .. K-1, k = 0 .. j-1.
std::vector<Frontier> per_pair_frontiers(TFrontier& f) {
  std::vector<Frontier> out;
  auto& segs = f.segments();
  for (int j = 1; j < f.nb_groups(); ++j)
    for (int k = 0; k < j; ++k) {
      Frontier fr{j, k, {}};
      for (int s = 0; s < segs.GetItemsInContainer(); ++s) {
        const TSegment* seg = segs.at(s);
        const int g1 = f.populations()->population(seg->pop1)->group_index();
        const int g2 = f.populations()->population(seg->pop2)->group_index();
        // Nothing here ties the order of a segment's two ends to the order of the groups, so both
        // orientations count for the pair (j, k).
        if ((g1 == j && g2 == k) || (g1 == k && g2 == j)) fr.segments.push_back(seg);
      }
      // A pair whose groups do not touch yields no entry, so an empty frontier in the built list
      // makes the comparison fail.
      if (!fr.segments.empty()) out.push_back(std::move(fr));
    }
  return out;
}

std::vector<Frontier> built_frontiers(TFrontier& f) {
  std::vector<Frontier> out;
  auto& list = f.frontiers();
  for (int i = 0; i < list.GetItemsInContainer(); ++i) {
    const TGeneticFrontier* x = list.at(i);
    Frontier fr{x->group_j(), x->group_k(), {}};
    for (int s = 0; s < x->segment_count(); ++s) fr.segments.push_back(x->at(s));
    out.push_back(std::move(fr));
  }
  return out;
}

TEST(FrontierRebuild, EqualsThePerPairWalkAfterEveryAcceptedMove) {
  for (const auto& [n, K] : {std::pair{25, 2}, std::pair{60, 6}, std::pair{120, 11}}) {
    SCOPED_TRACE(std::to_string(n) + " populations, " + std::to_string(K) + " groups");
    std::mt19937 rng(static_cast<unsigned>(n * 31 + K));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Sample sample;
    for (int i = 0; i < n; ++i) sample.add_population(u(rng), u(rng), "p", i);
    TFrontier search(&sample, K);
    // Whatever build_graph prints is dropped. The capture ends before the assertion, which could
    // otherwise return with it still open.
    testing::internal::CaptureStdout();
    const int ok = search.build_graph();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1);
    long seed = -1;
    ran3(&seed);
    ASSERT_EQ(search.initial_grouping(), 1);
    search.build_frontiers();
    ASSERT_EQ(built_frontiers(search), per_pair_frontiers(search));
    std::bernoulli_distribution accept(0.6);
    for (int step = 0; step < 600; ++step) {
      ASSERT_EQ(search.random_move(), 1);
      // After undo_move the grouping is again the one the last build_frontiers saw, so those
      // frontiers serve the next random_move without a rebuild.
      if (!accept(rng)) {
        search.undo_move();
        continue;
      }
      search.build_frontiers();
      ASSERT_EQ(built_frontiers(search), per_pair_frontiers(search)) << "step " << step;
      auto& segs = search.segments();
      for (int s = 0; s < segs.GetItemsInContainer(); ++s) {
        const TSegment* seg = segs.at(s);
        // The flag must also go back to 0 when a move brings both ends of a segment into one
        // group; a rebuild that merely sets flags fails here.
        const bool split = sample.population(seg->pop1)->group_index() != sample.population(seg->pop2)->group_index();
        ASSERT_EQ(seg->frontier, split ? 1 : 0) << "segment " << s;
      }
    }
  }
}

}  // namespace
