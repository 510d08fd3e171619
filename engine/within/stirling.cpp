/*
 * Builds the Stirling ratio table row by row and evaluates Ewens probabilities from it. Everything
 * stays in logarithms, because the factorials and gamma functions involved soon exceed the range
 * of a double. The table must be allocated for a row before that row is used; the probability
 * functions test this and answer NaN otherwise.
 */
#include "engine/within/stirling.h"

#include <cmath>
#include <limits>
#include <new>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"

// Column k sits at index k - 1. For B(3, 2), the previous row holds 1/2 and 1, giving (2 * 1/2 + 2
// * 1) / 3 = 1, stored as 0.
void ln_b_row_from(const std::vector<double>& prev, int r, std::vector<double>& row) {
  // B(r, k) = (k B(r - 1, k - 1) + (r - 1) B(r - 1, k)) / r, with B(r, r) = 1 and B(r, 1) = 1 / r.
  const double ln_r = std::log(static_cast<double>(r));
  const double ln_r1 = r > 1 ? std::log(static_cast<double>(r - 1)) : 0.0;
  for (int k = 1; k <= static_cast<int>(row.size()); ++k) {
    double v;
    // Tested before anything reads prev, since row r - 1 has no column r and prev is empty for r =
    // 1.
    if (k == r) {
      v = 0.0;
    } else if (k == 1) {
      v = -ln_r;
    } else {
      const double a = std::log(static_cast<double>(k)) + prev[static_cast<std::size_t>(k - 2)];
      if (k <= static_cast<int>(prev.size())) {
        const double b = ln_r1 + prev[static_cast<std::size_t>(k - 1)];
        const double hi = a > b ? a : b;
        // Adds two numbers given as logarithms; the exponent is never positive, so exp cannot
        // overflow.
        v = hi + std::log1p(std::exp(-std::fabs(a - b)));
      } else {
        v = a;
      }
      v -= ln_r;
    }
    row[static_cast<std::size_t>(k - 1)] = v;
  }
}

int BnumMat::re_allocate_matrix(const short& rows, const short& columns) {
  if (rows > 2000 || columns > 500) return 0;
  const int nr = rows < 0 ? 0 : rows;
  const int nk = columns < 0 ? 0 : columns;
  // Filled aside and moved in at the end, so an allocation failure leaves the old table and its
  // bounds matching. Negative sizes count as 0.
  std::vector<std::vector<double>> table;
  table.resize(static_cast<std::size_t>(nr));
  for (int r = 1; r <= nr; ++r)
    table[static_cast<std::size_t>(r - 1)].assign(static_cast<std::size_t>(r < nk ? r : nk), 0.0);
  const std::vector<double> none;
  for (int r = 1; r <= nr; ++r)
    ln_b_row_from(r > 1 ? table[static_cast<std::size_t>(r - 2)] : none, r, table[static_cast<std::size_t>(r - 1)]);
  rows_ = std::move(table);
  n = static_cast<short>(nr);
  kmax = static_cast<short>(nk);
  return 1;
}

namespace {

constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// The part of ln P(K = k) that does not depend on k.
double ln_common(int n, double theta) { return factln(n) + gammln(theta) - gammln(n + theta); }

double ln_term(const BnumMat& B, int n, int k, double theta, double common) {
  return B.ln_b(n, k) - factln(k) + k * std::log(theta) + common;
}

}  // namespace

double ln_ewens_probability(const BnumMat& B, int n, int k, double theta) {
  // Comes before the table test: an impossible k has probability 0 whatever the table holds.
  if (k < 1 || k > n) return kMinusInf;
  // Written as a negation so that a NaN theta is caught as well.
  if (!B.holds(n, k) || !(theta > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  return ln_term(B, n, k, theta, ln_common(n, theta));
}

double ln_ewens_sum(const BnumMat& B, int n, int first, int last, double theta) {
  if (first < 1) first = 1;
  if (last > n) last = n;
  if (first > last) return kMinusInf;
  // Testing the last column is enough, since a row that holds it also holds the smaller ones.
  if (!B.holds(n, last) || !(theta > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double common = ln_common(n, theta);
  std::vector<double> terms;
  terms.reserve(static_cast<std::size_t>(last - first + 1));
  double hi = kMinusInf;
  for (int i = first; i <= last; ++i) {
    terms.push_back(ln_term(B, n, i, theta, common));
    if (terms.back() > hi) hi = terms.back();
  }
  // Without this exit, t - hi would be infinity minus infinity, a NaN.
  if (hi == kMinusInf) return kMinusInf;
  double sum = 0.0;
  // Scaling by the largest term keeps the sum from vanishing: exp(-800) is 0 in a double, but
  // terms of -800 and -801 give -800 + ln(1.368), about -799.69.
  for (double t : terms) sum += std::exp(t - hi);
  return hi + std::log(sum);
}
