/*
 * Turns a population's distance matrix and haplotype counts into a histogram of pairwise
 * differences, then fits the sudden-expansion model to it. The histogram yields moments, the
 * moments yield theta0 and tau, these yield expected counts, and a pooled chi-square compares the
 * two series. The three free functions work on plain vectors, while the PopGenetics methods feed
 * them and keep the results in members. Printing reads only those members, so compute_mm_distr has
 * to run before print_mismatch.
 */
#include "engine/within/mismatch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <new>
#include <ostream>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/within/popgenetics.h"
#include "platform/format.h"

// Sums stay in 64-bit integers until the divisions, so no rounding builds up over the classes. For
// x = {2, 0, 0, 0, 2} the mean is 8/4 = 2, the variance (32 - 16)/3 = 5.33, theta0 = sqrt(3.33) =
// 1.83 and tau = 0.17.
MismatchMoments mismatch_moments(const std::vector<std::int64_t>& x) {
  MismatchMoments m;
  if (x.empty()) return m;
  const std::size_t D = x.size() - 1;
  std::int64_t S0 = 0, S1 = 0, S2 = 0, rag = 0;
  for (std::size_t d = 0; d <= D; ++d) {
    const std::int64_t dd = static_cast<std::int64_t>(d);
    S0 += x[d];
    S1 += dd * x[d];
    S2 += dd * dd * x[d];
    if (d >= 1) rag += (x[d] - x[d - 1]) * (x[d] - x[d - 1]);
  }
  // The drop from the last class to zero counts as one more step; the rise into class 0 is not
  // counted.
  rag += x[D] * x[D];
  m.pairs = static_cast<double>(S0);
  // Without pairs the divisions below have no meaning, so the moments stay 0.
  if (S0 <= 0) return m;
  const double s0 = static_cast<double>(S0), s1 = static_cast<double>(S1), s2 = static_cast<double>(S2);
  m.raggedness = static_cast<double>(rag) / (s0 * s0);
  m.mean = s1 / s0;
  m.variance = S0 > 1 ? (s2 - s1 * s1 / s0) / (s0 - 1.0) : 0.0;
  // A variance below the mean would put a negative number under the root; theta0 is then 0, which
  // makes expected_mismatch return zeros.
  m.theta0 = m.variance >= m.mean ? std::sqrt(m.variance - m.mean) : 0.0;
  m.tau = m.mean >= m.theta0 ? m.mean - m.theta0 : 0.0;
  return m;
}

// With theta0 = 1, tau = 0 and S0 = 8, both r and g0 are 0.5 and the counts run 4, 2, 1, halving
// at each class. A negative last gives an empty vector.
std::vector<float> expected_mismatch(double theta0, double tau, double S0, int last) {
  std::vector<float> e(static_cast<std::size_t>(last < 0 ? 0 : last + 1), 0.0f);
  // Written as a negation so that a NaN theta0 also ends here.
  if (!(theta0 > 0.0)) return e;
  // a_d = r a_(d-1) + Pois(d; tau) / (theta0 + 1), the convolution of the Poisson and geometric terms.
  const double r = theta0 / (theta0 + 1.0);
  const double g0 = 1.0 / (theta0 + 1.0);
  const double ln_tau = tau > 0.0 ? std::log(tau) : 0.0;
  double a = 0.0;
  for (int d = 0; d <= last; ++d) {
    // The Poisson term is formed from logarithms because tau^d and d! would overflow separately at
    // large d. With tau 0 all its mass sits at d = 0, and the logarithm is never taken.
    double pois;
    if (tau > 0.0)
      pois = std::exp(-tau + d * ln_tau - factln(d));
    else
      pois = d == 0 ? 1.0 : 0.0;
    a = r * a + pois * g0;
    e[static_cast<std::size_t>(d)] = static_cast<float>(S0 * a);
  }
  return e;
}

