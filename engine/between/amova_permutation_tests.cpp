// The permutation tests of the designs, their null distributions and histograms.
#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <numeric>
#include <utility>

#include "engine/between/amova.h"
#include "engine/core/distmat.h"
#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/population.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace {

// More gene copies or haplotypes than the pool's int positions can index.
bool pool_too_large(const Amova& job) {
  // Both limits guard the int subscripts of the pool. The callers test this after rounding the
  // number of permutations and before the first shuffle, so a job that is too large ends with 0
  // and no p-values.
  return job.NumGenes >= 2147483647.0 || job.ProjectDistMat->label_count() >= 2147483647;
}

}  // namespace

// Raises NumPermutations to a multiple of k, the whole part of its square root, and returns k, the
// number of batches behind the standard error. 1000 gives k = 31 and (32 + 1) * 31 = 1023, so a
// batch holds exactly 33 draws. Another call would raise 1023 to 1054, so a design calls this once
// and gives the same k to all its tests.
int Amova::round_permutations() {
  const int m = NumPermutations;
  const int k = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(m))));
  // A number already divisible by k still moves up one step: 100 becomes 110. The product is
  // formed in long long because it can pass INT_MAX; the loop below then steps back by whole
  // batches, which keeps it a multiple of k.
  long long rounded = (static_cast<long long>(m) / k + 1) * k;
  while (rounded > INT_MAX) rounded -= k;
  NumPermutations = static_cast<int>(rounded);
  return k;
}

// Works from the rounded NumPermutations, so round_permutations() has to run first. 110
// permutations give 10 bins, 1023 give 31, cut to 20, and very small numbers still give 3.
int Amova::histogram_bins() const {
  const int b = static_cast<int>(std::sqrt(static_cast<double>(NumPermutations)));
  return std::clamp(b, 3, 20);
}

