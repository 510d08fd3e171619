// The distance matrix of generated DNA sequences (600 sequences of 1 000 sites, 1% of them
// changed from a common ancestor) by the pairwise difference, on one thread and on the default
// number of threads: the rows of the methods whose pairs never fail are shared among threads.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/row_threads.h"
#include "engine/core/trimat.h"
#include "engine/data/nucleotide_distances.h"

namespace {

std::vector<std::string> sequences(int n, int length) {
  std::mt19937 rng(1000);
  std::uniform_int_distribution<int> base(0, 3), site(0, length - 1);
  std::string ancestor(static_cast<std::size_t>(length), 'A');
  for (char& c : ancestor) c = "ACGT"[base(rng)];
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string s = ancestor;
    for (int m = 0; m < length / 100; ++m) s[static_cast<std::size_t>(site(rng))] = "ACGT"[base(rng)];
    out.push_back(s);
  }
  return out;
}

void BM_DnaMatrix(benchmark::State& state) {
  const std::vector<std::string> texts = sequences(600, 1000);
  std::vector<SequenceEntry> entries;
  for (const auto& t : texts) entries.push_back({t, 1});
  set_row_threads(static_cast<int>(state.range(1)));
  const int method = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BaseComposition comp;
    DnaPairResult work;
    TriMat t;
    int maxd = 0;
    if (dna_distance_matrix(entries, method, {}, comp, work, 0, 1000, t, maxd) != 1) {
      state.SkipWithError("matrix not computed");
      break;
    }
    benchmark::DoNotOptimize(t.row(599));
  }
  set_row_threads(0);
  state.counters["pairs_per_second"] =
      benchmark::Counter(600.0 * 599.0 / 2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Method 0 (pairwise difference) and 1 (Jukes and Cantor, one thread whatever is set); threads 1
// and the default (0).
BENCHMARK(BM_DnaMatrix)->ArgNames({"method", "threads"})->Args({0, 1})->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
