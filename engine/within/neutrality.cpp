// Tajima's D and its P value under the beta approximation, and Fu's Fs.
#include "engine/within/neutrality.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/core/errors.h"
#include "engine/within/popgenetics.h"
#include "engine/within/stirling.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TajimaConstants {
  double a1 = 0.0, a2 = 0.0, e1 = 0.0, e2 = 0.0;
};

// Builds the constants of the variance of Tajima's D from the sample size alone. It needs n of 2
// or more, since a1 is an empty sum at n = 1 and is then divided by. At n = 4, a1 = 1 + 1/2 + 1/3
// = 1.8333 and a2 = 1 + 1/4 + 1/9 = 1.3611. At n = 3, c1 and c2 both vanish, so e1 and e2 are 0
// and D would have no scale; this is why the callers refuse n below 4.
TajimaConstants tajima_constants(int n) {
  TajimaConstants t;
  for (int i = 1; i < n; ++i) {
    t.a1 += 1.0 / i;
    t.a2 += 1.0 / (static_cast<double>(i) * i);
  }
  const double dn = n;
  const double b1 = (dn + 1.0) / (3.0 * (dn - 1.0));
  const double b2 = 2.0 * (dn * dn + dn + 3.0) / (9.0 * dn * (dn - 1.0));
  const double c1 = b1 - 1.0 / t.a1;
  const double c2 = b2 - (dn + 2.0) / (t.a1 * dn) + t.a2 / (t.a1 * t.a1);
  t.e1 = c1 / t.a1;
  t.e2 = c2 / (t.a1 * t.a1 + t.a2);
  return t;
}

// Continued fraction of the incomplete beta function (modified Lentz).
double beta_fraction(double a, double b, double x) {
  constexpr double tiny = 1e-300;
  constexpr double eps = 1e-15;
  double c = 1.0;
  double d = 1.0 - (a + b) * x / (a + 1.0);
  // A denominator close to zero is replaced by tiny so that the reciprocal taken next stays
  // finite; the same guard follows each update of d and c below.
  if (std::fabs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  // Each pass applies the even and then the odd coefficient of the fraction. The loop ends once
  // the odd step changes h by a factor within eps of 1, or at the cap with the h reached so far.
  for (int m = 1; m <= 10000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < eps) break;
  }
  return h;
}

// ln of the sum of exp(v[i]) for i in [first, last), minus infinity when empty.
double log_sum_exp(const std::vector<double>& v, int first, int last) {
  double hi = -std::numeric_limits<double>::infinity();
  for (int i = first; i < last; ++i)
    if (v[static_cast<std::size_t>(i)] > hi) hi = v[static_cast<std::size_t>(i)];
  // With an empty range, or with every term minus infinity, hi is still minus infinity; going on
  // would compute infinity minus infinity and return NaN.
  if (!std::isfinite(hi)) return hi;
  double sum = 0.0;
  // Taking out the largest term makes the biggest exponential 1, so nothing overflows: two terms
  // of 1000 give 1000 + ln 2 = 1000.693, though exp(1000) does not fit a double.
  for (int i = first; i < last; ++i) sum += std::exp(v[static_cast<std::size_t>(i)] - hi);
  return hi + std::log(sum);
}

}  // namespace