// Each round calls permute() to rearrange the data and statistic() to score them, then compares
// the score with observed. The caller must get observed from the same statistic before the first
// shuffle, or rounding differences could hide ties. Returns 0 on a stop request or when the null
// distribution file has no name, and the p-values in t are then not set. On 1, t.values is in
// ascending order.
template <class Permute, class Statistic>
int Amova::run_test(AmovaTest& t, const char* log_line, const char* from, int file_index,
                    double observed, float progress_unit, Permute permute, Statistic statistic,
                    std::vector<int>* orders) {
  settings& s = *Settings;
  const int M = NumPermutations;
  const int k = t.batches;
  std::vector<float> batch(static_cast<std::size_t>(k) + 2, 0.0f);
  progress_stream() << log_line;
  t.start_ms = platform::clock_ms();
  // One seed per test; the loop continues the stream.
  seed_ = analysis_seed();
  ran3(&seed_);
  t.V = 0;
  t.W = 0;
  t.values.clear();
  t.values.reserve(static_cast<std::size_t>(M));
  // The orders are one flat array with a row of P population numbers per draw, so the row of draw
  // i starts at i * P. The sort and the file writer below rely on this layout.
  if (orders != nullptr) {
    orders->clear();
    orders->reserve(static_cast<std::size_t>(M) * Populations.size());
  }
  const double tol = TieTolerance;
  int b = 0;
  for (int i = 0; i < M; ++i) {
    ++b;
    permute();
    const double x = statistic();
    const double diff = x - observed;
    // Ties, within the tolerance, count as "equal" on either tail.
    const bool tie = std::fabs(diff) < tol;
    // V includes ties in the upper tail but leaves them out in the lower one, while W counts them
    // in both. The p-values at the end undo this difference, so the two places must change
    // together.
    const bool extreme = t.tail == AmovaTest::Upper ? (diff > 0.0 || tie) : (diff < 0.0 && !tie);
    if (extreme) {
      ++t.V;
      // Batches are interleaved: b runs from 1 to k and starts again, so with k = 31 draws 0, 31
      // and 62 all fall into batch 0. As M is a multiple of k, every batch receives M / k draws.
      batch[static_cast<std::size_t>(b - 1)] += 1.0f;
    }
    if (tie) ++t.W;
    t.values.push_back(x);
    if (orders != nullptr)
      for (const Population* p : Populations) orders->push_back(p->sample_number);
    // A stop request is noticed at draw 0 and at every hundredth draw after it. Leaving here skips
    // the sort and the p-values, so the caller must not print t.
    if (i % 100 == 0) {
      s.WorkDone += progress_unit;
      s.print_message();
      if (s.StopRequested) return 0;
    }
    if (b == k) b = 0;
  }
  t.end_ms = platform::clock_ms();
  if (s.NullDistributionFiles[static_cast<std::size_t>(file_index)].empty()) {
    E.error(WARNING, from, Msg::missing_var_a_null_file + file_index);
    return 0;
  }
  // Sorting an index instead of the values lets each row of population numbers follow its value.
  // The stable sort keeps equal values in the order in which they were drawn.
  if (orders != nullptr) {
    // Sort the values together with their population orders.
    const std::size_t P = Populations.size();
    std::vector<std::size_t> idx(t.values.size());
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t c) { return t.values[a] < t.values[c]; });
    std::vector<double> v(t.values.size());
    std::vector<int> o(orders->size());
    for (std::size_t r = 0; r < idx.size(); ++r) {
      v[r] = t.values[idx[r]];
      // Copies a whole row: with P = 4 and idx[r] = 7, the numbers at 28 to 31 move to the row
      // that starts at r * 4.
      std::copy_n(orders->begin() + static_cast<std::ptrdiff_t>(idx[r] * P), P, o.begin() + static_cast<std::ptrdiff_t>(r * P));
    }
    t.values.swap(v);
    orders->swap(o);
  } else {
    std::sort(t.values.begin(), t.values.end());
  }
  static const char* const kNames[4] = {"Va", "Vb", "Vc", "Vd"};
  if (s.SaveNullDistributions) write_null_distribution(t, file_index, kNames[file_index], orders, from);

  // The division has no remainder after round_permutations(). It turns the batch counts into
  // proportions, whose mean is t.p.
  const float per_batch = static_cast<float>(M / k);
  for (int j = 0; j < k; ++j) batch[static_cast<std::size_t>(j)] /= per_batch;
  t.p = static_cast<float>(t.V) / static_cast<float>(M);
  t.se = 0.0f;
  t.se_known = k > 1;
  // Standard error of the mean of the k batch proportions. Two batches at 0.1 and 0.3 have p =
  // 0.2, a sum of squares of 0.02 and se = sqrt(0.02 / 2) = 0.1. A single batch has no spread to
  // measure, so se stays 0 and se_known is false.
  if (k > 1) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j) {
      const double dv = batch[static_cast<std::size_t>(j)] - t.p;
      sum += dv * dv;
    }
    t.se = static_cast<float>(std::sqrt(sum / (static_cast<double>(k - 1) * k)));
  }
  if (t.tail == AmovaTest::Upper && t.W > t.V) std::swap(t.V, t.W);
  const double m = M;
  // On both tails p_main becomes the share strictly beyond the observed value and p_third the
  // share beyond or equal to it. For the upper tail with M = 1023, V = 50 and W = 3, p_main is 47
  // / 1023 = 0.046 and p_third is 50 / 1023 = 0.049.
  if (t.tail == AmovaTest::Upper) {
    t.p_main = (t.V - t.W) / m;
    t.p_third = t.V / m;
  } else {
    t.p_main = t.V / m;
    t.p_third = (t.V + t.W) / m;
  }
  t.p_equal = t.W / m;
  return 1;
}

