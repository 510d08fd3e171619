// The Ewens-Watterson homozygosity test with Slatkin's exact test, and Chakraborty's test of the
// number of alleles.
#include "engine/within/ewens_watterson.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/within/driver_steps.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/popgenetics.h"
#include "engine/within/stirling.h"

namespace {

// Ties of Slatkin's statistic, relative to its size.
constexpr double kTieTolerance = 1e-8;

// The width applies to the next item only, while the adjustment stays on the stream, so each
// column sets its own through this or right_field.
std::ostream& left_field(std::ostream& out, int w) {
  out.setf(std::ios::left, std::ios::adjustfield);
  out.width(w);
  return out;
}

// Right-justified in w characters, p decimals, in the notation the stream already has.
std::ostream& right_field(std::ostream& out, int w, int p = -1) {
  out.setf(std::ios::right, std::ios::adjustfield);
  if (p >= 0) out.precision(p);
  out.width(w);
  return out;
}

const char* const kRule = "\n------------------------------------------------------------\n";
const char* const kObsRule = "---------------------------------------------\n";
const char* const kExpRule = "--------------------------------------------------------------\n";

}  // namespace

int ewens_first_count(const BnumMat& B, int n, int k, double u) {
  // Working with logarithms and taking exp of the difference only keeps very large or very small
  // table entries out of the arithmetic.
  const double ln_total = B.ln_b(n, k);
  int c = 0;
  double sum = 0.0;
  // The cap leaves one copy for each of the other k - 1 alleles, and ends the loop when rounding
  // keeps the sum just below u. With n = 10 and k = 3 the count stops at 8.
  while (sum < u && c < n - k + 1) {
    ++c;
    sum += std::exp(B.ln_b(n - c, k - 1) - ln_total) / c;
  }
  return c;
}

// Each pass draws one allele from the copies and alleles still left, and the last allele takes the
// remainder without a draw. For n = 10 and k = 3, a first count of 4 leaves 6 copies for 2
// alleles; a second count of 3 leaves 3, giving 4, 3, 3. With k = 1 nothing is drawn and the one
// count is n.
void draw_ewens_configuration(const BnumMat& B, int n, int k, std::vector<int>& counts) {
  counts.clear();
  long seed = 1;
  int t = 0;
  for (int i = 1; i < k; ++i) {
    const int c = ewens_first_count(B, n - t, k - i + 1, ran3(&seed));
    counts.push_back(c);
    t += c;
  }
  counts.push_back(n - t);
  // The drawing order is not the rank order. The sums by rank and the runs of equal counts in
  // ewens_configuration_statistic both depend on this sort.
  std::sort(counts.begin(), counts.end(), std::greater<int>());
}

// Walks the runs of equal counts, since a class of a_j alleles is one run only in sorted input.
// For 3, 3, 1 the first run gives -(2 ln 3 + ln 2!) = -2.890 and the second gives 0. An empty
// vector gives 0.
double ewens_configuration_statistic(const std::vector<int>& sorted_counts) {
  double v = 0.0;
  for (std::size_t i = 0; i < sorted_counts.size();) {
    std::size_t j = i;
    while (j < sorted_counts.size() && sorted_counts[j] == sorted_counts[i]) ++j;
    const double a = static_cast<double>(j - i);
    v -= a * std::log(static_cast<double>(sorted_counts[i])) + std::lgamma(a + 1.0);
    i = j;
  }
  return v;
}

float configuration_F(const std::vector<int>& counts, int n) {
  long long squares = 0;
  // Summing in integers makes the result independent of the order of the counts. For 3, 3, 1 with
  // n = 7 the result is 19 / 49 = 0.3878.
  for (int c : counts) squares += static_cast<long long>(c) * c;
  return static_cast<float>(static_cast<double>(squares) / (static_cast<double>(n) * n));
}

