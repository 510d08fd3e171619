// The number of alleles of a sample under the Ewens sampling formula: the shared table of B
// numbers, the expected number of alleles, theta from the number of alleles with its interval,
// and the probabilities of fewer than, or exactly, k alleles.
#include <cmath>
#include <limits>

#include "engine/within/popgenetics.h"
#include "engine/within/stirling.h"

BnumMat PopGenetics::BMat;
char PopGenetics::_B_num_exist = 0;

int PopGenetics::get_B_num_mat() {
  if (_B_num_exist) return 1;
  _B_num_exist = static_cast<char>(BMat.re_allocate_matrix(200, 80));
  return _B_num_exist;
}

int PopGenetics::clean_bnum() { return BMat.re_allocate_matrix(5, 5); }

bool PopGenetics::table_for(int n, int k) {
  if (n < BMat.n && k < BMat.kmax) return true;
  if (n + 10 > 2000 || k + 10 > 500 ||
      !BMat.re_allocate_matrix(static_cast<short>(n + 10), static_cast<short>(k + 10))) {
    _B_num_exist = 0;
    return false;
  }
  return true;
}

double PopGenetics::k_est(const float& theta, const int& n) {
  if (!(theta > 0.0f)) return 1.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += theta / (theta + static_cast<double>(i));
  return sum;
}

double PopGenetics::proba_less_than_k(const int& k, const int& n, const float& theta) {
  if (!(theta > 0.0f)) return k > 1 ? 1.0 : 0.0;
  return std::exp(ln_ewens_sum(BMat, n, 1, k - 1, theta));
}

double PopGenetics::proba_exactly_k(const int& k, const int& n, const float& theta) {
  if (!(theta > 0.0f)) return k == 1 ? 1.0 : 0.0;
  return std::exp(ln_ewens_probability(BMat, n, k, theta));
}

namespace {

constexpr double kTolerance = 1e-7;
constexpr int kMaxSteps = 10000;
// Bracket widening stops there: a probability that never crosses its target gives no limit.
constexpr int kMaxWidening = 200;

// The limit where the decreasing p(t) crosses target, from a start at t0; NaN when no bracket.
template <class P>
double confidence_limit(double t0, double target, P p) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double lo = t0, hi = t0;
  for (int w = 0; p(lo) < target; lo /= 3.0)
    if (++w > kMaxWidening) return nan;
  for (int w = 0; p(hi) > target; hi *= 3.0)
    if (++w > kMaxWidening) return nan;
  double mid = t0;
  for (int step = 0; std::fabs(hi - lo) > kTolerance && step < kMaxSteps; ++step) {
    mid = (hi + lo) / 2.0;
    const double v = p(mid);
    if (std::isnan(v)) return v;
    if (v > target)
      lo = mid;
    else
      hi = mid;
  }
  return mid;
}

}  // namespace

float& PopGenetics::theta_k(const int& n, const int& k, const float& alpha) {
  if (k <= 1) {
    ThetaK = ThetaKLow = ThetaKHigh = 0.0f;
    return ThetaK;
  }
  double lo = 0.1, hi = 10.0;
  for (int w = 0; k_est(static_cast<float>(lo), n) > k && w < kMaxWidening; ++w) lo /= 10.0;
  for (int w = 0; k_est(static_cast<float>(hi), n) < k && w < kMaxWidening; ++w) hi *= 10.0;
  double mid = lo;
  for (int step = 0; hi - lo > kTolerance && step < kMaxSteps; ++step) {
    mid = (hi + lo) / 2.0;
    if (k >= k_est(static_cast<float>(mid), n))
      lo = mid;
    else
      hi = mid;
  }
  ThetaK = static_cast<float>(mid);

  // The interval is not computed for large samples or without a table holding row n, column k.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  if (n >= 2000 || k >= 1000 || !table_for(n, k)) {
    ThetaKLow = ThetaKHigh = nan;
    return ThetaK;
  }
  const double half = alpha / 2.0;
  const double upper = confidence_limit(ThetaK, half, [&](double t) {
    return std::exp(ln_ewens_sum(BMat, n, 1, k - 1, t));
  });
  const double lower = confidence_limit(ThetaK, 1.0 - half, [&](double t) {
    return std::exp(ln_ewens_sum(BMat, n, 1, k, t));
  });
  ThetaKHigh = std::isfinite(upper) ? static_cast<float>(upper) : nan;
  ThetaKLow = std::isfinite(lower) ? static_cast<float>(lower) : nan;
  return ThetaK;
}
