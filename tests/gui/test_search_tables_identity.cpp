// The annealing moves with the exact per-group tables against the same search walking the member
// lists, in lockstep from the same seeds: the same moves, the same groups in the same order and
// the same candidate F_CT to the last bit, over several processes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/numerics.h"
#include "gui/amova_fct.h"
#include "gui/frontier.h"

bool accept_move(double new_fct, double current_fct, int step, long* seed);

namespace {

struct Search {
  Sample sample;
  std::unique_ptr<TFrontier> search;

  Search(int P, int K, bool integral, bool tables) {
    std::mt19937 rng(static_cast<unsigned>(P * 13 + K));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < P; ++i) sample.add_population(u(rng), u(rng), "p", i);
    search = std::make_unique<TFrontier>(&sample, K);
    testing::internal::CaptureStdout();
    const int built = search->build_graph();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(built, 1);
    TAmovaFCT& c = search->calculator();
    c.use_group_tables(tables);
    c.set_sizes(K, P);
    c.set_ssdp_size(P);
    for (int i = 0; i < P; ++i) {
      TPopulation* p = sample.population(i);
      p->set_gene_copies(8 + i % 23);
      p->set_ssdwp(31.0 * p->gene_copies());
      c.ssdp()(i, i) = static_cast<float>(p->ssdwp());
      for (int j = 0; j < i; ++j) {
        // Large sums, so that a change of summation order would show in the last bits.
        const double v = u(rng) * 3.0e5 * (8 + i % 23) * (8 + j % 23);
        c.ssdp()(i, j) = static_cast<float>(integral ? std::round(v) : v);
      }
    }
    long seed = -1;
    ran3(&seed);
  }
  double start_process() {
    EXPECT_EQ(search->initial_grouping(), 1);
    search->build_frontiers();
    return search->full_fct();
  }
};

std::vector<std::vector<int>> members(const TFrontier& f) {
  std::vector<std::vector<int>> out;
  for (int g = 0; g < f.nb_groups(); ++g) {
    std::vector<int> m;
    const TGroup& group = f.current_groups()[g];
    for (int k = 0; k < group.member_count(); ++k) m.push_back(group.at(k)->number());
    out.push_back(m);
  }
  return out;
}

// Every step of three processes: the mover, the candidate F_CT, the decision, the groups.
struct Step {
  int mover;
  double fct;
  bool accepted;
  std::vector<std::vector<int>> groups;
  bool operator==(const Step&) const = default;
};

// The random stream is the program's one stream: each search runs alone from the same seed.
std::vector<Step> run(int P, int K, bool integral, bool tables, bool& tables_used) {
  Search w(P, K, integral, tables);
  std::vector<Step> steps;
  tables_used = true;
  for (int process = 0; process < 3; ++process) {
    double current = w.start_process();
    tables_used = tables_used && w.search->calculator().group_tables_in_use();
    steps.push_back({-1, current, true, members(*w.search)});
    for (int step = 0; step < 3000; ++step) {
      EXPECT_EQ(w.search->random_move(), 1);
      const double candidate = w.search->incremental_fct();
      const bool accepted = accept_move(candidate, current, step, w.search->random_seed());
      if (accepted) {
        current = candidate;
        w.search->commit_move();
        w.search->build_frontiers();
      } else {
        w.search->undo_move();
      }
      steps.push_back({w.search->mover()->number(), candidate, accepted, members(*w.search)});
    }
    // The tables followed every commit: a full computation agrees with the committed value.
    EXPECT_NEAR(w.search->full_fct(), current, 1e-9);
    w.search->calculator().free_member_table();
  }
  return steps;
}

TEST(SearchTables, SameMovesAndBitIdenticalFctAsTheMemberWalk) {
  struct Case {
    int P, K;
    bool integral;
  };
  for (const Case c : {Case{40, 3, true}, Case{150, 10, true}, Case{150, 10, false}}) {
    SCOPED_TRACE(std::to_string(c.P) + " populations, " + std::to_string(c.K) + " groups" +
                 (c.integral ? "" : ", fractional sums"));
    bool fast_used = false, walk_used = true;
    const std::vector<Step> fast = run(c.P, c.K, c.integral, true, fast_used);
    const std::vector<Step> walk = run(c.P, c.K, c.integral, false, walk_used);
    EXPECT_EQ(fast_used, c.integral);
    EXPECT_FALSE(walk_used);
    ASSERT_EQ(fast.size(), walk.size());
    int accepted = 0;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      ASSERT_EQ(fast[i], walk[i]) << "step " << i << ": F_CT " << fast[i].fct << " against " << walk[i].fct;
      accepted += fast[i].accepted;
    }
    EXPECT_GT(accepted, 100);
  }
}

}  // namespace