std::vector<int> list_counts(const AHaplFreqList& list, int n) {
  std::vector<int> counts;
  counts.reserve(static_cast<std::size_t>(list.size()));
  for (int r = 0; r < list.size(); ++r) {
    const float v = list[r].first;
    // Values below 1 are read as frequencies and the rest as counts: with n = 50, 0.24 becomes 12,
    // and 12.0 stays 12. Exactly 1.0 therefore means one copy, not the whole sample.
    counts.push_back(v < 1.0f ? static_cast<int>(v * static_cast<float>(n) + 0.5f) : static_cast<int>(v));
  }
  return counts;
}

void print_obs_hapl_freq(std::ostream& out, AHaplFreqList& list, const int n) {
  out << "\n" << kObsRule << "Observed haplotype frequencies\n" << kObsRule;
  left_field(out, 10) << "All.#";
  right_field(out, 12) << "Rel. freq.";
  right_field(out, 16) << "Abs. Freq.";
  out << "\n" << kObsRule;
  const std::vector<int> counts = list_counts(list, n);
  double total_rel = 0.0, total = 0.0;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    const double a = counts[r];
    // Both columns come from the whole counts given by list_counts, so a list of frequencies and a
    // list of counts print alike.
    const double rel = a / n;
    left_field(out, 10) << r + 1;
    out << fmt::F(12, 7) << rel << fmt::F(16, 4) << a << "\n";
    total_rel += rel;
    total += a;
  }
  out << kObsRule;
  left_field(out, 10) << "Total";
  out << fmt::F(12, 7) << total_rel << fmt::F(16, 4) << total << "\n" << kObsRule << std::endl;
}

void PopGenetics::print_exp_freq(std::ostream& out, AHaplFreqList& expected) {
  out << "\n" << kExpRule << "Expected haplotype frequencies under the infinite-allele model\n"
      << "as predicted by Ewens' (1972) sampling distribution\n" << kExpRule;
  left_field(out, 10) << "All.#";
  right_field(out, 12) << "Rel. freq.";
  right_field(out, 12) << "s.d.";
  right_field(out, 16) << "Abs. Freq.";
  right_field(out, 12) << "s.d.";
  out << "\n" << kExpRule;
  for (int r = 0; r < expected.size(); ++r) {
    fmt::add_fixed(out);
    left_field(out, 10) << r + 1;
    // The record's own operator writes relative frequency, its s.d., count and its s.d. in the
    // widths of the header above, and ends the line.
    out << expected[r];
  }
  out << kExpRule << std::endl;
}

int PopGenetics::get_first_rand_freq(AHaplFreq& record, const int k, const int n) {
  long seed = 1;
  const int c = ewens_first_count(BMat, n, k, ran3(&seed));
  record.first = static_cast<float>(c);
  // Storing the count and its square lets records be added with AHaplFreq::operator+= and then
  // reduced to mean and s.d. by calc_mean_freq.
  record.second = static_cast<float>(c) * static_cast<float>(c);
  return c;
}

// Runs one simulation. The number of alleles is the size of sim.sum, so sum and sum2 must both be
// sized to k beforehand, and BMat must already cover n and k. The two counters grow when the
// simulated value is no larger than the observed one.
float PopGenetics::compute_rand_frequencies_and_F(EwensSimulation& sim, const float F_obs, float& count_F,
                                                  float& count_S) {
  const int n = static_cast<int>(sample_size);
  const int k = static_cast<int>(sim.sum.size());
  draw_ewens_configuration(BMat, n, k, sim.counts);
  for (int r = 0; r < k; ++r) {
    const double c = sim.counts[static_cast<std::size_t>(r)];
    // Position r is a rank, not a particular allele: the sums describe the r-th most common allele
    // over all simulations.
    sim.sum[static_cast<std::size_t>(r)] += c;
    sim.sum2[static_cast<std::size_t>(r)] += c * c;
  }
  const float F = configuration_F(sim.counts, n);
  // F_obs comes from the same function, so equal sums of squares compare equal and ties count
  // towards the P value.
  if (F <= F_obs) count_F += 1.0f;
  if (sim.slatkin) {
    // The statistic is a sum of logarithms, so equally probable configurations can differ by
    // rounding. The tolerance grows with the observed value: 1.5e-6 at -150, and 1e-8 for sizes up
    // to 1.
    const double tol = kTieTolerance * std::max(1.0, std::fabs(sim.slatkin_observed));
    if (ewens_configuration_statistic(sim.counts) <= sim.slatkin_observed + tol) count_S += 1.0f;
  }
  return F;
}

