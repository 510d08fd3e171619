// AMOVA with groups of populations: 2 000 gene copies, 40 populations, 4 groups, 1 000
// permutations per test (three tests).
#include <benchmark/benchmark.h>


#include "engine/between/amova.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/bench_workdir.h"

namespace {

amovatest::CaseData make_case() {
  amovatest::CaseData c;
  const int H = 60;
  c.d.assign(H, std::vector<double>(H, 0.0));
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < H; ++j) c.d[i][j] = (i * 7 + j * 3) % 11 + (i == j ? 0 : 1);
  for (int i = 0; i < H; ++i) c.d[i][i] = 0.0;
  long seed = -4242;
  for (int p = 0; p < 40; ++p) {
    c.groups.push_back(p % 4 + 1);  // interleaved groups
    std::vector<int> row(H, 0);
    for (int g = 0; g < 50; ++g) ++row[ran3_index(H / 2, &seed) + (p % 4) * (H / 8)];
    c.counts.push_back(row);
  }
  return c;
}

void BM_AmovaGroups(benchmark::State& state) {
  const benchsupport::WorkDir dir;
  const amovatest::CaseData c = make_case();
  for (auto _ : state) {
    amovatest::Project pr(c);
    pr.s.NumPermutationsAMOVA = 1000;
    Amova job(pr.s);
    benchmark::DoNotOptimize(job.FCT);
  }
}
BENCHMARK(BM_AmovaGroups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
