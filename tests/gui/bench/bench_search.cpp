// Moves of the annealing search on P populations in K groups (the two arguments): a random move,
// its incremental F_CT, then commit and frontier rebuild (accepted) or undo (rejected), half of
// each. As in the search, every 10 000 moves start again from a new initial grouping (not timed).
// The third argument: 1 for integral sums of squares (what the engine gives for pairwise
// differences and squared size differences, the search's two distances), 0 for fractional ones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>

#include "engine/core/numerics.h"
#include "gui/amova_fct.h"
#include "gui/frontier.h"

namespace {

void BM_SearchMoves(benchmark::State& state) {
  const int P = static_cast<int>(state.range(0));
  const int K = static_cast<int>(state.range(1));
  const bool integral = state.range(2) != 0;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Sample sample;
  for (int i = 0; i < P; ++i) sample.add_population(u(rng), u(rng), "p", i);
  TFrontier search(&sample, K);
  std::ostringstream quiet;
  std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
  const int built = search.build_graph();
  std::cout.rdbuf(out);
  if (!built) {
    state.SkipWithError("no neighbour graph");
    return;
  }
  for (int i = 0; i < P; ++i) {
    sample.population(i)->set_gene_copies(10 + i % 20);
    sample.population(i)->set_ssdwp(40.0 * sample.population(i)->gene_copies());
  }
  TAmovaFCT& c = search.calculator();
  c.set_sizes(K, P);
  c.set_ssdp_size(P);
  for (int i = 0; i < P; ++i) {
    c.ssdp()(i, i) = static_cast<float>(sample.population(i)->ssdwp());
    for (int j = 0; j < i; ++j) {
      const double v = u(rng) * 50.0 * (10 + i % 20) * (10 + j % 20);
      c.ssdp()(i, j) = static_cast<float>(integral ? std::round(v) : v);
    }
  }
  long seed = -1;
  ran3(&seed);
  auto start_process = [&] {
    search.initial_grouping();
    search.build_frontiers();
    search.full_fct();
  };
  start_process();

  int step = 0;
  for (auto _ : state) {
    if (step == 10000) {
      state.PauseTiming();
      start_process();
      step = 0;
      state.ResumeTiming();
    }
    if (!search.random_move()) {
      state.SkipWithError("no move");
      break;
    }
    benchmark::DoNotOptimize(search.incremental_fct());
    if (++step % 2 == 0) {
      search.commit_move();
      search.build_frontiers();
    } else {
      search.undo_move();
    }
  }
  state.counters["moves_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SearchMoves)
    ->ArgNames({"P", "K", "integral"})
    ->Args({50, 10, 1})
    ->Args({200, 10, 1})
    ->Args({800, 10, 1})
    ->Args({200, 10, 0})
    ->Args({800, 10, 0});

}  // namespace

BENCHMARK_MAIN();
