#pragma once
// The mismatch distribution as numbers: moments and raggedness of observed counts, the expected
// counts of the sudden-expansion model and the pooled chi-square test.
#include <cstdint>
#include <vector>

struct MismatchMoments {
  double mean = 0.0;
  double variance = 0.0;
  double theta0 = 0.0;
  double tau = 0.0;
  double raggedness = 0.0;
  double pairs = 0.0;  // S0
};

// x[d] for d = 0 .. D: pairs of gene copies at distance d.
MismatchMoments mismatch_moments(const std::vector<std::int64_t>& x);

// Expected counts for d = 0 .. last under the sudden-expansion model:
// S0 sum_{j <= d} Pois(j; tau) theta0^(d - j) / (theta0 + 1)^(d - j + 1); all 0 when theta0 <= 0.
std::vector<float> expected_mismatch(double theta0, double tau, double S0, int last);

struct MismatchTest {
  double chi2 = 0.0;
  double p = 0.0;  // -1 when df < 1
  int df = 0;
};

// Chi-square over classes 0 .. c, classes with expected counts below 5 pooled; df = K - 2 with K
// the classes whose pooled expected count exceeds 1.
MismatchTest mismatch_goodness_of_fit(const std::vector<std::int64_t>& observed, const std::vector<float>& expected,
                                      int c);
