// Random stream (Knuth's subtractive generator) and the classical numerical routines.
#include "engine/core/numerics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/errors.h"
#include "platform/clock.h"
#include "platform/rand15.h"

char* ZorvanHelpFile = nullptr;

namespace {

// Modulus of the stream: table entries stay in [0, MBIG), and FAC, its reciprocal, scales them to
// [0, 1).
constexpr std::int32_t MBIG = 1000000000;
constexpr std::int32_t MSEED = 161803398;
constexpr std::int32_t MZ = 0;
constexpr double FAC = 1.0e-9;

// State of the one generator behind ran3. Slots 1 to 55 of the table are used and slot 0 is not,
// so the indexes wrap from 55 to 1. inext and inextp walk the table together, always 31 slots
// apart.
struct Ran3State {
  std::int32_t table[56] = {};
  int inext = 0;
  int inextp = 0;
  int seeded = 0;
};
Ran3State stream;

// Logarithms of n! filled on demand by factln. 0.0 can mark an empty slot because ln(n!) is above
// 0 for every n from 2, the smallest that is cached.
double factln_cache[101] = {};

// Setup values of poidev for the last mean it was given. Both of its methods share poidev_g with
// different contents; that works because the mean alone decides the method, so a changed method
// implies a changed mean and a new setup.
float poidev_oldm = -1.0f;
float poidev_g = 0.0f;
float poidev_sq = 0.0f;
float poidev_alxm = 0.0f;

void seed_from_clock() {
  platform::srand15(static_cast<unsigned int>(platform::calendar_seconds()));
  long s = -static_cast<long>(platform::rand15());
  ran3(&s);
}

// Magnitude handed out last by analysis_seed; the next one is pushed above it when the clock has
// not moved past it.
long last_analysis_magnitude = 0;
long (*analysis_seed_source)() = nullptr;

}  // namespace

long analysis_seed() {
  if (analysis_seed_source != nullptr) return analysis_seed_source();
  // The calendar clock, not the clock since process start: runs of the engine on the same data
  // must not repeat each other's streams.
  long magnitude = static_cast<long>(platform::calendar_ms() % MSEED);
  if (magnitude < 1) magnitude = 1;
  // Two calls in the same millisecond: if the last magnitude was 500 and the clock gives 500
  // again, this one becomes 501. Past MSEED the count starts over at 1, which keeps the result in
  // the range initialize_ran3 accepts.
  if (magnitude <= last_analysis_magnitude) magnitude = last_analysis_magnitude + 1;
  if (magnitude > MSEED) magnitude = 1;
  last_analysis_magnitude = magnitude;
  return -magnitude;
}

void set_analysis_seed_source(long (*source)()) { analysis_seed_source = source; }

double ran3(long* seed) {
  // A rebuild of the table happens here, then the call goes on to draw its deviate. Passing a
  // negative seed inside a loop would therefore restart the sequence, but *seed is set to 1 so
  // that later calls with the same variable continue it.
  if (*seed < 0 || !stream.seeded) {
    stream.seeded = 1;
    // (MSEED - |seed|) taken modulo MBIG into [0, MBIG), so that no seed leaves the stream's range.
    const std::uint64_t magnitude =
        *seed < 0 ? static_cast<std::uint64_t>(-(*seed + 1)) + 1u : static_cast<std::uint64_t>(*seed);
    // For seed -200000000 the difference is -38196602, and adding MBIG gives 961803398. The
    // magnitude above is built from *seed + 1 because negating the lowest long directly would
    // overflow.
    std::int64_t mj64 = static_cast<std::int64_t>(MSEED) - static_cast<std::int64_t>(magnitude % MBIG);
    mj64 %= MBIG;
    if (mj64 < 0) mj64 += MBIG;
    std::int32_t mj = static_cast<std::int32_t>(mj64);
    std::int32_t* ma = stream.table;
    ma[55] = mj;
    std::int32_t mk = 1;
    // Since 21 and 55 share no factor, (21 * i) % 55 visits each slot from 1 to 54 exactly once,
    // in scattered order; slot 55 was filled before the loop.
    for (int i = 1; i <= 54; ++i) {
      const int ii = (21 * i) % 55;
      ma[ii] = mk;
      mk = mj - mk;
      if (mk < MZ) mk += MBIG;
      mj = ma[ii];
    }
    // Four passes mix the start values, each slot minus the one 31 places on (slot 1 minus slot
    // 32), so that nearby seeds do not give similar first deviates.
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 55; ++i) {
        ma[i] -= ma[1 + (i + 30) % 55];
        if (ma[i] < MZ) ma[i] += MBIG;
      }
    stream.inext = 0;
    stream.inextp = 31;
    *seed = 1;
  }
  // Both indexes advance before use, so the first draw after seeding takes slot 1 minus slot 32.
  // The difference replaces slot inext and feeds later draws.
  if (++stream.inext == 56) stream.inext = 1;
  if (++stream.inextp == 56) stream.inextp = 1;
  std::int32_t mj = stream.table[stream.inext] - stream.table[stream.inextp];
  if (mj < MZ) mj += MBIG;
  stream.table[stream.inext] = mj;
  return mj * FAC;
}

