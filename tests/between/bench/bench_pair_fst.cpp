// Pairwise F_ST with its permutation test: 50 populations of 40 gene copies over 30 haplotypes,
// 1 000 permutations per pair (1 225 pairs).
#include <benchmark/benchmark.h>


#include "engine/between/amova.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/bench_workdir.h"

namespace {

// Copies are drawn from a window of 15 haplotypes that moves by 5 with p % 3, giving indices 0-14,
// 5-19 or 10-24, so populations overlap but differ between the three kinds. The fixed seed repeats
// the same data in each run.
amovatest::CaseData make_case() {
  amovatest::CaseData c;
  const int H = 30;
  c.d.assign(H, std::vector<double>(H, 0.0));
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < H; ++j) c.d[i][j] = i == j ? 0.0 : 1 + (i * 5 + j * 5) % 7;
  long seed = -777;
  for (int p = 0; p < 50; ++p) {
    c.groups.push_back(1);
    std::vector<int> row(H, 0);
    for (int g = 0; g < 40; ++g) ++row[ran3_index(H / 2, &seed) + (p % 3) * (H / 6)];
    c.counts.push_back(row);
  }
  return c;
}

// Project and job are both built inside the loop, so their set-up is part of the time.
void BM_PairwiseFst(benchmark::State& state) {
  const benchsupport::WorkDir dir;
  const amovatest::CaseData c = make_case();
  for (auto _ : state) {
    amovatest::Project pr(c);
    pr.s.TaskNumber = 0x400;
    pr.s.NumPermutationsFST = 1000;
    pr.s.TestSignificancePairewiseFST = 1;
    Amova job(pr.s);
    benchmark::DoNotOptimize(job.NumPermutations);
  }
}
BENCHMARK(BM_PairwiseFst)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
