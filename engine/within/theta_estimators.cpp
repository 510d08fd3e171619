// Theta from the segregating sites, from the mean number of pairwise differences and from the
// homozygosity; the homozygosity F, the gene diversity and its standard deviation.
#include <cfloat>
#include <cmath>

#include "engine/within/hapl_freq.h"
#include "engine/within/popgenetics.h"

namespace {

// A count of 1 or more stands for count / n; a value below 1 is already a frequency.
double frequency(double value, double n) { return value >= 1.0 ? value / n : value; }

// Gene diversity from F for k classes in n gene copies.
// One gene copy has no diversity, before the rule for every copy different.
double gene_diversity_of(double F, int k, float n) {
  // Example: F = 0.5 with k = 2 and n = 10 gives 0.5 * 10 / 9 = 0.556. The cap at 1 takes effect
  // when F is below 1 / n, as F = 0.05 with n = 10 gives 1.056.
  if (n <= 1.0f) return 0.0;
  if (static_cast<float>(k) == n) return 1.0;
  const double H = (1.0 - F) * n / (n - 1.0);
  return H > 1.0 ? 1.0 : H;
}

// Solves g(t) = 1/h - 1 for t by false position. For h = 0.5, b is 1, so the ends are 0.001 and 2,
// and the first x is about 0.769; g(x) is about 1.03, above b, so x becomes the new upper end.
float theta_from_homozygosity(float h) {
  auto g = [](float t) { return t * (1.0f + 2.0f * (1.0f + t) / ((2.0f + t) * (3.0f + t))); };
  const float b = 1.0f / h - 1.0f;
  float lo = b > 1.0f ? b - 1.0f : 0.001f;
  // For positive t, g(t) exceeds t, so b + 1 lies above the root.
  float hi = b + 1.0f;
  float glo = g(lo), ghi = g(hi);
  float x = hi;
  for (int i = 0; i < 1000; ++i) {
    // Equal end values would make the next division one by zero; x then keeps its last estimate.
    if (ghi == glo) break;
    x = hi - (ghi - b) * (hi - lo) / (ghi - glo);
    const float gx = g(x);
    if (gx - b > 0.0f) {
      hi = x;
      ghi = gx;
    } else {
      lo = x;
      glo = gx;
    }
    // Written as a negation so that a NaN also ends the loop.
    if (!(std::fabs(gx - b) > 1e-7f)) break;
  }
  return x;
}

float sd_theta_hom(float s, float t, float h) {
  return s * (t + 2.0f) * (t + 2.0f) * (t + 3.0f) * (t + 3.0f) /
         ((t + 1.0f) * h * h * ((t + 4.0f) * (t + 2.0f) * (t + 3.0f) + 10.0f * (t + 2.0f) + 4.0f));
}

}  // namespace

// For n = 5, a1 = 1 + 1/2 + 1/3 + 1/4 = 2.083, so S = 10 gives theta 4.8. With n below 2 the loop
// adds nothing and both results are 0.
float& PopGenetics::theta_S(const int& n, const int& S) {
  float a1 = 0.0f, a2 = 0.0f;
  for (int i = 1; i < n; ++i) {
    a1 += 1.0f / static_cast<float>(i);
    a2 += 1.0f / (static_cast<float>(i) * static_cast<float>(i));
  }
  if (a1 > 0.0f) {
    const float s = static_cast<float>(S);
    ThetaS = s / a1;
    SDThetaS = std::sqrt((a1 * a1 * s + a2 * s * s) / (a1 * a1 * (a1 * a1 + a2)));
  } else {
    ThetaS = SDThetaS = 0.0f;
  }
  return ThetaS;
}

float& PopGenetics::theta_pi(const float& pi) {
  const float n = sample_size;
  // Both coefficients divide by n - 1, so smaller samples leave here with zeros.
  if (n < 2.0f) {
    ThetaPi = SDThetaPi = 0.0f;
    return ThetaPi;
  }
  const float b1 = (n + 1.0f) / (3.0f * (n - 1.0f));
  const float b2 = 2.0f * (n * n + n + 3.0f) / (9.0f * n * (n - 1.0f));
  ThetaPi = pi;
  SDThetaPi = std::sqrt(b1 * pi + b2 * pi * pi);
  return ThetaPi;
}

double PopGenetics::sum_of_squared_frequencies() const {
  double F = 0.0;
  for (const PHaploDef& e : haplo_list) {
    const double p = frequency(e.count, sample_size);
    F += p * p;
  }
  return F;
}

float& PopGenetics::calc_F() {
  SampleF = static_cast<float>(sum_of_squared_frequencies());
  return SampleF;
}

// Unlike the version without arguments, this returns the sum and leaves SampleF alone.
double PopGenetics::calc_F(AHaplFreqList& list) {
  double F = 0.0;
  for (int i = 0; i < list.size(); ++i) {
    const double p = frequency(list[i].first, sample_size);
    F += p * p;
  }
  return F;
}

float& PopGenetics::calc_sample_homozygosity() {
  calc_F();
  // Takes the sum again in double: SampleF has already been rounded to float.
  const double H = gene_diversity_of(sum_of_squared_frequencies(), static_cast<int>(haplo_list.size()), sample_size);
  GeneDiversity = static_cast<float>(H);
  Homozygosity = static_cast<float>(1.0 - H);
  return Homozygosity;
}

float PopGenetics::calc_sample_homozygosity(AHaplFreqList& list) {
  return static_cast<float>(1.0 - gene_diversity_of(calc_F(list), list.size(), sample_size));
}

float& PopGenetics::calc_sample_sd_heterozygosity() {
  calc_F();
  const double F = sum_of_squared_frequencies();
  const double n = sample_size;
  if (n > 1.0) {
    double P3 = 0.0;
    for (const PHaploDef& e : haplo_list) {
      const double p = frequency(e.count, n);
      P3 += p * p * p;
    }
    // Two haplotypes at frequency 0.5 with n = 4 give F = 0.5 and P3 = 0.25, hence a variance of
    // 0.25 * 2 / 12 = 0.0417 and a deviation of 0.204.
    const double var = (2.0 * (n - 2.0) * (P3 - F * F) + F - F * F) * 2.0 / (n * (n - 1.0));
    SDGeneDiversity = static_cast<float>(std::sqrt(var));
  } else {
    SDGeneDiversity = 0.0f;
  }
  return SDGeneDiversity;
}

namespace {

// theta(H) and its s.d. from the homozygosity h.
float set_theta_hom(PopGenetics& p, float h) {
  if (h == 1.0f) {
    p.ThetaHom = p.SDThetaHom = 0.0f;
  } else if (h <= 0.0f) {
    // The solver starts from 1/h, which has no finite value at h = 0; FLT_MAX stands for an
    // unbounded theta.
    p.ThetaHom = p.SDThetaHom = FLT_MAX;
  } else {
    p.ThetaHom = theta_from_homozygosity(h);
    p.SDThetaHom = sd_theta_hom(p.calc_sample_sd_heterozygosity(), p.ThetaHom, h);
  }
  return p.ThetaHom;
}

}  // namespace

float& PopGenetics::calc_theta_Hom() {
  if (static_cast<float>(haplo_list.size()) == sample_size)
    ThetaHom = FLT_MAX;
  else
    set_theta_hom(*this, calc_sample_homozygosity());
  return ThetaHom;
}

float PopGenetics::calc_theta_Hom(AHaplFreqList& list) {
  if (static_cast<float>(list.size()) == sample_size) return FLT_MAX;
  return set_theta_hom(*this, calc_sample_homozygosity(list));
}