void initialize_ran3(const long& seed) {
  if (seed < 0 && seed >= -static_cast<long>(MSEED)) {
    // ran3 writes 1 into its argument, so it gets a copy. The deviate it returns is dropped: the
    // caller's first draw is the second of the stream.
    long s = seed;
    ran3(&s);
    return;
  }
  if (seed < -static_cast<long>(MSEED))
    E.error(WARNING, "initialize_ran3(const int seed) ", Msg::seed_too_large);
  seed_from_clock();
}

int index_from_deviate(double u, int n) {
  if (n <= 0) return 0;
  // The product is taken in float, as the callers' formula requires; in double, deviates close to
  // a boundary would give another index and change the results for a given seed.
  const int k = static_cast<int>(static_cast<float>(u) * static_cast<float>(n));
  if (k < 0) return 0;
  return k >= n ? n - 1 : k;
}

void raise_max_distance(int& max_distance, float d) {
  // The negated comparison also turns away a NaN distance. Once max_distance is -1 it never
  // changes again.
  if (max_distance < 0 || !(d > static_cast<float>(max_distance))) return;
  // The bound is 2 to the power 31, which float holds exactly; from there on the cast to int would
  // be undefined. A distance of 7.9 gives 7.
  max_distance = d < 2147483648.0f ? static_cast<int>(d) : -1;
}

// With n of 0 or less no deviate is drawn, so the stream does not advance.
int ran3_index(int n, long* seed) { return n <= 0 ? 0 : index_from_deviate(ran3(seed), n); }

// Natural logarithm of the gamma function for x > 0, by the Lanczos series. Working with
// logarithms keeps large arguments from overflowing.
double gammln(double x) {
  static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                24.01409824083091,     -1.231739572450155,
                                0.001208650973866179, -5.395239384953e-6};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (int j = 0; j < 6; ++j) ser += cof[j] / ++y;
  return -tmp + std::log(2.5066282746310005 * ser / x);
}

// Natural logarithm of n!, not n! itself: factln(5) is ln 120, about 4.787. A negative n is
// reported and gives 0, the same value as 0! and 1!.
double factln(int n) {
  if (n < 0) {
    E.error(ERROR, "factln(int n) negative factorial: setting it to zero", Msg::numerical_error);
    return 0.0;
  }
  if (n <= 1) return 0.0;
  if (n <= 100) {
    if (factln_cache[n] == 0.0) factln_cache[n] = gammln(n + 1.0);
    return factln_cache[n];
  }
  return gammln(n + 1.0);
}

// Lower incomplete gamma function P(a, x) by its power series, which converges fast for x < a + 1.
// ln gamma(a) goes out through gln. Without convergence the error is reported and the partial sum
// is still stored.
void gser(float* result, float a, float x, float* gln) {
  constexpr int ITMAX = 100;
  constexpr float EPS = 3.0e-7f;
  *gln = static_cast<float>(gammln(a));
  if (x <= 0.0f) {
    if (x < 0.0f) E.error(ERROR, "gser() x less than 0", Msg::numerical_error);
    *result = 0.0f;
    return;
  }
  float ap = a;
  float del = 1.0f / a;
  float sum = del;
  bool converged = false;
  for (int n = 1; n <= ITMAX; ++n) {
    ++ap;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * EPS) {
      converged = true;
      break;
    }
  }
  if (!converged) E.error(ERROR, "gser() a too large, ITMAX too small ", Msg::numerical_error);
  *result = sum * std::exp(-x + a * std::log(x) - *gln);
}

