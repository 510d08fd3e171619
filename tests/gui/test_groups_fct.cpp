/*
 * Checks the search over groupings of populations, and its F_CT arithmetic, against slower
 * computations made from scratch. World builds a random graph of sites with sums, and most tests
 * then follow one cycle: initial_grouping, build_frontiers, random_move, and either undo_move or
 * an accepted move with rebuilt frontiers. Where F_CT is followed, full_fct comes before the first
 * incremental_fct, and commit_move takes over an accepted candidate. The helpers recompute
 * connectivity, list consistency and F_CT from the populations' group indices. Moves draw from
 * ran3, whose sequence is restarted through a local seed to make runs repeat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/numerics.h"
#include "gui/amova_fct.h"
#include "gui/frontier.h"
#include "tests/support/test_support.h"

namespace {

// A search object over n random sites with gene copies, within sums and a pair matrix.
struct World {
  // Declared before search, which is given its address: members are destroyed in reverse order, so
  // the sample outlives the search.
  Sample sample;
  std::unique_ptr<TFrontier> search;
  std::mt19937 rng;

  World(int n, int K, unsigned seed) : rng(seed) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < n; ++i) sample.add_population(u(rng), u(rng), "p", i);
    search = std::make_unique<TFrontier>(&sample, K);
    testing::internal::CaptureStdout();
    const int ok = search->build_graph();
    testing::internal::GetCapturedStdout();
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is recorded and the set-up goes on.
    EXPECT_EQ(ok, 1);
    std::uniform_int_distribution<int> copies(2, 30);
    for (int i = 0; i < n; ++i) {
      sample.population(i)->set_gene_copies(copies(rng));
      sample.population(i)->set_ssdwp(50.0 * u(rng) * sample.population(i)->gene_copies());
    }
    // The search's own calculator is filled in place, so full_fct and incremental_fct work from
    // these numbers without any hand-over files.
    TAmovaFCT& c = search->calculator();
    c.set_sizes(K, n);
    c.set_ssdp_size(n);
    for (int i = 0; i < n; ++i) {
      // Only the lower triangle is filled, j <= i. The diagonal holds a population's own within
      // sum, the same value as its ssdwp but rounded to float.
      c.ssdp()(i, i) = static_cast<float>(sample.population(i)->ssdwp());
      for (int j = 0; j < i; ++j)
        c.ssdp()(i, j) = static_cast<float>(u(rng) * 100.0 * sample.population(i)->gene_copies() *
                                            sample.population(j)->gene_copies() / 10.0);
    }
    // A negative seed restarts ran3. The seed is a local variable, yet the restart governs the
    // later draws of the search, because the generator keeps its state outside the seed.
    long s = -1;
    ran3(&s);
  }
};

// F_CT of the grouping given by the populations' group indices, by a calculator of its own.
double reference_fct(World& w) {
  // A fresh calculator has no running sums from earlier moves, so an error that builds up in the
  // incremental path cannot show up here as well.
  TAmovaFCT ref;
  ref.ssdp() = w.search->calculator().ssdp();
  const int K = w.search->nb_groups();
  std::vector<std::vector<TPopulation*>> members(static_cast<std::size_t>(K));
  int N = 0;
  for (int i = 0; i < w.sample.size(); ++i) {
    TPopulation* p = w.sample.population(i);
    N += p->gene_copies();
    // Members are sorted by group_index alone, not by the group lists, so the result does not
    // depend on the order moves leave in those lists.
    members[static_cast<std::size_t>(p->group_index())].push_back(p);
  }
  ref.set_group_members(std::move(members));
  return ref.compute_fct(K, w.sample.size(), N);
}

// Pairs of neighbouring populations.
std::map<int, std::set<int>> adjacency(TFrontier& f) {
  std::map<int, std::set<int>> adj;
  for (int k = 0; k < f.segments().GetItemsInContainer(); ++k) {
    const TSegment* s = f.segments().at(k);
    // A segment is entered in both directions, so a walk can cross it from either end.
    adj[s->pop1].insert(s->pop2);
    adj[s->pop2].insert(s->pop1);
  }
  return adj;
}

// Breadth-first walk from the first member that steps only onto members of g. The group is
// connected when the walk reaches as many populations as the group has. An empty group counts as
// not connected.
bool connected(TFrontier& f, int g) {
  auto adj = adjacency(f);
  std::vector<int> members;
  for (int i = 0; i < f.populations()->size(); ++i)
    if (f.populations()->population(i)->group_index() == g) members.push_back(i);
  if (members.empty()) return false;
  std::set<int> seen{members[0]};
  std::queue<int> todo;
  todo.push(members[0]);
  while (!todo.empty()) {
    const int p = todo.front();
    todo.pop();
    // insert reports whether q is new, so a population enters the queue at most once and the walk
    // ends even on cycles.
    for (int q : adj[p])
      if (f.populations()->population(q)->group_index() == g && seen.insert(q).second) todo.push(q);
  }
  return seen.size() == members.size();
}

// Group lists, member counts, group pointers and indices tell the same grouping.
void expect_consistent(TFrontier& f) {
  TGroup* groups = f.current_groups();
  int total = 0;
  for (int g = 0; g < f.nb_groups(); ++g) {
    EXPECT_EQ(groups[g].member_count(), groups[g].GetItemsInContainer());
    EXPECT_GE(groups[g].member_count(), 1) << "group " << g << " empty";
    for (int k = 0; k < groups[g].GetItemsInContainer(); ++k) {
      EXPECT_EQ(groups[g].at(k)->group_index(), g);
      EXPECT_EQ(groups[g].at(k)->group(), &groups[g]);
    }
    total += groups[g].member_count();
  }
  // A population taken from its old list but not added to the new one brings the total below the
  // population count.
  EXPECT_EQ(total, f.populations()->size());
}

TEST(Grouping, InitialGroupingIsContiguous) {
  struct Case {
    int n, K;
  } cases[] = {{5, 2}, {5, 3}, {12, 4}, {40, 6}, {80, 10}};
  for (const Case& c : cases) {
    World w(c.n, c.K, 7u + static_cast<unsigned>(c.n));
    ASSERT_EQ(w.search->initial_grouping(), 1);
    expect_consistent(*w.search);
    TGroup* g = w.search->current_groups();
    // Groups 1 to K-1 start with one member and group 0 keeps the rest: 12 populations in 4 groups
    // give 9, 1, 1, 1.
    EXPECT_EQ(g[0].member_count(), c.n - c.K + 1);
    // Taking out the single members must not cut group 0 in two.
    EXPECT_TRUE(connected(*w.search, 0));
    // groups 1 .. K-1 take the first populations left, in list order
    int last = -1;
    for (int k = 1; k < c.K; ++k) {
      ASSERT_EQ(g[k].member_count(), 1);
      EXPECT_GT(g[k].at(0)->number(), last);
      last = g[k].at(0)->number();
    }
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(w.sample.population(i)->neighbour_count(), w.sample.population(i)->neighbours().GetItemsInContainer());
  }
}

TEST(Grouping, FrontiersInPairOrderWithFlags) {
  World w(30, 4, 3u);
  ASSERT_EQ(w.search->initial_grouping(), 1);
  w.search->build_frontiers();
  auto& fr = w.search->frontiers();
  std::vector<std::pair<int, int>> order;
  // Gathers the segments found on frontiers, so that the last loop can check the opposite
  // direction: a split segment is in the set and an unsplit one is not.
  std::set<const TSegment*> on_frontier;
  for (int f = 0; f < fr.GetItemsInContainer(); ++f) {
    const TGeneticFrontier* x = fr.at(f);
    EXPECT_GT(x->segment_count(), 0);
    order.push_back({x->group_j(), x->group_k()});
    for (int s = 0; s < x->segment_count(); ++s) {
      const TSegment* seg = x->at(s);
      const int g1 = seg->population1->group_index(), g2 = seg->population2->group_index();
      EXPECT_TRUE((g1 == x->group_j() && g2 == x->group_k()) || (g2 == x->group_j() && g1 == x->group_k()));
      on_frontier.insert(seg);
    }
  }
  // (1,0), (2,0), (2,1), (3,0), ...: pair (j, k) has rank j (j - 1) / 2 + k
  auto rank = [](std::pair<int, int> p) { return p.first * (p.first - 1) / 2 + p.second; };
  // Ranks must rise but may skip values, since groups that do not touch have no frontier. For
  // example (2, 1) has rank 2 and (3, 0) rank 3; without (2, 1) the ranks go from 1 to 3.
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_GT(order[i].first, order[i].second);
    if (i > 0) {
      EXPECT_GT(rank(order[i]), rank(order[i - 1]));
    }
  }
  for (int k = 0; k < w.search->segments().GetItemsInContainer(); ++k) {
    const TSegment* s = w.search->segments().at(k);
    const bool split = s->population1->group_index() != s->population2->group_index();
    EXPECT_EQ(s->frontier, split ? 1 : 0);
    EXPECT_EQ(on_frontier.count(s) == 1, split);
  }
}

TEST(Grouping, MovesKeepGroupsNonEmptyAndTargetsContiguous) {
  World w(40, 5, 11u);
  ASSERT_EQ(w.search->initial_grouping(), 1);
  w.search->build_frontiers();
  std::bernoulli_distribution accept(0.5);
  for (int step = 0; step < 400; ++step) {
    std::vector<bool> was_connected;
    // Recorded before the move, because random_move changes the grouping at once.
    for (int g = 0; g < 5; ++g) was_connected.push_back(connected(*w.search, g));
    ASSERT_EQ(w.search->random_move(), 1);
    TPopulation* m = w.search->mover();
    TGroup* src = w.search->source_group();
    TGroup* dst = w.search->target_group();
    EXPECT_EQ(m->group(), dst);
    EXPECT_NE(src, dst);
    // the mover touches the group it joins
    const TSegment* seg = w.search->chosen_segment();
    // The mover is one end of the chosen segment; the other end must already belong to the target
    // group.
    const TPopulation* other = seg->population1 == m ? seg->population2 : seg->population1;
    EXPECT_EQ(other->group(), dst);
    // Joining a neighbour keeps a connected target connected. The source group is not checked,
    // since losing the mover may split it, and such a group can be the target of a later move
    // while still in pieces.
    if (was_connected[static_cast<std::size_t>(dst->group_index())]) {
      EXPECT_TRUE(connected(*w.search, dst->group_index()));
    }
    expect_consistent(*w.search);
    if (accept(w.rng)) {
      // F_CT plays no part in this test, so an accepted move needs new frontiers but no
      // commit_move.
      w.search->build_frontiers();
    } else {
      w.search->undo_move();
      expect_consistent(*w.search);
      // the source list ends with the mover; the target list is back in population order
      EXPECT_EQ(src->at(src->member_count() - 1), m);
      for (int k = 1; k < dst->member_count(); ++k) EXPECT_LT(dst->at(k - 1)->number(), dst->at(k)->number());
    }
  }
}

TEST(Grouping, NoValidMoveIsRefused) {
  // three populations in three groups: every group has one member
  World w(3, 3, 5u);
  ASSERT_EQ(w.search->initial_grouping(), 1);
  w.search->build_frontiers();
  // Three sites are all neighbours of one another, so the pairs (1, 0), (2, 0) and (2, 1) each
  // have a frontier. Moves are refused because they would empty a group, not for lack of segments.
  EXPECT_EQ(w.search->frontiers().GetItemsInContainer(), 3);
  EXPECT_FALSE(w.search->move_possible());
  EXPECT_EQ(w.search->random_move(), 0);
  EXPECT_EQ(w.search->mover(), nullptr);
}

TEST(AmovaFct, IncrementalAgreesWithFullOverRandomMoves) {
  for (int K : {2, 3, 7}) {
    World w(60, K, 100u + static_cast<unsigned>(K));
    ASSERT_EQ(w.search->initial_grouping(), 1);
    w.search->build_frontiers();
    // Sets the sums that incremental_fct starts from, so it has to run before the first move is
    // evaluated.
    double current = w.search->full_fct();
    EXPECT_NEAR(current, reference_fct(w), 1e-9);
    // With K = 3 the 60 populations give 2 degrees of freedom among groups and 57 among
    // populations within groups.
    EXPECT_EQ(w.search->calculator().df_among_groups(), K - 1);
    EXPECT_EQ(w.search->calculator().df_among_populations(), 60 - K);
    std::bernoulli_distribution accept(0.3);
    for (int step = 0; step < 1500; ++step) {
      ASSERT_EQ(w.search->random_move(), 1);
      const double candidate = w.search->incremental_fct();
      // Checked for rejected candidates too, so sums left behind by an undone move would show at a
      // following step. The tolerance leaves room for rounding gathered in the running sums.
      ASSERT_NEAR(candidate, reference_fct(w), 1e-8) << "K " << K << " step " << step;
      if (accept(w.rng)) {
        // The commit keeps the candidate's sums as the new base; the frontiers must then be
        // rebuilt before the next random_move draws from them.
        w.search->commit_move();
        w.search->build_frontiers();
        current = candidate;
      } else {
        w.search->undo_move();
      }
    }
    // after the committed moves, a fresh full computation agrees with the last accepted value
    EXPECT_NEAR(w.search->full_fct(), current, 1e-8);
  }
}

TEST(AmovaFct, ZeroSumsGiveZero) {
  World w(10, 3, 9u);
  for (int i = 0; i < 10; ++i) {
    w.sample.population(i)->set_ssdwp(0.0);
    // Overwrites the same lower triangle that World filled, diagonal included.
    for (int j = 0; j <= i; ++j) w.search->calculator().ssdp()(i, j) = 0.0f;
  }
  ASSERT_EQ(w.search->initial_grouping(), 1);
  w.search->build_frontiers();
  // With zero sums the F ratio would be 0 / 0. The result must be exactly 0, not NaN, in the full
  // and the incremental computation alike.
  EXPECT_EQ(w.search->full_fct(), 0.0);
  ASSERT_EQ(w.search->random_move(), 1);
  EXPECT_EQ(w.search->incremental_fct(), 0.0);
}

// Hand-over files of a first engine run (fixture) against AMOVA computed from the gene copies
// themselves by numpy.
TEST(AmovaFct, MatchesIndependentAmovaOnFixture) {
  testsupport::TempDir dir;
  // The test works on copies, because read_ssdp_matrix deletes the file it reads.
  for (const char* f : {"nbgenecopies.txt", "SSDWP.txt", "SSDP_matrix.txt"})
    testsupport::write_file(f, testsupport::read_file(testsupport::fixture(std::string("gui/fct/") + f)));
  const int P = 9;
  Sample sample;
  // Coordinates are all 0 since no graph is built; the groupings come from the expected file.
  for (int i = 0; i < P; ++i) sample.add_population(0, 0, "p", i);
  {
    std::ifstream n("nbgenecopies.txt"), w("SSDWP.txt");
    for (int i = 0; i < P; ++i) {
      int c;
      double s;
      n >> c;
      w >> s;
      sample.population(i)->set_gene_copies(c);
      sample.population(i)->set_ssdwp(s);
    }
  }
  std::ifstream expected(testsupport::fixture("gui/fct/expected.txt"));
  std::string line;
  int rows = 0;
  TAmovaFCT c;
  // The number of populations must be known before the matrix is read.
  c.set_sizes(2, P);
  ASSERT_EQ(c.read_ssdp_matrix(), 1);
  EXPECT_FALSE(std::ifstream("SSDP_matrix.txt").good());  // deleted after reading
  while (std::getline(expected, line)) {
    std::istringstream in(line);
    // A row holds nine group indices, then F_CT, F_ST, F_SC and the three variance components.
    std::vector<int> g(P);
    for (int& x : g) in >> x;
    double fct, fst, fsc, sa, sb, sc;
    in >> fct >> fst >> fsc >> sa >> sb >> sc;
    // Groups are numbered from 0, so a highest index of 2 means three groups.
    const int K = *std::max_element(g.begin(), g.end()) + 1;
    std::vector<std::vector<TPopulation*>> members(static_cast<std::size_t>(K));
    int N = 0;
    for (int i = 0; i < P; ++i) {
      members[static_cast<std::size_t>(g[static_cast<std::size_t>(i)])].push_back(sample.population(i));
      N += sample.population(i)->gene_copies();
    }
    // One calculator serves all rows, so the sums of the previous grouping are cleared before the
    // next one is set.
    c.reset_sums();
    c.set_group_members(std::move(members));
    EXPECT_NEAR(c.compute_fct(K, P, N), fct, 1e-9) << line;
    EXPECT_NEAR(c.fst(), fst, 1e-9);
    EXPECT_NEAR(c.fsc(), fsc, 1e-9);
    EXPECT_NEAR(c.sigma_a(), sa, 1e-9);
    EXPECT_NEAR(c.sigma_b(), sb, 1e-9);
    EXPECT_NEAR(c.sigma_c(), sc, 1e-9);
    ++rows;
  }
  // Without this count a missing or cut-off expected file would let the test pass with few
  // comparisons or none.
  EXPECT_EQ(rows, 5);
}

TEST(AmovaFct, ManyCandidateEvaluationsStayFinite) {
  // 20000 candidate evaluations with undo on 400 populations (speed: see the search benchmark)
  World w(400, 8, 21u);
  ASSERT_EQ(w.search->initial_grouping(), 1);
  w.search->build_frontiers();
  w.search->full_fct();
  // Once a term is infinite or NaN the sum can never become finite again, so one check after the
  // loop covers all candidates.
  double sink = 0;
  for (int step = 0; step < 20000; ++step) {
    ASSERT_EQ(w.search->random_move(), 1);
    sink += w.search->incremental_fct();
    // As each move is undone, the first frontiers stay valid throughout and are not rebuilt.
    w.search->undo_move();
  }
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace

namespace {

TEST(Grouping, SameStreamSameGroupingAndThreeDrawsPerAttempt) {
  std::vector<int> first;
  for (int run = 0; run < 2; ++run) {
    // Each World restarts ran3 and draws the same sites from seed 4, so both runs must agree
    // population by population.
    World w(25, 3, 4u);
    ASSERT_EQ(w.search->initial_grouping(), 1);
    std::vector<int> idx;
    for (int i = 0; i < 25; ++i) idx.push_back(w.sample.population(i)->group_index());
    if (run == 0)
      first = idx;
    else
      EXPECT_EQ(idx, first);
  }

  // Once every group has two members, every attempt is valid and a move takes three numbers.
  World w(20, 2, 8u);
  ASSERT_EQ(w.search->initial_grouping(), 1);
  w.search->build_frontiers();
  TGroup* g = w.search->current_groups();
  // The start is 19 and 1 members. A move out of the single-member group would empty it, so the
  // first valid move gives 18 and 2 and ends the loop.
  while (g[0].member_count() < 2 || g[1].member_count() < 2) {
    ASSERT_EQ(w.search->random_move(), 1);
    w.search->build_frontiers();
  }
  long seed = -1;
  ran3(&seed);
  ASSERT_EQ(w.search->random_move(), 1);
  // The number that follows the move's own draws; it marks how far the move advanced the sequence.
  const double after = ran3(w.search->random_seed());
  seed = -1;
  ran3(&seed);
  // Replays the sequence from the same restart and skips three numbers. If an attempt drew more or
  // fewer than three, the next number would not match.
  for (int k = 0; k < 3; ++k) ran3(&seed);
  EXPECT_EQ(after, ran3(&seed));
}

TEST(AmovaFct, ShortMatrixFileAndTooManyGroupsAreRefused) {
  testsupport::TempDir dir;
  // Three populations need 1 + 2 + 3 = 6 values in the lower triangle, but the file ends after the
  // second row with 3.
  testsupport::write_file("SSDP_matrix.txt", "1 2 3 \n\n1.00000 \n2.00000 3.00000 \n");
  TAmovaFCT c;
  c.set_sizes(2, 3);
  EXPECT_EQ(c.read_ssdp_matrix(), 0);
  // A refused file is deleted as well, so a second attempt cannot succeed without a new file.
  EXPECT_EQ(c.read_ssdp_matrix(), 0);  // the file is gone

  // more groups than the tables hold: nothing is computed
  Sample s;
  for (int i = 0; i < 3; ++i) s.add_population(0, 0, "p", i);
  // One vector per group, all empty: the group count alone must lead to the refusal.
  std::vector<std::vector<TPopulation*>> members(101);
  c.set_group_members(std::move(members));
  EXPECT_EQ(c.compute_fct(101, 3, 30), 0.0);
}

}  // namespace
