// Reading a generated DNA project and preparing its data (TaskNumber 0x1000): S samples of H
// haplotypes of L bases (the three arguments), every haplotype a new one given with its data, so
// that the project holds S x H distinct definitions. "per_sample" is the time divided by S: it
// stays the same as S grows when the reading is linear in the input. The genotypic case reads
// S samples of H individuals of known phase, every chromosome new, and converts them to
// haplotype definitions.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/run/project.h"
#include "tests/support/bench_workdir.h"

namespace {

std::string dna_project(int S, int H, int L, bool genotypic) {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> base(0, 3), site(0, L - 1);
  const char* const bases = "ACGT";
  std::string ancestor(static_cast<std::size_t>(L), 'A');
  for (char& c : ancestor) c = bases[base(rng)];
  auto mutant = [&] {
    std::string s = ancestor;
    for (int m = 0; m < L / 100 + 1; ++m) s[static_cast<std::size_t>(site(rng))] = bases[base(rng)];
    return s;
  };
  std::ostringstream os;
  os << "[Profile]\n  Title=\"generated\"\n  NbSamples=" << S << "\n  GenotypicData=" << (genotypic ? 1 : 0)
     << "\n  GameticPhase=1\n  DataType=DNA\n  LocusSeparator=NONE\n  MissingData='?'\n\n[Data]\n\n[[Samples]]\n";
  for (int p = 0; p < S; ++p) {
    os << "  SampleName=\"pop" << p + 1 << "\"\n  SampleSize=" << H << "\n  SampleData={\n";
    for (int h = 0; h < H; ++h) {
      if (genotypic)
        os << "    i" << p + 1 << "_" << h + 1 << "\t1\t" << mutant() << "\n    \t\t" << mutant() << "\n";
      else
        os << "    h" << p + 1 << "_" << h + 1 << "\t1\t" << mutant() << "\n";
    }
    os << "  }\n";
  }
  return os.str();
}

void read_and_prepare(benchmark::State& state, bool genotypic) {
  const int S = static_cast<int>(state.range(0));
  const benchsupport::WorkDir dir;
  const std::string text = dna_project(S, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), genotypic);
  std::ofstream("bench.zrp") << text;
  E.init_log_file("Zorvan.log");
  for (auto _ : state) {
    Project p;
    settings& s = p.run_settings();
    s.ProjectFileName = "bench.zrp";
    s.TaskNumber = genotypic ? 0x1 : 0x1000;
    if (p.open() != 1 || p.make_run_possible() != 1) {
      state.SkipWithError("project not read");
      break;
    }
    benchmark::DoNotOptimize(p.haplo_list().size());
  }
  E.reset_for_tests();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * S,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadHaplotypes(benchmark::State& state) { read_and_prepare(state, false); }
void BM_ReadGenotypes(benchmark::State& state) { read_and_prepare(state, true); }

BENCHMARK(BM_ReadHaplotypes)
    ->ArgNames({"S", "H", "L"})
    ->Args({25, 200, 1000})
    ->Args({100, 200, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGenotypes)
    ->ArgNames({"S", "H", "L"})
    ->Args({25, 100, 1000})
    ->Args({100, 100, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