// Returns 1 when it runs to its end and 0 when the test is impossible or stopped. The observed
// counts are reduced to F and, if asked for, Slatkin's statistic; each simulated configuration
// with the same n and k is then compared with them. P values and expected frequencies are set only
// after the last simulation.
int PopGenetics::EW_neutrality_tests(settings& s, std::ostream& out, AHaplFreqList& list) {
  if (s.StopRequested) return 0;
  const float n = sample_size;
  const int k = list.size();
  const int e = entry_count;
  // A list left empty by a distance matrix that could not be computed has nothing to test.
  if (k < 1) return 0;
  const bool original = s.UseOriginalHaplotypicInformation != 0 && profile.GenotypicData == 0;
  // With as many alleles as copies each count is 1. That is the only possible configuration, so
  // there is nothing to compare.
  if (static_cast<float>(k) == n) {
    out << "No. of genes in sample   : " << n << "\n";
    if (original) out << "No. of original alleles in sample      :" << saved_entry_count << "\n";
    out << "No. of alleles in sample : " << k << "\n"
        << "\nThe test is impossible because all gene copies are different" << kRule << std::endl;
    return 0;
  }
  // One allele holds all n copies, again the only configuration possible.
  if (k == 1) {
    out << "No. of genes in sample   : " << n << "\n";
    if (original) out << "No. of original alleles in sample   :" << saved_entry_count << "\n";
    out << "No. of alleles in sample : " << k << "\n"
        << "\nThe test is impossible because there is only one allele in \n"
        << "the sample" << kRule << std::endl;
    return 0;
  }
  if (k > 1000 || n > 2000.0f) {
    out << "No. of genes in sample   : " << n << "\n"
        << "No. of alleles in sample : " << k << "\n"
        << "\nThe test is impossible because the number of genes is bigger than " << 2000
        << "\n or the number of Alleles is bigger than " << 1000 << " ." << kRule << std::endl;
    return 0;
  }
  long seed = analysis_seed();
  // Starts the random stream once; draw_ewens_configuration continues it, so the simulations of
  // one run are successive draws rather than repeats.
  ran3(&seed);

  const int gene_copies = static_cast<int>(n);
  EwensSimulation sim;
  sim.slatkin = DoSlatkinTest != 0;
  std::vector<int> observed = list_counts(list, gene_copies);
  std::sort(observed.begin(), observed.end(), std::greater<int>());
  if (sim.slatkin) {
    sim.slatkin_observed = ewens_configuration_statistic(observed);
    // The member is a rounded copy. The comparisons use the double in sim, whose tolerance is
    // finer than single precision.
    SlatkinStatistic = static_cast<float>(sim.slatkin_observed);
  }
  sim.sum.assign(static_cast<std::size_t>(k), 0.0);
  sim.sum2.assign(static_cast<std::size_t>(k), 0.0);
  sim.counts.reserve(static_cast<std::size_t>(k));
  const float F_obs = configuration_F(observed, gene_copies);

  if (n >= 2000.0f || e >= 1000 || !table_for(gene_copies, std::max(e, k))) {
    out << "Watterson F-test of selective neutrality is not possible with more than " << 1000 << " alleles or \n"
        << "with more than " << 2000 << " gene copies" << std::endl;
    return 0;
  }

  const int I = s.NumIterationsNeutralityTests;
  float count_F = 0.0f, count_S = 0.0f;
  double sum_F = 0.0;
  for (int j = 0; j < I; ++j) {
    sum_F += compute_rand_frequencies_and_F(sim, F_obs, count_F, count_S);
    // Progress and stop requests are handled at j = 0, 100, 200 and so on, so 1000 simulations add
    // 10 to WorkDone. A stop leaves ExpectedF and both P values unassigned.
    if (j % 100 == 0) {
      s.WorkDone += 1.0f;
      s.print_message();
      if (s.StopRequested) return 0;
    }
  }
  // Without simulations there is nothing to divide by: the method ends before the averages and
  // prints no result block.
  if (I <= 0) return 1;
  ExpectedF = static_cast<float>(sum_F / I);
  WattersonP = count_F / static_cast<float>(I);
  SlatkinP = count_S / static_cast<float>(I);
  AHaplFreqList expected(k);
  for (int r = 0; r < k; ++r) {
    const double mean = sim.sum[static_cast<std::size_t>(r)] / I;
    // Sample variance from the running sums. Counts 4 and 6 in two simulations give sums 10 and
    // 52, mean 5, variance (52 - 50) / 1 = 2. Rounding can take it just below 0 when a rank hardly
    // varies, hence the reset before the square root.
    double var = I < 2 ? 0.0 : (sim.sum2[static_cast<std::size_t>(r)] - mean * mean * I) / (I - 1);
    if (var < 0.0) var = 0.0;
    const double sd = std::sqrt(var);
    // The means do not increase with rank and add puts equal values after earlier ones, so row r
    // of the list stays rank r.
    expected.add(AHaplFreq(static_cast<float>(mean / gene_copies), static_cast<float>(sd / gene_copies),
                           static_cast<float>(mean), static_cast<float>(sd)));
  }

  if (s.NoOriginalHaplotypicInformation) {
    out << "Original haplotype definition was used to for the tests\n\n"
        << "No. of genes in sample       :";
    right_field(out, 12, 5) << n << "\n"
                            << "No. of haplotypes in sample  :";
    right_field(out, 12) << e << "\n";
  } else {
    out << "Haplotype real differences were checked before tests\n\n"
        << "No. of genes in sample                :";
    right_field(out, 12, 5) << n << "\n";
    if (original) {
      out << "No. of original haplotypes in sample  :";
      right_field(out, 12) << saved_entry_count << "\n";
    }
    out << "No. of different haplotypes in sample :";
    right_field(out, 12) << k << "\n";
  }
  out << "Observed F value             :" << fmt::F(12, 5) << F_obs << "\n"
      << "Expected F value             :" << fmt::F(12, 5) << ExpectedF << "\n"
      << "No. of simulated samples     :";
  right_field(out, 12) << I << "\n";
  out << "Watterson F P.Value          :" << fmt::F(12, 5) << WattersonP << "\n"
      << "Slatkin's Exact P.Value      :" << fmt::F(12, 5) << SlatkinP << "\n";
  print_obs_hapl_freq(out, list, gene_copies);
  print_exp_freq(out, expected);
  return 1;
}

