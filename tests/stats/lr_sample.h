#pragma once
// Two-locus samples of unphased genotypes for the likelihood-ratio test of linkage
// disequilibrium: alleles one character per locus, r the recessive allele of both loci.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "tests/within/exact_fixture.h"

namespace lrtest {

using exacttest::Genotype;
using exacttest::Sample;

// EM settings of every run: a few starts, a tight stop.
inline void lr_settings(settings& s, bool recessive) {
  s.EpsilonValue = 1e-7f;
  s.MaximumNumOfIterationsEM = 5000;
  s.InitialCondEMLD = 5;  // as many as the reference script
  s.MakeExactTestLD = 1;
  s.RecessiveAllelesEM = recessive ? 1 : 0;
}

inline std::unique_ptr<Sample> lr_sample(const std::vector<Genotype>& genotypes, settings& s, bool recessive) {
  auto smp = std::make_unique<Sample>();
  datatest::recessive_first(smp->adb, 2);
  smp->genotypes(genotypes);
  smp->pop.recessive_em = recessive ? 1 : 0;
  smp->pop.phen_db.convert_freq_to_real();
  smp->pop.evaluate_polymorphism(s);
  smp->pop.update_allele_freq();
  return smp;
}

// P of the pair test the settings choose, on the stream seeded with seed (below 0); its s.e. is
// left in PrecisionOnPValueLD.
inline float pair_p(Sample& smp, settings& s, long permutations, long seed, long* failures = nullptr,
                    float* observed = nullptr) {
  initialize_ran3(seed);
  int subset[3] = {2, 0, 1};
  long done = 0;
  float statistic = 0.0f;
  const float P = s.RecessiveAllelesEM
                      ? smp.pop.calc_link_dis_recess(subset, smp.pop.phen_db, s, done, statistic, permutations, 5000)
                      : smp.pop.calc_link_dis_prob(subset, smp.pop.phen_db, s, done, statistic, permutations, 5000);
  if (failures != nullptr) *failures = smp.pop.link_failures;
  if (observed != nullptr) *observed = statistic;
  return P;
}

// n individuals of two haplotypes drawn from the frequencies of the nine haplotypes over r, a, b
// (first locus) and r, c, d (second), in that order; with recessive, r is hidden in heterozygotes.
inline std::vector<Genotype> simulate(std::mt19937& rng, int n, const std::vector<double>& freq, bool recessive) {
  const char first[3] = {'r', 'a', 'b'}, second[3] = {'r', 'c', 'd'};
  std::discrete_distribution<int> draw(freq.begin(), freq.end());
  const auto shown = [&](char& x, char& y) {
    if (!recessive) return;
    if (x == 'r') x = y;
    if (y == 'r') y = x;
  };
  std::vector<Genotype> g;
  for (int i = 0; i < n; ++i) {
    const int h1 = draw(rng), h2 = draw(rng);
    char a1 = first[h1 / 3], a2 = first[h2 / 3], b1 = second[h1 % 3], b2 = second[h2 % 3];
    shown(a1, a2);
    shown(b1, b2);
    g.push_back({std::string{a1, b1}, std::string{a2, b2}, 1});
  }
  return g;
}

// Haplotype frequencies of two loci in linkage equilibrium.
inline std::vector<double> equilibrium(const std::vector<double>& p, const std::vector<double>& q) {
  std::vector<double> f;
  for (double x : p)
    for (double y : q) f.push_back(x * y);
  return f;
}

}  // namespace lrtest
