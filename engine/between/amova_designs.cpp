// The haplotypic designs: one group of populations, and groups of populations.
#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <numeric>

#include "engine/between/amova.h"
#include "engine/core/distmat.h"
#include "engine/core/entry.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/core/structure.h"
#include "engine/data/population.h"
#include "engine/data/samples.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace {

const char* const kDashes70 = "----------------------------------------------------------------------";

// A fixation index over a variance of 0 (no usable locus, no difference) could not be computed.
void write_index(std::ostream& os, double value, bool known) {
  if (known)
    os << fmt::F(12, 5) << value;
  else
    os << fmt::T(12) << fmt::kNotComputed;
}

std::ostream& null_stream() {
  static std::ostream s(nullptr);
  return s;
}

std::ostream& result_stream(settings* s) {
  return s != nullptr && s->ResultStream != nullptr ? *s->ResultStream : null_stream();
}

void write_block_head(std::ostream& os) {
  os << "\n--------------------------\n"
     << "AMOVA design and results :\n"
     << "--------------------------\n\n"
     << kDashes70 << "\n"
     << " Source of                  Sum of      Variance         Percentage\n"
     << " variation      d.f.        squares     components       of variation\n"
     << kDashes70 << "\n";
}

// One row: its label lines, then d.f., sum of squares, component, name and percentage.
void write_row(std::ostream& os, const char* labels, int df_width, float df, double ss,
               double component, const char* name, double total, const char* row_end) {
  os << labels << fmt::I(df_width) << static_cast<int>(df) << fmt::F(15, 3) << ss << fmt::F(15, 5)
     << component << name << fmt::F(17, 2) << component / total * 100.0 << row_end;
}

void write_total(std::ostream& os, double n, double ss, double total) {
  os << kDashes70 << "\n"
     << " Total" << fmt::I(13) << static_cast<int>(n - 1) << fmt::F(15, 3) << ss << fmt::F(15, 5)
     << total << "\n"
     << kDashes70 << "\n";
}

}  // namespace

bool Amova::structure_ok(const char*) const {
  // Every group holds populations and every population gene copies: the sums divide by both.
  for (const auto& group : GroupPopulations) {
    if (group.empty()) return false;
    for (const Population* p : group)
      if (!(p->sample_size > 0.0f)) return false;
  }
  return !Populations.empty();
}

int Amova::round_permutations() {
  const int m = NumPermutations;
  const int k = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(m))));
  long long rounded = (static_cast<long long>(m) / k + 1) * k;
  while (rounded > INT_MAX) rounded -= k;
  NumPermutations = static_cast<int>(rounded);
  return k;
}

int Amova::histogram_bins() const {
  const int b = static_cast<int>(std::sqrt(static_cast<double>(NumPermutations)));
  return std::clamp(b, 3, 20);
}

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
    const bool extreme = t.tail == AmovaTest::Upper ? (diff > 0.0 || tie) : (diff < 0.0 && !tie);
    if (extreme) {
      ++t.V;
      batch[static_cast<std::size_t>(b - 1)] += 1.0f;
    }
    if (tie) ++t.W;
    t.values.push_back(x);
    if (orders != nullptr)
      for (const Population* p : Populations) orders->push_back(p->sample_number);
    if (i % 100 == 0) {
      s.WorkDone += progress_unit;
      s.print_message();
      if (s.StopRequested) return 0;
    }
    if (b == k) b = 0;
  }
  t.end_ms = platform::clock_ms();
  if (s.NullDistributionFiles[static_cast<std::size_t>(file_index)].empty()) {
    E.error(WARNING, from, 4 + file_index);
    return 0;
  }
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
      std::copy_n(orders->begin() + static_cast<std::ptrdiff_t>(idx[r] * P), P, o.begin() + static_cast<std::ptrdiff_t>(r * P));
    }
    t.values.swap(v);
    orders->swap(o);
  } else {
    std::sort(t.values.begin(), t.values.end());
  }
  static const char* const kNames[4] = {"Va", "Vb", "Vc", "Vd"};
  if (s.SaveNullDistributions) write_null_distribution(t, file_index, kNames[file_index], orders);

  const float per_batch = static_cast<float>(M / k);
  for (int j = 0; j < k; ++j) batch[static_cast<std::size_t>(j)] /= per_batch;
  t.p = static_cast<float>(t.V) / static_cast<float>(M);
  t.se = 0.0f;
  t.se_known = k > 1;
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

