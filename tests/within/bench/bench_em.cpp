// EM estimation of haplotype frequencies on 200 unphased individuals of 10 biallelic loci; items
// are EM iterations (one E and one M step over every phase resolution). Then the phase
// resolution of long sequences and the likelihood-ratio test of linkage, which runs the EM per
// permutation.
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

// Unphased individuals of n_sites sites near one reference sequence, heterozygous at n_het of
// them, taken in as the engine takes them in (the alleles of each chromosome by site).
void long_sequences(exacttest::Sample& sample, int individuals, int n_sites, int n_het, long seed) {
  const auto site = [&] { return index_from_deviate(ran3(&seed), n_sites); };
  const auto base = [&] { return "ACGT"[index_from_deviate(ran3(&seed), 4)]; };
  std::string reference(static_cast<std::size_t>(n_sites), 'A');
  for (char& c : reference) c = base();
  for (int i = 0; i < individuals; ++i) {
    TPhenotype p;
    p.raw[0] = reference;
    for (int k = 0; k < 20; ++k) p.raw[0][static_cast<std::size_t>(site())] = base();
    p.raw[1] = p.raw[0];
    for (int k = 0; k < n_het; ++k) {
      char& c = p.raw[1][static_cast<std::size_t>(site())];
      c = c == 'A' ? 'C' : 'A';
    }
    p.count = 1.0f;
    sample.pop.phen_db.append(p);
  }
  sample.pop.profile.GenotypicData = 1;
  sample.pop.profile.GameticPhase = 0;
  sample.pop.sample_size = 2.0f * static_cast<float>(individuals);
  sample.pop.build_allele_vectors('\0');
}

// Phase resolution of 100 individuals of 2 000 sites with up to 8 heterozygous sites each; items
// are individuals.
void BM_PhaseResolutionLongSequences(benchmark::State& state) {
  exacttest::Sample sample;
  long_sequences(sample, 100, 2000, 8, -31);
  for (auto _ : state) {
    TPhenDB phen(sample.pop.phen_db);
    TPopHaploDB hapl;
    phen.build_all_genotypes(hapl, &sample.adb, 0);
    benchmark::DoNotOptimize(hapl.size());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PhaseResolutionLongSequences)->Unit(benchmark::kMillisecond);

// Likelihood-ratio test of linkage disequilibrium between two sites of 60 unphased individuals,
// 200 permutations of one site's alleles, each followed by an EM estimate on the pair; items are
// permutations.
void BM_LinkageLikelihoodRatio(benchmark::State& state) {
  exacttest::Sample sample;
  long_sequences(sample, 60, 4, 2, -47);
  settings s;
  s.InitialCondEMLD = 2;
  sample.pop.evaluate_polymorphism(s);
  sample.pop.update_allele_freq();
  initialize_ran3(-5);
  for (auto _ : state) {
    int subset[3] = {2, 0, 1};
    long done = 0;
    float statistic = 0.0f;
    benchmark::DoNotOptimize(sample.pop.calc_link_dis_prob(subset, sample.pop.phen_db, s, done, statistic, 200, 100));
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_LinkageLikelihoodRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
