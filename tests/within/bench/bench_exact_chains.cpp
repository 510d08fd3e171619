// Markov chains of the exact tests: Hardy-Weinberg on a locus of four alleles (30 individuals)
// and linkage disequilibrium on a 2 x 3 table (30 gametes); items are chain steps.
#include <benchmark/benchmark.h>

#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "tests/within/exact_test_util.h"

namespace {

constexpr long kChain = 100000;

void BM_HardyWeinbergChain(benchmark::State& state) {
  exacttest::Sample sample;
  // The genotypes give allele counts of 17, 16, 13 and 14, together the 60 gene copies of 30
  // individuals.
  sample.genotypes({{"1", "1", 6}, {"1", "2", 3}, {"1", "3", 1}, {"1", "4", 1}, {"2", "2", 5},
                    {"2", "3", 2}, {"2", "4", 1}, {"3", "3", 4}, {"3", "4", 2}, {"4", "4", 5}});
  settings s;
  s.MarkovChainDememorisationStepsHW = 1000;
  // Seeding stays outside the timed loop and is not repeated between iterations.
  initialize_ran3(-11);
  long steps = 0;
  for (auto _ : state) {
    int subset[2] = {1, 0};
    benchmark::DoNotOptimize(sample.pop.make_hw_test2(kChain, s, steps, subset));
  }
  // The step count left by the last iteration stands for all of them. If it is 100000, each
  // iteration counts as 101000 items, dememorisation included.
  state.SetItemsProcessed(state.iterations() * (steps + s.MarkovChainDememorisationStepsHW));
}
BENCHMARK(BM_HardyWeinbergChain)->Unit(benchmark::kMillisecond);

void BM_LinkageChain(benchmark::State& state) {
  exacttest::Sample sample;
  // The first character picks the row and the second the column: rows A and a total 14 and 16,
  // columns B, b and c total 13, 9 and 8.
  sample.gametes({{"AB", 9}, {"Ab", 1}, {"Ac", 4}, {"aB", 4}, {"ab", 8}, {"ac", 4}});
  settings s;
  s.MarkovChainDememorisationStepsLD = 1000;
  initialize_ran3(-13);
  long steps = 0;
  for (auto _ : state) {
    int subset[3] = {2, 0, 1};
    // The arguments are set anew in each iteration, so a change made to them by the call could not
    // carry over.
    long L = kChain;
    benchmark::DoNotOptimize(sample.pop.calc_gam_des_prob2(subset, L, s, steps));
  }
  state.SetItemsProcessed(state.iterations() * (steps + s.MarkovChainDememorisationStepsLD));
}
BENCHMARK(BM_LinkageChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