void Amova::write_null_distribution(const AmovaTest& t, int file_index, const char* name,
                                    const std::vector<int>* orders) const {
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
  progress_stream() << "\t\tdone ! (" << ms << " ms)" << "\tResults in file : \"" << file << "\"\n";
}

void Amova::write_p_lines(std::ostream& os, const AmovaTest& t, const char* first_label,
                          bool header) const {
  if (header)
    os << "\nSignificance tests (" << NumPermutations << " permutations)\n"
       << "------------------\n\n";
  const bool upper = t.tail == AmovaTest::Upper;
  os << first_label << fmt::F(8, 5) << t.p_main << "\n";
  os << "             P(rand. value = obs. value)  = " << fmt::F(8, 5) << t.p_equal << "\n";
  os << (upper ? "             P(rand. value >= obs. value) = " : "             P(rand. value <= obs. value) = ")
     << fmt::F(8, 5) << t.p_third << "+-";
  if (t.se_known)
    os << fmt::F(0, 5) << static_cast<double>(t.se);
  else
    os << fmt::kNotComputed;
  os << "\n" << "\n";
}

namespace {

void write_histogram_columns(std::ostream& f, const std::vector<const AmovaHistogram*>& h, int bins) {
  for (int i = 0; i < bins; ++i) {
    for (std::size_t c = 0; c < h.size(); ++c) {
      if (c > 0) f << "\t";
      f << h[c]->midpoint(i) << "\t" << h[c]->counts[static_cast<std::size_t>(i)];
    }
    f << "\n";
  }
}

AmovaHistogram histogram_of(const std::vector<double>& sorted, int bins) {
  std::vector<float> values(sorted.size(), 0.0f);
  FloatTarget target{&values};
  for (const double& v : sorted) copy_bcd_el(v, &target);
  AmovaHistogram h;
  h.build(values, bins);
  return h;
}

}  // namespace

// One group of populations -------------------------------------------------------------------