// Both vectors must hold at least c + 1 entries; this is not checked here. Expected counts 2, 6,
// 4, 1, 3 pool to 6, 6, 0, 4, 0; the unfinished 4 is then dropped, leaving K = 2, df = 0 and p =
// -1.
MismatchTest mismatch_goodness_of_fit(const std::vector<std::int64_t>& observed, const std::vector<float>& expected,
                                      int c) {
  MismatchTest t;
  if (c <= 0) return t;
  std::vector<float> obs(static_cast<std::size_t>(c + 1)), exp(static_cast<std::size_t>(c + 1));
  for (int d = 0; d <= c; ++d) {
    obs[static_cast<std::size_t>(d)] = static_cast<float>(observed[static_cast<std::size_t>(d)]);
    exp[static_cast<std::size_t>(d)] = expected[static_cast<std::size_t>(d)];
  }
  // A class below 5 opens a pool that takes the later small classes until it reaches 5; classes of
  // 5 or more are left alone and do not close it.
  int open = -1;
  for (int d = 0; d <= c; ++d) {
    if (exp[static_cast<std::size_t>(d)] >= 5.0f) continue;
    if (open < 0) {
      open = d;
      continue;
    }
    // Observed counts move along with the expected ones, so each pool compares the same set of
    // classes.
    exp[static_cast<std::size_t>(open)] += exp[static_cast<std::size_t>(d)];
    obs[static_cast<std::size_t>(open)] += obs[static_cast<std::size_t>(d)];
    exp[static_cast<std::size_t>(d)] = obs[static_cast<std::size_t>(d)] = 0.0f;
    if (exp[static_cast<std::size_t>(open)] >= 5.0f) open = -1;
  }
  int K = 0;
  for (int d = 0; d <= c; ++d) {
    float& e = exp[static_cast<std::size_t>(d)];
    // A last pool that never reached 5 is discarded on both sides, so its pairs do not enter chi2.
    if (e < 5.0f) e = obs[static_cast<std::size_t>(d)] = 0.0f;
    if (e > 1.0f) {
      ++K;
      const double diff = static_cast<double>(e) - obs[static_cast<std::size_t>(d)];
      t.chi2 += diff * diff / e;
    }
  }
  t.df = K - 2;
  t.p = t.df < 1 ? -1.0 : Prob_of_chi_sq(static_cast<float>(t.df), static_cast<float>(t.chi2));
  return t;
}

// Results are cleared first, so an early return leaves MismatchComputed false and print_mismatch
// reports that. The stream is taken by value and closes when the call ends.
int PopGenetics::compute_mm_distr(std::ofstream os, settings&) {
  ObservedMismatch.clear();
  ExpectedMismatch.clear();
  MismatchMean = MismatchVariance = MismatchTheta0 = MismatchTau = 0.0;
  Raggedness = MismatchChi2 = MismatchP = 0.0;
  MismatchDF = 0;
  MaxMismatchClass = 0;
  MismatchComputed = false;
  if (haplo_list.empty()) {
    E.error(ERROR, "PopGenetics::compute_mm_distr()", Msg::haplotype_list_empty);
    return 0;
  }
  if (!DistanceMatrix) return 0;
  if (haplo_list.front().hapl == nullptr || haplo_list.front().hapl->data.empty()) {
    E.error(ERROR, "PopGenetics::compute_mm_distr(ofstream ofs)", Msg::no_distance_matrix);
    return 0;
  }
  const RectMat& M = *DistanceMatrix;
  const int m = static_cast<int>(haplo_list.size());
  if (M.rows < m || M.cols < m || MaxDistance < 0) {
    E.error(ERROR, "PopGenetics::compute_mm_distr()", Msg::array_out_of_bounds);
    return 0;
  }
  // Pairs per distance class; a distance outside [0, MaxDistance] is refused, never an index.
  std::vector<std::int64_t> x;
  x.assign(static_cast<std::size_t>(MaxDistance) + 1, 0);
  for (int i = 0; i < m; ++i) {
    const std::int64_t ni = haplo_list[static_cast<std::size_t>(i)].count;
    for (int j = 0; j <= i; ++j) {
      const double v = M(i, j);
      // The negated comparisons also refuse NaN. Accepted fractions are cut down to their class:
      // 2.7 counts in class 2.
      if (!(v >= 0.0) || !(v < static_cast<double>(MaxDistance) + 1.0)) {
        E.error(ERROR, "PopGenetics::compute_mm_distr()", Msg::numerical_error);
        return 0;
      }
      // Pairs within one haplotype are ni(ni - 1)/2, between two ni * nj. Counts 3 and 2 give 3 +
      // 1 + 6 = 10, which is all pairs of 5 copies.
      const std::int64_t pairs = j < i ? ni * haplo_list[static_cast<std::size_t>(j)].count : ni * (ni - 1) / 2;
      x[static_cast<std::size_t>(v)] += pairs;
    }
  }
  MismatchComputed = true;
  // With one class there is nothing to fit; the vectors stay empty and print_mismatch writes a
  // single row from the sample size.
  if (MaxDistance == 0) return 1;
  // The zero-padded upper half leaves room for the expected curve, whose tail reaches beyond the
  // largest observed distance.
  const std::size_t length = 2 * static_cast<std::size_t>(MaxDistance) + 1;
  ObservedMismatch.assign(length, 0);
  std::copy(x.begin(), x.end(), ObservedMismatch.begin());
  if (os.is_open() && os.good()) {
    // Every gene copy against the earlier ones and itself.
    std::vector<int> copies;
    for (int i = 0; i < m; ++i)
      for (int c = 0; c < haplo_list[static_cast<std::size_t>(i)].count; ++c) copies.push_back(i);
    for (std::size_t a = 0; a < copies.size(); ++a) {
      for (std::size_t b = 0; b <= a; ++b) {
        // The larger index goes first, so the matrix is read in its lower triangle, as in the
        // counting loop.
        const int hi = copies[a] > copies[b] ? copies[a] : copies[b];
        const int lo = copies[a] > copies[b] ? copies[b] : copies[a];
        os << fmt::F(6, 1) << M(hi, lo);
      }
      os << std::endl;
    }
  }

  const MismatchMoments mm = mismatch_moments(x);
  MismatchMean = mm.mean;
  MismatchVariance = mm.variance;
  MismatchTheta0 = mm.theta0;
  MismatchTau = mm.tau;
  Raggedness = mm.raggedness;
  ExpectedMismatch = expected_mismatch(mm.theta0, mm.tau, mm.pairs, static_cast<int>(length) - 1);
  // Keeps the last class with a noticeable expected count. It stays 0 when theta0 is 0, and the
  // test then returns at once with df 0.
  for (std::size_t d = 0; d < length; ++d)
    if (ExpectedMismatch[d] > 0.00001f) MaxMismatchClass = static_cast<int>(d);
  const MismatchTest t = mismatch_goodness_of_fit(ObservedMismatch, ExpectedMismatch, MaxMismatchClass);
  MismatchChi2 = t.chi2;
  MismatchP = t.p;
  MismatchDF = t.df;
  return 1;
}

