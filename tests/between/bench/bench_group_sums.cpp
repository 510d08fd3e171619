// The groups' pair sums of the population SSD matrix for one permutation of populations among
// groups: P populations with integral entries (pairwise differences), group sizes as the
// arguments. "listed_order" is the sum the designs formed before, member after member of each
// group in listed order (kept here as the reference); "pair_sums" is GroupPairSums. Each
// iteration takes the next of 64 shuffled groupings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/between/group_pair_sums.h"
#include "engine/core/trimat.h"
#include "engine/data/population.h"

namespace {

struct Groupings {
  TriMat m;
  std::vector<std::unique_ptr<Population>> pops;
  std::vector<std::vector<std::vector<Population*>>> rounds;

  Groupings(int P, const std::vector<int>& sizes) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> entry(0, 16000);
    m.create(P);
    for (int i = 0; i < P; ++i)
      for (int j = 0; j <= i; ++j) m(i, j) = static_cast<float>(entry(rng));
    std::vector<Population*> order;
    for (int i = 0; i < P; ++i) {
      pops.push_back(std::make_unique<Population>());
      pops.back()->sample_number = i;
      order.push_back(pops.back().get());
    }
    for (int r = 0; r < 64; ++r) {
      std::shuffle(order.begin(), order.end(), rng);
      std::vector<std::vector<Population*>> groups;
      std::size_t next = 0;
      for (int n : sizes) {
        groups.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(next),
                            order.begin() + static_cast<std::ptrdiff_t>(next + static_cast<std::size_t>(n)));
        next += static_cast<std::size_t>(n);
      }
      rounds.push_back(groups);
    }
  }
};

std::vector<int> sizes_of(const benchmark::State& state) {
  const int P = static_cast<int>(state.range(0));
  const int K = static_cast<int>(state.range(1));
  const bool lopsided = state.range(2) != 0;
  // Lopsided: one group holds all but K - 1 populations, as a first grouping that spreads from a seed.
  std::vector<int> sizes(static_cast<std::size_t>(K), lopsided ? 1 : P / K);
  sizes[0] = lopsided ? P - (K - 1) : P - (K - 1) * (P / K);
  return sizes;
}

void BM_ListedOrder(benchmark::State& state) {
  const Groupings data(static_cast<int>(state.range(0)), sizes_of(state));
  std::size_t r = 0;
  for (auto _ : state) {
    double all = 0.0;
    for (const auto& group : data.rounds[r++ % data.rounds.size()]) {
      double s = 0.0;
      for (std::size_t i = 0; i < group.size(); ++i) {
        const int a = group[i]->sample_number;
        s += data.m(a, a);
        for (std::size_t j = i + 1; j < group.size(); ++j) s += data.m(a, group[j]->sample_number);
      }
      all += s;
    }
    benchmark::DoNotOptimize(all);
  }
}

void BM_PairSums(benchmark::State& state) {
  const Groupings data(static_cast<int>(state.range(0)), sizes_of(state));
  GroupPairSums sums;
  std::vector<double> out;
  std::size_t r = 0;
  for (auto _ : state) {
    sums.sums(data.m, data.rounds[r++ % data.rounds.size()], out);
    benchmark::DoNotOptimize(out.data());
  }
  if (!sums.exact()) state.SkipWithError("the sums were not taken as exact");
}

#define GROUPINGS(b)                      \
  BENCHMARK(b)                            \
      ->ArgNames({"P", "K", "lopsided"})  \
      ->Args({1600, 2, 0})                \
      ->Args({1600, 2, 1})                \
      ->Args({1600, 10, 0})               \
      ->Args({200, 4, 0})                 \
      ->Unit(benchmark::kMicrosecond)
GROUPINGS(BM_ListedOrder);
GROUPINGS(BM_PairSums);

}  // namespace

BENCHMARK_MAIN();