int Amova::AMOVA_1G_P_H() {
  const char* from = "Amova::AMOVA_1G_P_H()";
  settings& s = *Settings;
  const int P = static_cast<int>(Populations.size());
  const int K = ProjectStructure->group_count();
  const double N = NumGenes;
  DF[0] = static_cast<float>(P - K);
  DF[1] = static_cast<float>(N - P);
  if (DF[0] == 0.0f || DF[1] == 0.0f || !structure_ok(from)) {
    E.error(ERROR, from, 2);
    return 0;
  }
  const DistMat& d = *ProjectDistMat;
  double raw = 0.0;
  double sum_n2 = 0.0;
  SSDWP = 0.0;
  for (int i = 0; i < P; ++i) {
    Population* pi = Populations[static_cast<std::size_t>(i)];
    raw += pi->ComputeSSDWP(d);
    SSDWP += pi->ssd_wp / pi->sample_size;
    sum_n2 += static_cast<double>(pi->sample_size) * pi->sample_size;
    for (int j = i + 1; j < P; ++j) raw += pi->ComputeSSDAP(Populations[static_cast<std::size_t>(j)], d);
  }
  SSDAP = raw / N - SSDWP;
  SSDTotal = SSDAP + SSDWP;
  MS[0] = SSDAP / DF[0];
  MS[1] = SSDWP / DF[1];
  NCoef[0] = static_cast<float>((N - sum_n2 / N) / DF[0]);
  const double n0 = NCoef[0];
  Sigma_B = MS[1];
  Sigma_A = (MS[0] - MS[1]) / n0;
  SigmaTotal = Sigma_A + Sigma_B;
  const bool fst_known = SigmaTotal != 0.0;
  if (SigmaTotal == 0.0) {
    SigmaTotal = 1e-18;
    FST = 0.0;
  } else {
    FST = Sigma_A / SigmaTotal;
  }
  if (const auto record = current_variant().fst_record) record(FST);

  std::ostream& os = result_stream(Settings);
  write_block_head(os);
  write_row(os, " Among\n populations", 7, DF[0], SSDAP, Sigma_A, " Va", SigmaTotal, "\n\n");
  write_row(os, " Within\n populations", 7, DF[1], SSDWP, Sigma_B, " Vb", SigmaTotal, "\n");
  write_total(os, N, SSDTotal, SigmaTotal);
  os << " Fixation Index      FST : ";
  write_index(os, FST, fst_known);
  os << "\n";
  os << kDashes70 << "\n";

  if (NumPermutations <= 0) return 1;
  if (ProjectSamples->profile().GenotypicData && ProjectSamples->profile().GameticPhase == 0) return 1;

  AmovaTest t;
  t.tail = AmovaTest::Upper;
  t.batches = round_permutations();
  std::ofstream hist("AMO_HIST.XL");
  const int B = histogram_bins();
  if (N >= 2147483647.0 || ProjectDistMat->label_count() >= 2147483647) {
    E.error(ERROR, from, 3);
    return 0;
  }
  build_group_positions();
  const double c1 = 1.0 / (n0 * DF[0]);
  const double c2 = -1.0 / (n0 * DF[1]);
  std::vector<int> orders;
  const int ok = run_test(
      t, "\t\tPermutation of Haplotypes among populations. ... \n", from, 0, Sigma_A, 3.0f,
      [&] {
        PHAPWG();
        distribute_HaplotypeIndexVector();
      },
      [&] {
        double ssw = 0.0;
        for (Population* p : Populations) ssw += p->SSDWP_div_freq(d);
        const double ssa = SSDTotal - ssw;
        return c1 * ssa + c2 * ssw;
      },
      s.SaveNullDistributions ? &orders : nullptr);
  if (!ok) return 0;

  {
    std::ofstream sig("Fst_signif.txt", current_variant().rewrite_fst_signif ? std::ios::trunc : std::ios::app);
    sig << FST << "\t" << static_cast<double>(t.W + t.V) / NumPermutations << "\n";
  }
  write_p_lines(os, t, "Va and FST : P(rand. value > obs. value)  = ", true);

  const AmovaHistogram h = histogram_of(t.values, B);
  hist << "  " << "\t" << "Sigma_A" << "\t  \t" << "\n";
  write_histogram_columns(hist, {&h}, B);
  hist << "\nObserved value:\n" << Sigma_A << "\t1 \t" << "\n";
  return 1;
}

// Groups of populations ----------------------------------------------------------------------

