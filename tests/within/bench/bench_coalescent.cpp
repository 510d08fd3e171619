// The coalescent loop of Tajima's test: replicates per second (items_per_second) for a DNA
// sample of 50 gene copies and 500 usable sites.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/haplodef.h"
#include "engine/within/popul_dna.h"
#include "tests/support/bench_workdir.h"

namespace {

void BM_TajimaReplicates(benchmark::State& state) {
  const benchsupport::WorkDir dir;
  // Ten haplotypes of 500 sites, five copies each, a few differences apart.
  std::vector<std::unique_ptr<HaploDef>> defs;
  PopulDNA p;
  p.name = "bench";
  p.profile.DataType = DNA;
  long seed = -2024;
  ran3(&seed);
  const std::string bases = "ACGT";
  std::string reference(500, 'A');
  for (char& c : reference) c = bases[static_cast<std::size_t>(ran3_index(4, &seed))];
  for (int i = 0; i < 10; ++i) {
    // defs owns the haplotypes while the sample's list receives raw pointers. Being declared
    // before p, defs is destroyed after it, and growth of the vector does not move the pointed-to
    // objects.
    defs.push_back(std::make_unique<HaploDef>());
    defs.back()->id = "h" + std::to_string(i);
    defs.back()->data = reference;
    // Draws may repeat a site or hit one that is already T, so a haplotype differs from the
    // reference at 0 to 3 sites.
    for (int m = 0; m < 3; ++m) defs.back()->data[static_cast<std::size_t>(ran3_index(500, &seed))] = 'T';
    p.haplo_list.emplace_back(defs.back().get(), 5);
  }
  // These totals are set by hand and must follow the loop above: 10 entries of 5 copies make 50.
  p.sample_size = 50.0f;
  p.entry_count = 10;
  // A stream without a buffer discards whatever is written to it, so no result file enters the
  // timing.
  std::ostream discard(nullptr);
  settings s;
  s.ResultStream = &discard;
  s.TaskNumber = 0x40;
  s.PrintHeaders = 0;
  s.UseOriginalHaplotypicInformation = 0;
  s.AllowedLevelOfMissingData = 0.05f;
  s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0f;
  const int replicates = 100;
  s.NumSimulFuTest = replicates;
  for (auto _ : state) {
    p.test_methods(s);
    benchmark::DoNotOptimize(p.TajimaD);
  }
  state.SetItemsProcessed(state.iterations() * replicates);
}
BENCHMARK(BM_TajimaReplicates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
