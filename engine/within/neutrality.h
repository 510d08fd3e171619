#pragma once
// Tajima's D with its beta P value, and Fu's Fs, as functions of the sample's summary values.
#include <vector>

// Tajima's D of n gene copies with mean number of pairwise differences pi and S segregating
// sites: 0 when S <= 0, NaN when it cannot be computed (n < 4 with S > 0).
double tajima_d(int n, double pi, double S);
// P(D <= d) when D follows the beta distribution on [Dmin, Dmax] of n gene copies; NaN for
// n < 4 or a d that is not a number.
double tajima_beta_p(int n, double d);
// I_x(a, b), the regularised incomplete beta function, for a, b > 0 and x in [0, 1].
double regularized_incomplete_beta(double a, double b, double x);

// Fu's Fs = ln(S' / (1 - S')) with S' = P(K >= k) for n gene copies under the Ewens sampling
// formula with theta > 0; both tails are summed in logarithms. Infinite for k <= 1 or k > n.
double fu_fs(int n, int k, double theta);
// ln B(n, i) for i = 1 .. n, the whole row; kept for the last n asked.
const std::vector<double>& full_ln_b_row(int n);