int Amova::AMOVA_G_P_H() {
  const char* from = "Amova::AMOVA_G_P_H()";
  settings& s = *Settings;
  const int P = static_cast<int>(Populations.size());
  const int K = ProjectStructure->group_count();
  const double N = NumGenes;
  DF[0] = static_cast<float>(K - 1);
  DF[1] = static_cast<float>(P - K);
  DF[2] = static_cast<float>(N - P);
  if (DF[0] == 0.0f || DF[1] == 0.0f || DF[2] == 0.0f || !structure_ok(from)) {
    E.error(ERROR, from, 2);
    return 0;
  }
  compute_SSDP();
  compute_total_SSD();

  SSDAP = 0.0;
  SSDWP = 0.0;
  double sum_n2 = 0.0, sum_N2 = 0.0, sum_n2_N = 0.0;
  for (int g = 0; g < K; ++g) {
    const auto& group = GroupPopulations[static_cast<std::size_t>(g)];
    const double Ng = GroupGeneCopies[static_cast<std::size_t>(g)];
    double ssg = 0.0, sum_n2_g = 0.0;
    sum_N2 += Ng * Ng;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Population* pi = group[i];
      const int a = pi->sample_number;
      sum_n2_g += static_cast<double>(pi->sample_size) * pi->sample_size;
      ssg += PopSSDMatrix(a, a);
      SSDWP += pi->ssd_wp / pi->sample_size;
      for (std::size_t j = i + 1; j < group.size(); ++j) ssg += PopSSDMatrix(a, group[j]->sample_number);
    }
    sum_n2 += sum_n2_g;
    sum_n2_N += sum_n2_g / Ng;
    GroupSSD[static_cast<std::size_t>(g)] = ssg / Ng;
    SSDAP += GroupSSD[static_cast<std::size_t>(g)];
  }
  const double sum_group_ssd = SSDAP;
  SSDAG = RawTotalSSD / N - SSDAP;
  SSDAP = SSDAP - SSDWP;
  SSDTotal = SSDAG + SSDAP + SSDWP;
  MS[0] = SSDAG / DF[0];
  MS[1] = SSDAP / DF[1];
  MS[2] = SSDWP / DF[2];
  NCoef[0] = static_cast<float>((N - sum_n2_N) / DF[1]);
  NCoef[1] = static_cast<float>((sum_n2_N - sum_n2 / N) / DF[0]);
  NCoef[2] = static_cast<float>((N - sum_N2 / N) / DF[0]);
  const double n = NCoef[0], n1 = NCoef[1], n2 = NCoef[2];
  Sigma_C = MS[2];
  Sigma_B = (MS[1] - MS[2]) / n;
  Sigma_A = (MS[0] - Sigma_C - n1 * Sigma_B) / n2;
  SigmaTotal = Sigma_A + Sigma_B + Sigma_C;
  const bool total_known = std::fabs(SigmaTotal) > 0.0;
  const bool fsc_known = std::fabs(Sigma_B + Sigma_C) > 0.0;
  if (std::fabs(SigmaTotal) > 0.0) {
    FST = (Sigma_A + Sigma_B) / SigmaTotal;
    FCT = Sigma_A / SigmaTotal;
  } else {
    FST = 0.0;
    FCT = 0.0;
    SigmaTotal = 1e-18;
  }
  FSC = std::fabs(Sigma_B + Sigma_C) > 0.0 ? Sigma_B / (Sigma_B + Sigma_C) : 0.0;

  std::ostream& os = result_stream(Settings);
  write_block_head(os);
  write_row(os, " Among\n groups", 12, DF[0], SSDAG, Sigma_A, " Va", SigmaTotal, "\n\n");
  write_row(os, " Among\n populations\n within\n groups", 12, DF[1], SSDAP, Sigma_B, " Vb", SigmaTotal, "\n\n");
  write_row(os, " Within\n populations", 7, DF[2], SSDWP, Sigma_C, " Vc", SigmaTotal, "\n");
  write_total(os, N, SSDTotal, SigmaTotal);
  os << " Fixation Indices\n"
     << "      FSC : ";
  write_index(os, FSC, fsc_known);
  os << "\n"
     << "      FST : ";
  write_index(os, FST, total_known);
  os << "\n"
     << "      FCT : ";
  write_index(os, FCT, total_known);
  os << "\n";
  os << kDashes70 << "\n";

  if (NumPermutations <= 0) return 1;
  if (ProjectSamples->profile().GenotypicData && ProjectSamples->profile().GameticPhase == 0) return 1;

  const int k = round_permutations();
  std::ofstream hist("AMO_HIST.XL");
  const int B = histogram_bins();
  if (N >= 2147483647.0 || ProjectDistMat->label_count() >= 2147483647) {
    E.error(MEMORY, from, 0);
    return 0;
  }
  const DistMat& d = *ProjectDistMat;
  auto within_sum = [&] {
    double ssw = 0.0;
    for (Population* p : Populations) ssw += p->SSDWP_div_freq(d);
    return ssw;
  };

  // 1: gene copies over all populations (Vc, FST), lower tail.
  AmovaTest t1;
  t1.tail = AmovaTest::Lower;
  t1.batches = k;
  const double cc = 1.0 / DF[2];
  if (!run_test(
          t1, "\t\tPermutation of Haplotypes Among Populations Among Groups...\n", from, 2, Sigma_C, 1.0f,
          [&] {
            PHAPAG();
            distribute_HaplotypeIndexVector();
          },
          [&] { return cc * within_sum(); }, nullptr))
    return 0;
  write_p_lines(os, t1, "Vc and FST : P(rand. value < obs. value)  = ", true);

  // 2: gene copies among the populations of each group (Vb, FSC).
  AmovaTest t2;
  t2.tail = AmovaTest::Upper;
  t2.batches = k;
  const double c1 = 1.0 / (n * DF[1]);
  const double c2 = -1.0 / (n * DF[2]);
  load_HaplotypeIndexVector();
  build_group_positions();
  if (!run_test(
          t2, "\t\tPermutation of Haplotypes Among Populations Within Groups...\n", from, 1, Sigma_B, 1.0f,
          [&] {
            PHAPWG();
            distribute_HaplotypeIndexVector();
          },
          [&] {
            const double ssw = within_sum();
            return c1 * (sum_group_ssd - ssw) + c2 * ssw;
          },
          nullptr))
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
  auto va_of_arrangement = [&] {
    double ssg_all = 0.0, sn2 = 0.0, sN2 = 0.0, sn2N = 0.0;
    for (int g = 0; g < K; ++g) {
      const auto& group = GroupPopulations[static_cast<std::size_t>(g)];
      double Ng = 0.0, ssg = 0.0, sn2g = 0.0;
      for (std::size_t i = 0; i < group.size(); ++i) {
        const Population* pi = group[i];
        const int a = pi->sample_number;
        Ng += pi->sample_size;
        sn2g += static_cast<double>(pi->sample_size) * pi->sample_size;
        ssg += PopSSDMatrix(a, a);
        for (std::size_t j = i + 1; j < group.size(); ++j) ssg += PopSSDMatrix(a, group[j]->sample_number);
      }
      GroupGeneCopies[static_cast<std::size_t>(g)] = Ng;
      sN2 += Ng * Ng;
      sn2 += sn2g;
      sn2N += sn2g / Ng;
      ssg_all += ssg / Ng;
    }
    const double ssag = SSDTotal - ssg_all;
    const double ssap = ssg_all - SSDWP;
    NCoef[0] = static_cast<float>((N - sn2N) / DF[1]);
    NCoef[1] = static_cast<float>((sn2N - sn2 / N) / DF[0]);
    NCoef[2] = static_cast<float>((N - sN2 / N) / DF[0]);
    const double pn = NCoef[0], pn1 = NCoef[1], pn2 = NCoef[2];
    const double a1 = 1.0 / (pn2 * DF[0]);
    const double a2 = -pn1 / (pn * pn2 * DF[1]);
    const double a3 = (pn1 - pn) * SSDWP / (pn * pn2 * DF[2]);
    return a1 * ssag + a2 * ssap + a3;
  };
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

  if (const auto record = current_variant().fct_record)
    record(FCT, t3.p_third, t3.se_known, static_cast<double>(t3.se));

  const AmovaHistogram ha = histogram_of(t3.values, B);
  const AmovaHistogram hb = histogram_of(t2.values, B);
  const AmovaHistogram hc = histogram_of(t1.values, B);
  hist << "  \tSigma_A\t  \tSigma_B\t  \tSigma_C" << "\n";
  write_histogram_columns(hist, {&ha, &hb, &hc}, B);
  hist << "  \t  \t  \t  \t  \t  \t  \t" << "\n";
  hist << "Observed\t values:  \t  \t  \t  \t  \t  \t" << "\n";
  hist << Sigma_A << "\t1 \t" << Sigma_B << "\t1 \t" << Sigma_C << "\t1 " << "\n";
  return 1;
}
