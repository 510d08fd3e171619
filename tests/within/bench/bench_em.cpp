// EM estimation of haplotype frequencies on 200 unphased individuals of 10 biallelic loci; items
// are EM iterations (one E and one M step over every phase resolution).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "tests/within/exact_test_util.h"

namespace {

constexpr int kSteps = 20;

void BM_EmTenLoci(benchmark::State& state) {
  exacttest::Sample sample;
  long seed = -2024;
  std::vector<exacttest::Genotype> individuals;
  for (int i = 0; i < 200; ++i) {
    std::string c1, c2;
    for (int l = 0; l < 10; ++l) {
      // Heterozygous at about a third of the loci.
      c1 += ran3(&seed) < 0.6 ? 'A' : 'a';
      c2 += ran3(&seed) < 0.75 ? c1.back() : (c1.back() == 'A' ? 'a' : 'A');
    }
    individuals.push_back({c1, c2, 1});
  }
  sample.genotypes(individuals);
  sample.pop.phen_db.convert_freq_to_real();
  settings s;
  s.EpsilonValue = 0.0f;  // never converges: every start makes kSteps iterations
  initialize_ran3(-5);
  for (auto _ : state) {
    TPhenDB phen(sample.pop.phen_db);
    TPopHaploDB hapl;
    int improvements = 0;
    benchmark::DoNotOptimize(sample.pop.calc_ML_hapl_freq(phen, hapl, s, improvements, 0, 1, kSteps));
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_EmTenLoci)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