void PopGenetics::print_mismatch(std::ostream& out) const {
  if (!MismatchComputed) {
    out << "Mismatch distribution cannot be computed: no usable distance matrix\n";
    return;
  }
  out << fmt::T(8) << "#Diff." << fmt::T(8) << "Count" << fmt::T(12) << "Exp. Count"
      << "\n"
      << fmt::T(8) << "------" << fmt::T(8) << "-----" << fmt::T(12) << "----------"
      << "\n";
  // Without an expected curve the table runs to the largest observed distance instead. Either
  // bound stays within the 2 * MaxDistance + 1 entries of both vectors.
  const int M = MaxMismatchClass > 0 ? MaxMismatchClass : MaxDistance;
  if (M == 0 || ObservedMismatch.empty() || ExpectedMismatch.empty()) {
    const double n = sample_size;
    out << fmt::I(8) << 0 << fmt::I(8) << static_cast<long long>(n * (n - 1.0) / 2.0) << fmt::I(8) << 0 << "\n";
  } else {
    for (int i = 0; i <= M; ++i)
      out << fmt::I(8) << i << fmt::I(8) << ObservedMismatch[static_cast<std::size_t>(i)] << fmt::F(12, 3)
          << ExpectedMismatch[static_cast<std::size_t>(i)] << "\n";
  }
  out << "\n\nMismatch observed mean              : " << fmt::F(12, 3) << MismatchMean
      << "\nMismatch observed variance          : " << fmt::F(12, 3) << MismatchVariance;
  // Equality passes too: theta0 is then 0, the expected counts are all 0, and the branch for an
  // impossible test follows.
  if (MismatchVariance >= MismatchMean) {
    out << "\n\nParameters estimated under the sudden expansion model of Rogers 1995\n"
        << "\nTheta_0                             : " << fmt::F(12, 3) << MismatchTheta0
        << "\nTau                                 : " << fmt::F(12, 3) << MismatchTau
        << "\nHarpending's Raggedness index       : " << fmt::F(12, 3) << Raggedness;
    if (MismatchDF >= 1)
      out << "\n\nTest of goodness of fit between observed and expected mismatch counts \n"
          << "\nChi2 value                          : " << fmt::F(15, 3) << MismatchChi2
          << "\nP value                             : " << fmt::F(15, 3) << MismatchP << " (" << MismatchDF
          << " d.f.)";
    else
      out << "\n\nImpossible to perform a test of goodness of fit between observed "
          << "\nand expected mismatch counts : Expected distribution could not be computed";
  } else {
    out << "\n\nImposible to estimate the parameters of the sudden expansion model of Rogers 1995\n"
        << "using the current observed mismatch distribution\n";
  }
  out << "\n";
}