namespace {

// The three Chakraborty values for k alleles in n gene copies at theta; not computed when theta
// is not.
struct ChakrabortyValues {
  double at_least = std::numeric_limits<double>::quiet_NaN();
  double exactly = std::numeric_limits<double>::quiet_NaN();
  double expected = std::numeric_limits<double>::quiet_NaN();
};

ChakrabortyValues chakraborty_values(int k, int n, float theta) {
  ChakrabortyValues v;
  // A theta that is infinite, NaN or at least FLT_MAX leaves all three values NaN.
  if (!std::isfinite(theta) || theta >= FLT_MAX) return v;
  // P(k or more) is the complement of P(fewer than k); the clamp removes rounding that would carry
  // it outside 0 to 1.
  v.at_least = std::clamp(1.0 - PopGenetics::proba_less_than_k(k, n, theta), 0.0, 1.0);
  v.exactly = PopGenetics::proba_exactly_k(k, n, theta);
  v.expected = PopGenetics::k_est(theta, n);
  return v;
}

// The three values, each after its label (the labels of the two forms differ in width).
void print_chakraborty_values(std::ostream& out, const ChakrabortyValues& v, const char* const labels[3]) {
  // The labels passed by both tests must follow this order: expected number, exactly k, k or more.
  const double values[3] = {v.expected, v.exactly, v.at_least};
  for (int i = 0; i < 3; ++i) {
    out << labels[i];
    put_value(out, fmt::F(12, 5), values[i]);
    out << "\n";
  }
  out << std::endl;
}

void chakraborty_all_different(std::ostream& out, float n, int k) {
  out << "No. of genes in sample   : " << fmt::F(12, 5) << n << "\n"
      << "No. of alleles in sample : " << fmt::F(12, 5) << k << "\n"
      << "\nThe test is impossible because all gene copies are different\n"
      << std::endl;
}

}  // namespace