// Upper incomplete gamma function Q(a, x) = 1 - P(a, x) by a continued fraction, meant for x of a
// + 1 or more. FPMIN replaces denominators that come too close to zero, so the divisions stay
// finite.
void gcf(float* result, float a, float x, float* gln) {
  constexpr int ITMAX = 100;
  constexpr float EPS = 3.0e-7f;
  constexpr float FPMIN = 1.0e-30f;
  *gln = static_cast<float>(gammln(a));
  float b = x + 1.0f - a;
  float c = 1.0f / FPMIN;
  float d = 1.0f / b;
  float h = d;
  bool converged = false;
  for (int i = 1; i <= ITMAX; ++i) {
    const float an = -i * (i - a);
    b += 2.0f;
    d = an * d + b;
    if (std::fabs(d) < FPMIN) d = FPMIN;
    c = b + an / c;
    if (std::fabs(c) < FPMIN) c = FPMIN;
    d = 1.0f / d;
    const float del = d * c;
    h *= del;
    if (std::fabs(del - 1.0f) < EPS) {
      converged = true;
      break;
    }
  }
  if (!converged) E.error(ERROR, "gcf() a too large, ITMAX too small in gcf", Msg::numerical_error);
  *result = std::exp(-x + a * std::log(x) - *gln) * h;
}

float Prob_of_chi_sq(float df, float chi2) {
  const float a = df / 2.0f;
  const float x = chi2 / 2.0f;
  if (x < 0.0f) {
    E.error(ERROR, "Prob_of_chi_sq()  invalid arguments", Msg::numerical_error);
    return -1.0f;
  }
  if (a <= 0.0f) return -1.0f;
  float value = 0.0f, gln = 0.0f;
  // Each routine is used where it converges fast. With df 2 and chi2 2, a is 1 and x is 1, so gser
  // gives 0.632 and 0.368 is returned; with chi2 4, x is 2 and gcf gives 0.135 directly.
  if (x < a + 1.0f) {
    gser(&value, a, x, &gln);
    return 1.0f - value;
  }
  gcf(&value, a, x, &gln);
  return value;
}

// Gamma deviate of integer shape n. For n below 6 it is the sum of n exponential deviates,
// computed as minus the log of a product of uniforms; above that, rejection from a Lorentzian
// curve costs fewer draws. The local seed of 1 continues the shared stream.
double igamma_dev(int n) {
  long seed = 1;
  if (n < 1) return 0.0;
  if (n < 6) {
    double x = 1.0;
    for (int j = 1; j <= n; ++j) x *= ran3(&seed);
    return -std::log(x);
  }
  double x = 0.0;
  for (;;) {
    double p, q;
    do {
      p = 2.0 * ran3(&seed) - 1.0;
      q = 2.0 * ran3(&seed) - 1.0;
    } while (p * p + q * q > 1.0);
    // For a point uniform in the unit disc, q / p is the tangent of a random angle, obtained
    // without calling tan.
    const double y = q / p;
    const double am = n - 1;
    const double s = std::sqrt(2.0 * am + 1.0);
    x = s * y + am;
    // The log below needs a positive x, so other candidates are dropped first.
    if (!(x > 0.0)) continue;
    const double e = (1.0 + y * y) * std::exp(am * std::log(x / am) - s * y);
    if (ran3(&seed) <= e) break;
  }
  return x;
}

// Splits the shape, since gamma deviates of equal scale add up: 2.5 is an igamma_dev(2) deviate
// plus one of shape 0.5, the latter drawn by rejection.
double gamma_dev(double a) {
  if (!(a > 0.0)) return 0.0;
  const int n = static_cast<int>(a);
  const double f = a - n;
  const double result = n > 0 ? igamma_dev(n) : 0.0;
  if (f == 0.0) return result;
  long seed = 1;
  const double e = 2.718281828459045;
  const double c = (f + e) / e;
  double d = 0.0;
  for (;;) {
    const double u = c * ran3(&seed);
    double accept;
    if (u > 1.0) {
      d = -std::log((c - u) / f);
      accept = std::pow(d, f - 1.0);
    } else {
      d = std::pow(u, 1.0 / f);
      accept = std::exp(-d);
    }
    if (ran3(&seed) <= accept) break;
  }
  return result + d;
}