// Writes a header and then one record per value in the order of t.values, which run_test() has
// already sorted. With orders, row r must belong to value r, and each record also carries the
// arrangement of populations that gave the value.
void Amova::write_null_distribution(const AmovaTest& t, int file_index, const char* name,
                                    const std::vector<int>* orders, const char* from) const {
  const std::string& file = Settings->NullDistributionFiles[static_cast<std::size_t>(file_index)];
  std::ofstream f(file);
  const long ms = t.end_ms - t.start_ms;
  f << "File creation time    " << DateStamp << "\n"
    << "===============================================\n\n"
    << "Number of permutations : " << NumPermutations << "\n"
    << "Time for computation   : " << ms << " ms\n\n"
    << "Results : " << name << "\n"
    << "============\n"
    << "\n";
  if (file_index == 0) print_popvect(f);
  const std::size_t P = Populations.size();
  for (std::size_t r = 0; r < t.values.size(); ++r) {
    if (orders != nullptr) {
      FloatsAndPops rec;
      rec.value = t.values[r];
      rec.order.assign(orders->begin() + static_cast<std::ptrdiff_t>(r * P),
                       orders->begin() + static_cast<std::ptrdiff_t>((r + 1) * P));
      PrintPTarget target{&f, ProjectStructure};
      print_p(rec, &target);
    } else {
      double v = t.values[r];
      print_ZOR_DOUBLE(v, &f);
    }
  }
  close_written_file(f, from, file);
  progress_stream() << "\t\tdone ! (" << ms << " ms)" << "\tResults in file : \"" << file << "\"\n";
}

namespace {

// One row per bin, with a midpoint and a count for each histogram. Every histogram must have been
// built with at least this many bins, as the counts are read without a check.
void write_histogram_columns(std::ostream& f, const std::vector<const AmovaHistogram*>& h, int bins) {
  for (int i = 0; i < bins; ++i) {
    for (std::size_t c = 0; c < h.size(); ++c) {
      if (c > 0) f << "\t";
      f << h[c]->midpoint(i) << "\t" << h[c]->counts[static_cast<std::size_t>(i)];
    }
    f << "\n";
  }
}

// The bins are filled from single precision copies, whereas run_test() counted its tails on the
// doubles.
AmovaHistogram histogram_of(const std::vector<double>& sorted, int bins) {
  std::vector<float> values(sorted.size(), 0.0f);
  FloatTarget target{&values};
  for (const double& v : sorted) copy_bcd_el(v, &target);
  AmovaHistogram h;
  h.build(values, bins);
  return h;
}

// "AMO_HIST.XL" of the designs with several components: one column pair per test, Va first.
void write_components_histogram(std::ostream& f, const std::vector<const AmovaTest*>& tests,
                                const std::vector<double>& observed, int bins) {
  // Names go by column position, not by test, so callers pass the tests and the observed values
  // from Va downwards, whatever order the tests ran in.
  static const char* const kNames[4] = {"Sigma_A", "Sigma_B", "Sigma_C", "Sigma_D"};
  std::vector<AmovaHistogram> h;
  for (const AmovaTest* t : tests) h.push_back(histogram_of(t->values, bins));
  std::vector<const AmovaHistogram*> columns;
  for (std::size_t c = 0; c < h.size(); ++c) {
    // The pointers are taken only once h is complete, since a later push_back could move its
    // elements and leave them dangling.
    columns.push_back(&h[c]);
    f << (c > 0 ? "\t  \t" : "  \t") << kNames[c];
  }
  f << "\n";
  write_histogram_columns(f, columns, bins);
  f << "  \t  \t  \t  \t  \t  \t  \t" << "\n";
  f << "Observed\t values:  \t  \t  \t  \t  \t  \t" << "\n";
  for (std::size_t c = 0; c < observed.size(); ++c) f << observed[c] << (c + 1 < observed.size() ? "\t1 \t" : "\t1 ");
  f << "\n";
}

}  // namespace

// One group of populations -------------------------------------------------------------------