// Takes k from entry_count and keeps P(k or more) in ChakrabortyP. The overload with a list takes
// k from the list's size and only prints its values.
int PopGenetics::Chakraborty_neutr_test(std::ostream& out) {
  const int k = entry_count;
  const float n = sample_size;
  if (static_cast<float>(k) == n) {
    chakraborty_all_different(out, n, k);
    return 0;
  }
  const int gene_copies = static_cast<int>(n);
  if (n >= 2000.0f || k >= 1000 || !table_for(gene_copies, k)) {
    out << "Chakraborty neutrality test not possible with more than " << 1000 << " alleles or\n"
        << "more than " << 2000 << " gene copy.\n"
        << std::endl;
    return 0;
  }
  // Must come before chakraborty_values, which is given ThetaHom.
  calc_theta_Hom();
  const ChakrabortyValues v = chakraborty_values(k, gene_copies, ThetaHom);
  ChakrabortyP = static_cast<float>(v.at_least);
  out << "No. of genes in sample       :" << fmt::F(12, 5) << n << "\n"
      << "No. of alleles in sample (k) :" << fmt::F(12, 5) << k << "\n"
      << "Observed Homozygosity        :" << fmt::F(12, 5) << Homozygosity << "\n"
;
  static const char* const labels[3] = {"Exp. No. of alleles          :", "P(exactly k alleles)         :",
                                        "P(k or more alleles)         :"};
  print_chakraborty_values(out, v, labels);
  return 1;
}

int PopGenetics::Chakraborty_neutr_test(std::ostream& out, AHaplFreqList& list) {
  const int k = list.size();
  const float n = sample_size;
  if (k < 1) return 0;
  const int gene_copies = static_cast<int>(n);
  if (k > 1000 || n > 2000.0f || !table_for(gene_copies, k)) {
    out << "Chakraborty neutrality test not possible with more than " << 1000 << " alleles or \n"
        << "with more than " << 2000 << " gene copies" << std::endl;
    return 0;
  }
  // Tested before theta is estimated, since a sample without any repeated allele is reported as
  // impossible to test.
  if (static_cast<float>(k) == n) {
    chakraborty_all_different(out, n, k);
    return 0;
  }
  const float theta = calc_theta_Hom(list);
  const ChakrabortyValues v = chakraborty_values(k, gene_copies, theta);
  const float homozygosity = calc_sample_homozygosity(list);
  out << "Haplotype real differences were checked before tests\n\n"
      << "No. of genes in sample                    :";
  right_field(out, 12, 5) << n << "\n"
                          << "No. of original haplotypes in sample      :";
  right_field(out, 12) << saved_entry_count << "\n"
                       << "No. of different haplotypes in sample (k) :";
  right_field(out, 12) << k << "\n"
                       << "Obs. Homozygosity                         :" << fmt::F(12, 5) << homozygosity << "\n"
;
  static const char* const labels[3] = {"Exp. No. of alleles                       :",
                                        "P(exactly k alleles)                      :",
                                        "P(k or more alleles)                      :"};
  print_chakraborty_values(out, v, labels);
  return 1;
}