float poidev(float mean, long* seed) {
  constexpr float PI = 3.141592654f;
  if (!std::isfinite(mean)) return 0.0f;
  float em, t;
  if (mean < 12.0f) {
    if (mean != poidev_oldm) {
      poidev_oldm = mean;
      poidev_g = std::exp(-mean);
    }
    em = -1.0f;
    t = 1.0f;
    // Multiplies uniforms until the product falls to exp(-mean); the result is the number of
    // factors minus one, hence the start at -1. A mean of 0 gives 0 after one draw.
    do {
      em += 1.0f;
      t *= static_cast<float>(ran3(seed));
    } while (t > poidev_g);
    return em;
  }
  if (mean != poidev_oldm) {
    poidev_oldm = mean;
    poidev_sq = std::sqrt(2.0f * mean);
    poidev_alxm = std::log(mean);
    poidev_g = mean * poidev_alxm - static_cast<float>(gammln(mean + 1.0f));
  }
  // From a mean of 12 on, candidates come from a Lorentzian around the mean and are accepted by
  // comparison with the Poisson probability. Negative candidates are redrawn before rounding down.
  do {
    float y;
    do {
      y = std::tan(PI * static_cast<float>(ran3(seed)));
      em = poidev_sq * y + mean;
    } while (em < 0.0f);
    em = std::floor(em);
    t = 0.9f * (1.0f + y * y) *
        std::exp(em * poidev_alxm - static_cast<float>(gammln(em + 1.0f)) - poidev_g);
  } while (static_cast<float>(ran3(seed)) > t);
  return em;
}

// Root of f between x1 and x2 by Brent's method. f must change sign over the interval or be zero
// at an end. A return of 0 may be a root or a failure; only the report tells them apart.
float zbrent(float (*f)(float), float x1, float x2, float tol) {
  constexpr int ITMAX = 100;
  constexpr float EPS = 3.0e-8f;
  float a = x1, b = x2, c = x2, d = 0.0f, e = 0.0f;
  float fa = f(a), fb = f(b);
  if ((fa > 0.0f && fb > 0.0f) || (fa < 0.0f && fb < 0.0f)) {
    E.error(ERROR, "zbrent() root must be bracketed in zbrent", Msg::numerical_error);
    return 0.0f;
  }
  float fc = fb;
  for (int iter = 1; iter <= ITMAX; ++iter) {
    // Restores the bracket: b and c must lie on opposite sides of the root. The swap after it
    // makes b the better estimate, and a keeps the previous one.
    if ((fb > 0.0f && fc > 0.0f) || (fb < 0.0f && fc < 0.0f)) {
      c = a;
      fc = fa;
      e = d = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const float tol1 = 2.0f * EPS * std::fabs(b) + 0.5f * tol;
    const float xm = 0.5f * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0f) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const float s = fb / fa;
      float p, q;
      // With only two distinct points the step is a secant; with three it is inverse quadratic
      // interpolation.
      if (a == c) {
        p = 2.0f * xm * s;
        q = 1.0f - s;
      } else {
        const float qq = fa / fc;
        const float r = fb / fc;
        p = s * (2.0f * xm * qq * (qq - r) - (b - a) * (r - 1.0f));
        q = (qq - 1.0f) * (r - 1.0f) * (s - 1.0f);
      }
      if (p > 0.0f) q = -q;
      p = std::fabs(p);
      const float min1 = 3.0f * xm * q - std::fabs(tol1 * q);
      const float min2 = std::fabs(e * q);
      // The interpolated step p / q is taken only if it stays well inside the bracket and is less
      // than half the step before last; otherwise the interval is bisected.
      if (2.0f * p < (min1 < min2 ? min1 : min2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    // Moves by at least tol1, towards c, so that tiny steps cannot stall the search.
    if (std::fabs(d) > tol1) b += d;
    else b += xm >= 0.0f ? std::fabs(tol1) : -std::fabs(tol1);
    fb = f(b);
  }
  E.error(ERROR, "zbrent() maximum number of iterations exceeded in zbrent", Msg::numerical_error);
  return 0.0f;
}

double factorial(const float& x) {
  const long top = static_cast<long>(std::floor(x + 0.1f));
  double sum = 0.0;
  for (long i = 2; i <= top; ++i) sum += std::log(static_cast<double>(i));
  return sum;
}

// No help system on this platform.
int call_help_topic(const unsigned& /*command*/, const unsigned long& /*data*/) { return 0; }

// Cuts trailing '0' characters in place but leaves at least one character: "10.500" becomes
// "10.5". Returns 0 for null or empty text.
int rm_in_zero(char* text) {
  if (text == nullptr) return 0;
  std::size_t len = std::strlen(text);
  if (len == 0) return 0;
  while (len > 1 && text[len - 1] == '0') text[--len] = '\0';
  return 1;
}