int Amova::tests_1G_P(const char* from, bool unphased, const DesignSums& sums) {
  settings& s = *Settings;
  std::ostream& os = result_stream(Settings);
  const bool total_known = sums.total_known;
  const double n0 = NCoef[0];
  AmovaTest t;
  t.tail = AmovaTest::Upper;
  t.batches = round_permutations();
  std::ofstream hist("AMO_HIST.XL");
  const int B = histogram_bins();
  if (pool_too_large(*this)) {
    E.error(ERROR, from, Msg::too_many_to_permute);
    return 0;
  }
  build_group_positions();
  // These factors fold Va = (MS among - MS within) / n0 into two products. With SSDTotal = 100, a
  // sum within of 76, DF 4 and 95 and n0 = 20, that is 24 / 80 - 76 / 1900 = 0.26.
  const double c1 = 1.0 / (n0 * DF[0]);
  const double c2 = -1.0 / (n0 * DF[1]);
  std::vector<int> orders;
  auto va_star = [&] {
    const double ssw = within_sum();
    return c1 * (SSDTotal - ssw) + c2 * ssw;
  };
  const int ok = run_test(
      t,
      unphased ? "\t\tPermutation of Individuals among populations. ... \n"
               : "\t\tPermutation of Haplotypes among populations. ... \n",
      from, 0, va_star(), 3.0f,
      [&] {
        if (unphased)
          PIAPWG();
        else
          PHAPWG();
        distribute_HaplotypeIndexVector();
      },
      va_star, s.SaveNullDistributions ? &orders : nullptr);
  if (!ok) return 0;

  if (!unphased) {
    std::ofstream sig("Fst_signif.txt", current_variant().rewrite_fst_signif ? std::ios::trunc : std::ios::app);
    if (total_known)
      sig << FST;
    else
      sig << fmt::kNotComputed;
    sig << "\t" << static_cast<double>(t.W + t.V) / NumPermutations << "\n";
    close_written_file(sig, from, "Fst_signif.txt");
  }
  write_p_lines(os, t, "Va and FST : P(rand. value > obs. value)  = ", true);

  const AmovaHistogram h = histogram_of(t.values, B);
  hist << "  " << "\t" << "Sigma_A" << "\t  \t" << "\n";
  write_histogram_columns(hist, {&h}, B);
  hist << "\nObserved value:\n" << Sigma_A << "\t1 \t" << "\n";
  close_written_file(hist, from, "AMO_HIST.XL");
  return 1;
}

// Groups of populations ----------------------------------------------------------------------

