// AMOVA with groups of populations: 292 haplotypes, 40 populations in 4 groups, the total number
// of gene copies as argument (2 000 and 8 000), 1 000 permutations per test (three tests).
// "per_permutation" is the job's time divided by the permutations made per test.
#include <benchmark/benchmark.h>


#include "engine/between/amova.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/bench_workdir.h"

namespace {

amovatest::CaseData make_case(int copies) {
  amovatest::CaseData c;
  const int H = 292;
  const int P = 40;
  c.d.assign(H, std::vector<double>(H, 0.0));
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < H; ++j) c.d[i][j] = i == j ? 0.0 : (i * 7 + j * 3) % 11 + 1;
  long seed = -4242;
  for (int p = 0; p < P; ++p) {
    c.groups.push_back(p % 4 + 1);  // interleaved groups
    std::vector<int> row(H, 0);
    for (int g = 0; g < copies / P; ++g) ++row[ran3_index(H / 2, &seed) + (p % 4) * (H / 8)];
    c.counts.push_back(row);
  }
  return c;
}

void BM_AmovaGroups(benchmark::State& state) {
  const benchsupport::WorkDir dir;
  const amovatest::CaseData c = make_case(static_cast<int>(state.range(0)));
  double made = 0.0;
  for (auto _ : state) {
    amovatest::Project pr(c);
    pr.s.NumPermutationsAMOVA = 1000;
    Amova job(pr.s);
    benchmark::DoNotOptimize(job.FCT);
    made += job.NumPermutations;
  }
  state.counters["per_permutation"] =
      benchmark::Counter(made, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AmovaGroups)->ArgName("copies")->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