double regularized_incomplete_beta(double a, double b, double x) {
  // The negated comparison also sends an x that is NaN here, giving 0.
  if (!(x > 0.0)) return 0.0;
  if (!(x < 1.0)) return 1.0;
  // The factor x^a (1 - x)^b / B(a, b) is formed in logarithms because the gamma functions
  // overflow for large arguments; log1p keeps the precision of 1 - x when x is small.
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  // The fraction converges quickly below this bound; above it the symmetry I_x(a, b) = 1 -
  // I_(1-x)(b, a) is used. For a = b = 2 the bound is 0.5, so x = 0.7 is computed as 1 - I_0.3(2,
  // 2) = 1 - 0.216 = 0.784.
  if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(a, b, x) / a;
  return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

double tajima_d(int n, double pi, double S) {
  // S is tested before n, so a sample of two copies without segregating sites gives 0 and not NaN.
  if (S <= 0.0) return 0.0;
  if (n < 4) return kNaN;
  const TajimaConstants t = tajima_constants(n);
  // The difference between the two estimates of theta, over its standard deviation. For n = 4, S =
  // 2 and pi = 1 the numerator is 1 - 2 / 1.8333 = -0.0909 and the root is 0.1281, so D is about
  // -0.71.
  return (pi - S / t.a1) / std::sqrt(t.e1 * S + t.e2 * S * (S - 1.0));
}

double tajima_beta_p(int n, double d) {
  if (n < 4 || std::isnan(d)) return kNaN;
  const TajimaConstants t = tajima_constants(n);
  const double dn = n;
  const double root = std::sqrt(t.e2);
  // The limits of D for large S: dmin has every site carried by a single copy (pi / S = 2 / n),
  // dmax has every site split as evenly as n allows (4/6 for n = 4, 6/10 for n = 5).
  const double dmin = (2.0 / dn - 1.0 / t.a1) / root;
  const double dmax = (n % 2 == 1 ? (dn + 1.0) / (2.0 * dn) : dn / (2.0 * (dn - 1.0))) / root - 1.0 / (t.a1 * root);
  // These two parameters give the beta distribution, stretched over [dmin, dmax], a mean of 0 and
  // a variance of 1.
  const double alpha = -(1.0 + dmin * dmax) * dmax / (dmax - dmin);
  const double beta = -alpha * dmin / dmax;
  double y = (d - dmin) / (dmax - dmin);
  // A D beyond the limits is moved to the nearer end, which makes P exactly 0 or 1.
  if (y < 0.0) y = 0.0;
  if (y > 1.0) y = 1.0;
  // The density in y = (D - Dmin) / (Dmax - Dmin) is that of Beta(beta, alpha).
  return regularized_incomplete_beta(beta, alpha, y);
}

// Builds the rows upwards from row 1, as each is derived from the one before. The reference
// returned is to shared static storage: a later call with another n overwrites the row that an
// earlier caller still holds.
const std::vector<double>& full_ln_b_row(int n) {
  static std::vector<double> row;
  static int row_n = 0;
  if (n == row_n) return row;
  std::vector<double> prev;
  row.clear();
  for (int r = 1; r <= n; ++r) {
    // The row just finished becomes prev and its old buffer is reused; for r = 1 prev is empty.
    prev.swap(row);
    row.assign(static_cast<std::size_t>(r), 0.0);
    ln_b_row_from(prev, r, row);
  }
  row_n = n;
  return row;
}

double fu_fs(int n, int k, double theta) {
  if (n < 1 || !(theta > 0.0)) return kNaN;
  // P(K >= k) is 1 for k <= 1 and 0 for k > n, so the log ratio is infinite. Past these two tests,
  // both ranges summed at the end hold at least one term.
  if (k <= 1) return std::numeric_limits<double>::infinity();
  if (k > n) return -std::numeric_limits<double>::infinity();
  // ln P(K = i) up to a term common to every i, which cancels in the ratio.
  const std::vector<double>& ln_b = full_ln_b_row(n);
  const double ln_theta = std::log(theta);
  static std::vector<double> terms;  // kept: one call per simulated sample
  terms.resize(static_cast<std::size_t>(n));
  // Slot i - 1 holds the term for i alleles.
  for (int i = 1; i <= n; ++i)
    terms[static_cast<std::size_t>(i - 1)] = ln_b[static_cast<std::size_t>(i - 1)] - std::lgamma(i + 1.0) + i * ln_theta;
  // For n = 10 and k = 4, slots 3 to 9 (4 to 10 alleles) are set against slots 0 to 2 (1 to 3
  // alleles). Dividing P(K >= k) by P(K < k) directly avoids forming 1 - S', which loses all
  // precision when S' is near 1.
  return log_sum_exp(terms, k - 1, n) - log_sum_exp(terms, 0, k - 1);
}

// With S above 0 this leaves TajimaP as it was, so a P from an earlier call may stand beside the
// new D.
float& PopGenetics::fast_tajimaD(const int& n, const float& pi, const float& S) {
  if (S <= 0.0f) {
    TajimaD = 0.0f;
    TajimaP = std::numeric_limits<float>::quiet_NaN();
    return TajimaD;
  }
  TajimaD = static_cast<float>(tajima_d(n, pi, S));
  return TajimaD;
}

float& PopGenetics::tajimaD(const int& n, const float& pi, const float& S) {
  fast_tajimaD(n, pi, S);
  // P is computed from the D already rounded to float; a NaN D passes through as a NaN P. For S <=
  // 0 the call above has already set P to NaN.
  if (S > 0.0f) TajimaP = static_cast<float>(tajima_beta_p(n, TajimaD));
  return TajimaD;
}

int PopGenetics::Fu_Fs(const float& theta, const int& k, float& Fs) {
  const int n = static_cast<int>(sample_size);
  if (!(theta > 0.0f)) {
    Fs = std::numeric_limits<float>::quiet_NaN();
    return 0;
  }
  // The size limits are tested first so that table_for is not asked to grow the table for a sample
  // that is refused anyway. The value itself comes from the row kept by full_ln_b_row, not from
  // BMat.
  if (n >= 2000 || k >= 1000 || !table_for(n, k)) {
    E.error(WARNING, "PopulDNA::Fu_Fs()", Msg::too_many_alleles_or_too_large_sample);
    return 0;
  }
  const double v = fu_fs(n, k, theta);
  if (std::isnan(v)) E.error(WARNING, "PopulDNA::Fu_Fs()", Msg::negative_s_for_fs);
  // The infinities fu_fs returns for k <= 1 or k > n end here as NaN with a return of 0, as does a
  // value too large for a float.
  if (!std::isfinite(v) || std::fabs(v) >= FLT_MAX) {
    Fs = std::numeric_limits<float>::quiet_NaN();
    return 0;
  }
  Fs = static_cast<float>(v);
  return 1;
}