int Amova::tests_G_P(const char* from, bool unphased, const DesignSums& sums) {
  settings& s = *Settings;
  std::ostream& os = result_stream(Settings);
  const bool total_known = sums.total_known;
  const double sum_group_ssd = sums.sum_group_ssd;
  const double n = NCoef[0];
  const int k = round_permutations();
  std::ofstream hist("AMO_HIST.XL");
  const int B = histogram_bins();
  if (pool_too_large(*this)) {
    E.error(MEMORY, from, Msg::not_enough_memory);
    return 0;
  }
  // Gene copies, or whole individuals when the phase is unknown; each test scores the observed
  // arrangement with the sums of its permutations.

  // 1: over all populations (Vc, FST), lower tail.
  AmovaTest t1;
  // Differences among populations make the variance within them small, so the evidence lies in the
  // lower tail.
  t1.tail = AmovaTest::Lower;
  t1.batches = k;
  const double cc = 1.0 / DF[2];
  auto vc_star = [&] { return cc * within_sum(); };
  if (!run_test(
          t1,
          unphased ? "\t\tPermutation of Individuals Among Populations Among Groups...\n"
                   : "\t\tPermutation of Haplotypes Among Populations Among Groups...\n",
          from, 2, vc_star(), 1.0f,
          [&] {
            if (unphased)
              PIAPAG();
            else
              PHAPAG();
            distribute_HaplotypeIndexVector();
          },
          vc_star, nullptr))
    return 0;
  write_p_lines(os, t1, "Vc and FST : P(rand. value < obs. value)  = ", true);

  // 2: gene copies among the populations of each group (Vb, FSC).
  AmovaTest t2;
  t2.tail = AmovaTest::Upper;
  t2.batches = k;
  const double c1 = 1.0 / (n * DF[1]);
  const double c2 = -1.0 / (n * DF[2]);
  // Test 1 left the pool shuffled over all groups. It is loaded again so that vb_star() scores the
  // observed arrangement and the shuffles within groups start from the right gene copies.
  load_HaplotypeIndexVector();
  build_group_positions();
  // Shuffles inside a group leave the group's own sum of squares alone, so sum_group_ssd is a
  // constant here and only its split among and within populations changes.
  auto vb_star = [&] {
    const double ssw = within_sum();
    return c1 * (sum_group_ssd - ssw) + c2 * ssw;
  };
  if (!run_test(
          t2,
          unphased ? "\t\tPermutation of Individuals Among Populations Within Groups...\n"
                   : "\t\tPermutation of Haplotypes Among Populations Within Groups...\n",
          from, 1, vb_star(), 1.0f,
          [&] {
            if (unphased)
              PIAPWG();
            else
              PHAPWG();
            distribute_HaplotypeIndexVector();
          },
          vb_star, nullptr))
    return 0;
  write_p_lines(os, t2, "Vb and FSC : P(rand. value > obs. value)  = ", false);

  // 3: whole populations among groups (Va, FCT).
  AmovaTest t3;
  t3.tail = AmovaTest::Upper;
  t3.batches = k;
  load_HaplotypeIndexVector();
  std::vector<int> orders;
  // Va of the current arrangement of whole populations into the groups. The observed grouping is
  // scored by the same sums, so that a shuffle that restores it is counted as a tie.
  auto va_of_arrangement = [&] { return va_of_grouping(SSDWP, SSDWP); };
  const double observed_va = va_of_arrangement();
  if (!run_test(
          t3, "\t\tPermutation Populations Among Groups...\n", from, 0, observed_va, 1.0f,
          [&] {
            PPAG();
            distribute_populations();
          },
          va_of_arrangement,
          s.SaveNullDistributions ? &orders : nullptr))
    return 0;
  write_p_lines(os, t3, "Va and FCT : P(rand. value > obs. value)  = ", false);

  // Only a variant that supplies a recorder gets this, and only for the design that is not
  // unphased. The p-value passed on is the one that includes ties.
  if (const auto record = current_variant().fct_record; record && !unphased)
    record(FCT, total_known, t3.p_third, t3.se_known, static_cast<double>(t3.se));

  write_components_histogram(hist, {&t3, &t2, &t1}, {Sigma_A, Sigma_B, Sigma_C}, B);
  close_written_file(hist, from, "AMO_HIST.XL");
  return 1;
}

// Individuals: one population ------------------------------------------------------------------

int Amova::tests_1G_1P_I(const char* from, const DesignSums& sums) {
  settings& s = *Settings;
  std::ostream& os = result_stream(Settings);
  const double within = sums.within;
  const double c1 = 1.0 / (2.0 * DF[0]);
  const double c2 = 1.0 / (2.0 * DF[1]);
  AmovaTest t;
  t.tail = AmovaTest::Upper;
  t.batches = round_permutations();
  std::ofstream hist("AMO_HIST.XL");
  const int B = histogram_bins();
  if (pool_too_large(*this)) {
    E.error(MEMORY, from, Msg::not_enough_memory);
    return 0;
  }
  // Gene copies move among individuals: the population's composition, and its sum, stay.
  auto va_star = [&] {
    const double wi = pool_SSDWI();
    return c1 * (within - wi) - c2 * wi;
  };
  std::vector<int> orders;
  // pool_SSDWI() scores the pairs in the pool itself, so this shuffle needs no distribute step,
  // unlike the tests that use within_sum().
  if (!run_test(t, "\t\tPermutation of Haplotypes Among Individuals Within Populations...\n", from, 0, va_star(),
                3.0f, [&] { PHAIWP(); }, va_star, s.SaveNullDistributions ? &orders : nullptr))
    return 0;
  write_p_lines(os, t, "Va and FIS : P(rand. value > obs. value)  = ", true);

  const AmovaHistogram h = histogram_of(t.values, B);
  hist << "  \tSigma_A" << "\n";
  write_histogram_columns(hist, {&h}, B);
  hist << "  \t  \t" << "\n";
  hist << "Observed\t values:  \t  \t" << "\n";
  hist << Sigma_A << "\t1 \t" << "\n";
  close_written_file(hist, from, "AMO_HIST.XL");
  return 1;
}

