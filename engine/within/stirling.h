#pragma once
// The table of ratios of Stirling numbers of the first kind, B(r, k) = |S(r, k)| k! / r!, held in
// logarithms, and the Ewens probabilities of the number of alleles built on it.
#include <string>
#include <vector>

class BnumMat {
public:
  BnumMat() = default;

  // Rebuilds the table for rows 1 .. n and columns 1 .. kmax. A request beyond 2000 rows or 500
  // columns is refused (0) and leaves the table as it was.
  int re_allocate_matrix(const short& n, const short& kmax);

  // True when row r holds column k (1 <= k <= min(r, kmax), r <= n).
  bool holds(int r, int k) const { return r >= 1 && r <= n && k >= 1 && k <= r && k <= kmax; }
  // ln B(r, k); the caller checks holds(r, k).
  double ln_b(int r, int k) const {
    return rows_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(k - 1)];
  }

  std::string file_name;
  short n = 0;
  short kmax = 0;

private:
  std::vector<std::vector<double>> rows_;
};

// Row r of ln B for the columns 1 .. row.size() (at most r), from row r - 1 (unused for r = 1),
// which holds at least row.size() - 1 columns.
void ln_b_row_from(const std::vector<double>& prev, int r, std::vector<double>& row);

// ln P(K = k) for a sample of n gene copies under the Ewens sampling formula with theta > 0:
// ln B(n, k) + ln n! - ln k! + k ln theta + ln Gamma(theta) - ln Gamma(n + theta).
// Minus infinity for k outside 1 .. n; NaN when the table lacks row n or column k.
double ln_ewens_probability(const BnumMat& B, int n, int k, double theta);

// ln of the sum of P(K = i) for i = first .. last (terms outside 1 .. n are 0), by log-sum-exp.
// Minus infinity for an empty sum; NaN when the table lacks a column of the range within 1 .. n.
double ln_ewens_sum(const BnumMat& B, int n, int first, int last, double theta);