// Individuals: one group of populations --------------------------------------------------------

int Amova::tests_1G_P_I(const char* from, const DesignSums& sums) {
  settings& s = *Settings;
  std::ostream& os = result_stream(Settings);
  const double G = TotalGeneCopies;
  const double within = sums.within, raw = sums.raw;
  const double n0 = NCoef[0];
  const int k = round_permutations();
  std::ofstream hist("AMO_HIST.XL");
  const int B = histogram_bins();
  if (pool_too_large(*this)) {
    E.error(ERROR, "AMOVA_1G_P_I()", Msg::too_many_to_permute);
    return 0;
  }

  // 1: gene copies among the individuals of each population (Vb, FIS).
  AmovaTest t1;
  t1.batches = k;
  const double b1 = 1.0 / (2.0 * DF[1]), b2 = -1.0 / (2.0 * DF[2]);
  auto vb_star = [&] {
    const double wi = pool_SSDWI();
    return b1 * (within - wi) + b2 * wi;
  };
  if (!run_test(t1, "\t\tPermutation of Haplotypes Among Individuals Within Populations.\n", from, 1, vb_star(),
                1.0f, [&] { PHAIWP(); }, vb_star, nullptr))
    return 0;
  write_p_lines(os, t1, "Vb and FIS : P = P(rand. value > obs. value)  = ", true);

  // 2: whole individuals among populations (Va, FST).
  AmovaTest t2;
  t2.batches = k;
  const double a1 = 1.0 / (n0 * DF[0]), a2 = -1.0 / (n0 * DF[1]);
  // raw / G is the total sum of squares. Individuals move whole, so SSDWI stays the same in every
  // draw and w - SSDWI is the part among individuals within populations.
  auto va_star = [&] {
    const double w = within_sum();
    return a1 * (raw / G - w) + a2 * (w - SSDWI);
  };
  // Test 1 broke up the individuals. Without this load, test 2 would move pairs that were never
  // observed.
  load_HaplotypeIndexVector();
  build_group_positions();
  std::vector<int> orders;
  if (!run_test(
          t2, "\t\tPermutation of Individuals Among Populations...\n", from, 0, va_star(), 1.0f,
          [&] {
            PIAPWG();
            distribute_HaplotypeIndexVector();
          },
          va_star, s.SaveNullDistributions ? &orders : nullptr))
    return 0;
  write_p_lines(os, t2, "Va and FST : P(rand. value > obs. value)  = ", false);

  // 3: gene copies among populations (Vc, FIT), lower tail; only the pairing counts.
  AmovaTest t3;
  t3.tail = AmovaTest::Lower;
  t3.batches = k;
  auto vc_star = [&] { return pool_SSDWI() / DF[2]; };
  load_HaplotypeIndexVector();
  // The design has a single group, so a shuffle within groups already reaches all its populations.
  if (!run_test(t3, "\t\tPermutation of Haplotypes Among Populations...\n", from, 2, vc_star(), 1.0f,
                [&] { PHAPWG(); }, vc_star, nullptr))
    return 0;
  write_p_lines(os, t3, "Vc and FIT : P(rand. value < obs. value)  = ", false);

  write_components_histogram(hist, {&t2, &t1, &t3}, {Sigma_A, Sigma_B, Sigma_C}, B);
  close_written_file(hist, from, "AMO_HIST.XL");
  return 1;
}

// Individuals: groups of populations -----------------------------------------------------------

int Amova::tests_G_P_I(const char* from, const DesignSums& sums) {
  settings& s = *Settings;
  std::ostream& os = result_stream(Settings);
  const double within = sums.within, sum_group_ssd = sums.sum_group_ssd;
  const double n = NCoef[0];
  const int k = round_permutations();
  std::ofstream hist("AMO_HIST.XL");
  const int B = histogram_bins();
  if (pool_too_large(*this)) {
    E.error(ERROR, from, Msg::too_many_to_permute);
    return 0;
  }

  // 1: gene copies over all populations (Vd, FIT), lower tail; only the pairing counts.
  AmovaTest t1;
  t1.tail = AmovaTest::Lower;
  t1.batches = k;
  // Vd is the mean square within individuals, so it needs no other sum of squares. Copies that are
  // alike within individuals make it small, hence the lower tail.
  auto vd_star = [&] { return pool_SSDWI() * (1.0 / DF[3]); };
  if (!run_test(t1, "\t\tPermutation of Haplotypes Among Populations Among Groups.\n", from, 3, vd_star(), 1.0f,
                [&] { PHAPAG(); }, vd_star, nullptr))
    return 0;
  write_p_lines(os, t1, "Vd and FIT : P(rand. value < obs. value)  = ", true);

  // 2: gene copies among the individuals of each population (Vc, FIS).
  AmovaTest t2;
  t2.batches = k;
  auto vc_star = [&] {
    const double wi = pool_SSDWI();
    return (within - wi) / (2.0 * DF[2]) - wi / (2.0 * DF[3]);
  };
  load_HaplotypeIndexVector();
  if (!run_test(t2, "\t\tPermuting Haplotypes among Individuals Within Populations. ... \n", from, 2, vc_star(),
                1.0f, [&] { PHAIWP(); }, vc_star, nullptr))
    return 0;
  write_p_lines(os, t2, "Vc and FIS : P(rand. value > obs. value)  = ", false);

  // 3: whole individuals among the populations of each group (Vb, FSC).
  AmovaTest t3;
  t3.batches = k;
  // Shuffles within groups keep sum_group_ssd, and moving individuals whole keeps SSDWI, so w is
  // the only sum that varies between draws.
  auto vb_star = [&] {
    const double w = within_sum();
    return (sum_group_ssd - w) / (n * DF[1]) - (w - SSDWI) / (n * DF[2]);
  };
  load_HaplotypeIndexVector();
  build_group_positions();
  if (!run_test(
          t3, "\t\tPermutation of Individuals A.P.W.G. ... \n", from, 1, vb_star(), 1.0f,
          [&] {
            PIAPWG();
            distribute_HaplotypeIndexVector();
          },
          vb_star, nullptr))
    return 0;
  write_p_lines(os, t3, "Vb and FSC : P(rand. value > obs. value)  = ", false);

  // 4: whole populations among groups (Va, FCT); the observed grouping scored by the same sums.
  AmovaTest t4;
  t4.batches = k;
  load_HaplotypeIndexVector();
  // Has to follow the load, so that the sums come from the observed populations and not from the
  // last shuffle of test 3. The draws then move whole populations, which leaves the sum within
  // them unchanged.
  compute_SSDP();
  auto va_star = [&] { return va_of_grouping(within, SSDWP); };
  std::vector<int> orders;
  if (!run_test(
          t4, "\t\tPermutation of Populations Among Groups.\n", from, 0, va_star(), 1.0f,
          [&] {
            PPAG();
            distribute_populations();
          },
          va_star, s.SaveNullDistributions ? &orders : nullptr))
    return 0;
  write_p_lines(os, t4, "Va and FCT : P(rand. value > obs. value)  = ", false);

  write_components_histogram(hist, {&t4, &t3, &t2, &t1}, {Sigma_A, Sigma_B, Sigma_C, Sigma_D}, B);
  close_written_file(hist, from, "AMO_HIST.XL");
  return 1;
}
