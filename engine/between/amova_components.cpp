// Sums of squares and variance components of the designs.
#include <cmath>

#include "engine/between/amova.h"
#include "engine/between/amova_components.h"
#include "engine/core/distmat.h"
#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/within/structure.h"
#include "engine/data/population.h"

bool Amova::structure_ok(const char*) const {
  // Every group holds populations and every population gene copies: the sums divide by both.
  for (const auto& group : GroupPopulations) {
    if (group.empty()) return false;
    // The negated comparison also refuses a size that is not a number.
    for (const Population* p : group)
      if (!(p->sample_size > 0.0f)) return false;
  }
  // With no groups the loop above has nothing to refuse, so an empty population array is caught
  // here.
  return !Populations.empty();
}

double Amova::pooled_SSD(double& within, double& sum_n2) {
  const DistMat& d = *ProjectDistMat;
  const std::size_t P = Populations.size();
  // Adds up the same pairs as compute_SSDP() and compute_total_SSD(), but leaves PopSSDMatrix
  // alone. The result is still undivided, whereas within is already per gene copy.
  double raw = 0.0;
  within = 0.0;
  sum_n2 = 0.0;
  for (std::size_t i = 0; i < P; ++i) {
    Population* pi = Populations[i];
    raw += pi->ComputeSSDWP(d);
    within += pi->ssd_wp_per_gene;
    // Squared in double, because float holds consecutive whole numbers only up to 16777216, which
    // a sample of 5000 copies would pass.
    sum_n2 += static_cast<double>(pi->sample_size) * pi->sample_size;
    for (std::size_t j = i + 1; j < P; ++j) raw += pi->ComputeSSDAP(Populations[j], d);
  }
  return raw;
}

double Amova::within_sum() {
  const DistMat& d = *ProjectDistMat;
  // The per-gene values are refreshed before they are added, so after a shuffle the pool must have
  // been handed back to the populations first.
  Population::ComputeSSDWP_all(Populations.data(), Populations.size(), d);
  double ssw = 0.0;
  for (const Population* p : Populations) ssw += p->ssd_wp_per_gene;
  return ssw;
}

double Amova::grouping_sums(std::vector<double>* group_ssd) {
  const double N = TotalGeneCopies;
  double ssg_all = 0.0, sn2 = 0.0, sN2 = 0.0, sn2N = 0.0;
  // Only the grouping is read here, not the pool, so moving populations among groups needs no new
  // distances.
  pair_sums_.sums(PopSSDMatrix, GroupPopulations, group_pairs_);
  for (std::size_t g = 0; g < GroupPopulations.size(); ++g) {
    const auto& group = GroupPopulations[g];
    double Ng = 0.0, sn2g = 0.0;
    for (const Population* pi : group) {
      Ng += pi->sample_size;
      sn2g += static_cast<double>(pi->sample_size) * pi->sample_size;
    }
    const double ssg = group_pairs_[g];
    GroupGeneCopies[g] = Ng;
    sN2 += Ng * Ng;
    sn2 += sn2g;
    // A group with populations of 4 and 6 copies has Ng = 10 and a sum of squares of 52, and adds
    // 5.2. Empty groups would divide by zero, which structure_ok() rules out before the designs
    // get here.
    sn2N += sn2g / Ng;
    ssg_all += ssg / Ng;
    if (group_ssd != nullptr) (*group_ssd)[g] = ssg / Ng;
  }
  // DF[0] and DF[1] must already be set. NCoef and GroupGeneCopies are overwritten on every call,
  // even when no group_ssd is given.
  const GroupCoefficients c = group_coefficients(N, sn2N, sn2, sN2, DF[0], DF[1]);
  NCoef[0] = static_cast<float>(c.n);
  NCoef[1] = static_cast<float>(c.n1);
  NCoef[2] = static_cast<float>(c.n2);
  return ssg_all;
}

double Amova::va_of_grouping(double within_pops, double below) {
  // This call comes first because it renews NCoef for the current grouping. SSDTotal is reused,
  // since regrouping whole populations does not change the total.
  const double ssg_all = grouping_sums(nullptr);
  const double ssag = SSDTotal - ssg_all;
  const double ssap = ssg_all - within_pops;
  const double pn = NCoef[0], pn1 = NCoef[1], pn2 = NCoef[2];
  // Solves the expected mean squares for Va in one step. With n = 4, n' = 5, n'' = 10 and mean
  // squares 30, 12 and 2, the terms are 3, -1.5 and 0.05, so Va is 1.55.
  const double a1 = 1.0 / (pn2 * DF[0]);
  const double a2 = -pn1 / (pn * pn2 * DF[1]);
  const double a3 = (pn1 - pn) * below / (pn * pn2 * DF[2]);
  return a1 * ssag + a2 * ssap + a3;
}

// One group of populations -------------------------------------------------------------------

int Amova::components_1G_P(const char* from, bool unphased, DesignSums& sums) {
  const int P = static_cast<int>(Populations.size());
  const int K = ProjectStructure->group_count();
  const double N = NumGenes;
  DF[0] = static_cast<float>(P - K);
  DF[1] = static_cast<float>(N - P);
  // Both degrees of freedom become divisors below. One population in one group gives DF[0] = 0 and
  // is refused.
  if (DF[0] == 0.0f || DF[1] == 0.0f || !structure_ok(from)) {
    E.error(ERROR, from, Msg::ill_defined_structure);
    return 0;
  }
  double sum_n2 = 0.0;
  const double raw = pooled_SSD(SSDWP, sum_n2);
  // The pooled sum over N is the total sum of squares; what the populations do not explain within
  // themselves lies among them.
  SSDAP = raw / N - SSDWP;
  SSDTotal = SSDAP + SSDWP;
  MS[0] = SSDAP / DF[0];
  MS[1] = SSDWP / DF[1];
  // An average sample size corrected for unequal samples: sizes 10 and 20 give 30 - 500 / 30 =
  // 13.33 with one degree of freedom.
  NCoef[0] = static_cast<float>((N - sum_n2 / N) / DF[0]);
  const double n0 = NCoef[0];
  Sigma_B = MS[1];
  // The mean square among populations expects Sigma_B + n0 * Sigma_A, hence the difference over
  // n0. It can be negative when populations differ less than their own copies do.
  Sigma_A = (MS[0] - MS[1]) / n0;
  SigmaTotal = Sigma_A + Sigma_B;
  sums.total_known = SigmaTotal != 0.0;
  const bool total_known = sums.total_known;
  if (SigmaTotal == 0.0) {
    SigmaTotal = 1e-18;
    FST = 0.0;
  } else {
    FST = Sigma_A / SigmaTotal;
  }
  if (const auto record = current_variant().fst_record; record && !unphased) record(FST, total_known);
  return 1;
}

// Groups of populations ----------------------------------------------------------------------

int Amova::components_G_P(const char* from, DesignSums& sums) {
  const int P = static_cast<int>(Populations.size());
  const int K = ProjectStructure->group_count();
  const double N = NumGenes;
  DF[0] = static_cast<float>(K - 1);
  DF[1] = static_cast<float>(P - K);
  DF[2] = static_cast<float>(N - P);
  // A single group makes DF[0] zero, and one population per group makes DF[1] zero; neither can be
  // split into these levels.
  if (DF[0] == 0.0f || DF[1] == 0.0f || DF[2] == 0.0f || !structure_ok(from)) {
    E.error(ERROR, from, Msg::ill_defined_structure);
    return 0;
  }
  // The matrix has to be filled first: the total, the per-gene values and the group sums that
  // follow are all taken from this pass.
  compute_SSDP();
  compute_total_SSD();

  SSDWP = 0.0;
  for (const auto& group : GroupPopulations)
    for (const Population* p : group) SSDWP += p->ssd_wp_per_gene;
  const double sum_group_ssd = grouping_sums(&GroupSSD);
  sums.sum_group_ssd = sum_group_ssd;
  // The three parts telescope, so SSDTotal equals RawTotalSSD / N apart from rounding.
  SSDAG = RawTotalSSD / N - sum_group_ssd;
  SSDAP = sum_group_ssd - SSDWP;
  SSDTotal = SSDAG + SSDAP + SSDWP;
  const GroupComponents v =
      group_components(SSDAG, SSDAP, SSDWP, DF[0], DF[1], DF[2], {NCoef[0], NCoef[1], NCoef[2]});
  MS[0] = v.ms_ag;
  MS[1] = v.ms_ap;
  MS[2] = v.ms_wp;
  Sigma_C = v.c;
  Sigma_B = v.b;
  Sigma_A = v.a;
  SigmaTotal = v.total;
  sums.total_known = std::fabs(SigmaTotal) > 0.0;
  sums.fsc_known = std::fabs(Sigma_B + Sigma_C) > 0.0;
  if (std::fabs(SigmaTotal) > 0.0) {
    // With components 1, 2 and 7 from the top level down, FST is 0.3, FCT is 0.1 and FSC is 2 / 9.
    FST = (Sigma_A + Sigma_B) / SigmaTotal;
    FCT = Sigma_A / SigmaTotal;
  } else {
    FST = 0.0;
    FCT = 0.0;
    SigmaTotal = 1e-18;
  }
  // FSC has its own divisor, which can vanish although the total does not, so it is tested
  // separately.
  FSC = std::fabs(Sigma_B + Sigma_C) > 0.0 ? Sigma_B / (Sigma_B + Sigma_C) : 0.0;
  return 1;
}

// Individuals: one population ------------------------------------------------------------------

int Amova::components_1G_1P_I(const char* from, DesignSums& sums) {
  const double N = NumGenes;  // individuals
  DF[1] = static_cast<float>(N);
  DF[0] = static_cast<float>(N - 1);
  if (DF[0] == 0.0f || DF[1] == 0.0f || Populations.size() != 1 || !structure_ok(from)) {
    E.error(ERROR, from, Msg::ill_defined_structure);
    return 0;
  }
  const DistMat& d = *ProjectDistMat;
  Population* pop = Populations[0];
  // Puts the observed pairs back in the pool before SSDWI is measured from it.
  load_HaplotypeIndexVector();
  compute_SSDWI();
  const double within = pop->SSDWP_div_freq(d);
  sums.within = within;
  // The population's sum includes the differences inside individuals; taking them off leaves those
  // among individuals.
  SSDWP = within - SSDWI;
  SSDTotal = SSDWP + SSDWI;
  MS[0] = SSDWP / DF[0];
  MS[1] = SSDWI / DF[1];
  Sigma_B = MS[1];
  // Each individual carries two copies, so its mean square expects Sigma_B + 2 * Sigma_A. Mean
  // squares 5 and 2 give 1.5, and FIS is 1.5 / 3.5 = 0.43.
  Sigma_A = (MS[0] - MS[1]) * 0.5;
  SigmaTotal = Sigma_A + Sigma_B;
  sums.total_known = std::fabs(SigmaTotal) > 0.0;
  if (SigmaTotal == 0.0) SigmaTotal = 1e-18;
  FIS = std::fabs(Sigma_A + Sigma_B) > 0.0 ? Sigma_A / (Sigma_A + Sigma_B) : 0.0;
  return 1;
}

// Individuals: one group of populations --------------------------------------------------------

int Amova::components_1G_P_I(const char* from, DesignSums& sums) {
  settings& s = *Settings;
  // A stop request ends the design without reporting an error.
  if (s.StopRequested) return 0;
  const int P = static_cast<int>(Populations.size());
  const double N = NumGenes;  // individuals
  const double G = TotalGeneCopies;
  // Four populations of 50 individuals in all give 3, 46 and 50, which add up to the 99 of 100
  // gene copies.
  DF[2] = static_cast<float>(N);
  DF[1] = static_cast<float>(N - P);
  DF[0] = static_cast<float>(P - 1);
  if (DF[0] == 0.0f || DF[1] == 0.0f || DF[2] == 0.0f || !structure_ok(from)) {
    E.error(ERROR, from, Msg::ill_defined_structure);
    return 0;
  }
  load_HaplotypeIndexVector();
  compute_SSDWI();
  double within = 0.0, sum_n2 = 0.0;
  const double raw = pooled_SSD(within, sum_n2);
  sums.within = within;
  sums.raw = raw;
  // Divided by gene copies and not by NumGenes, which counts individuals here, because the raw sum
  // runs over pairs of copies.
  SSDAP = raw / G - within;
  SSDWP = within - SSDWI;
  SSDTotal = SSDAP + SSDWP + SSDWI;
  MS[0] = SSDAP / DF[0];
  MS[1] = SSDWP / DF[1];
  MS[2] = SSDWI / DF[2];
  NCoef[0] = static_cast<float>((G - sum_n2 / G) / DF[0]);
  const double n0 = NCoef[0];
  Sigma_C = MS[2];
  Sigma_B = (MS[1] - MS[2]) * 0.5;
  // n0 is in gene copies, so it already includes the factor of two that Sigma_B needs written out.
  Sigma_A = (MS[0] - MS[1]) / n0;
  SigmaTotal = Sigma_A + Sigma_B + Sigma_C;
  sums.total_known = SigmaTotal != 0.0;
  sums.fis_known = Sigma_B + Sigma_C != 0.0;
  if (SigmaTotal != 0.0) {
    FST = Sigma_A / SigmaTotal;
    FIT = (Sigma_A + Sigma_B) / SigmaTotal;
  } else {
    FST = 0.0;
    FIT = 0.0;
    SigmaTotal = 1e-18;
  }
  FIS = Sigma_B + Sigma_C != 0.0 ? Sigma_B / (Sigma_B + Sigma_C) : 0.0;
  return 1;
}

// Individuals: groups of populations -----------------------------------------------------------

int Amova::components_G_P_I(const char* from, DesignSums& sums) {
  const int P = static_cast<int>(Populations.size());
  const int K = ProjectStructure->group_count();
  const double N = NumGenes;  // individuals
  const double G = TotalGeneCopies;
  DF[3] = static_cast<float>(N);
  DF[2] = static_cast<float>(N - P);
  DF[1] = static_cast<float>(P - K);
  DF[0] = static_cast<float>(K - 1);
  // Checked before the matrix, so that a refusal leaves no hand-over file.
  if (DF[0] == 0.0f || DF[1] == 0.0f || DF[2] == 0.0f || DF[3] == 0.0f || !structure_ok(from)) {
    E.error(ERROR, from, Msg::ill_defined_structure);
    return 0;
  }
  compute_SSDP();
  compute_total_SSD();
  // The pairing is read from the pool, so the observed order is restored before SSDWI is taken.
  load_HaplotypeIndexVector();
  compute_SSDWI();

  double within = 0.0;  // C: sum of SSDWP_i / n_i
  for (const auto& group : GroupPopulations)
    for (const Population* p : group) within += p->ssd_wp_per_gene;
  // Needs the matrix from compute_SSDP() and the first two degrees of freedom, and leaves the
  // coefficients that group_sigmas() uses below.
  const double sum_group_ssd = grouping_sums(&GroupSSD);
  sums.within = within;
  sums.sum_group_ssd = sum_group_ssd;
  SSDAG = RawTotalSSD / G - sum_group_ssd;
  SSDAP = sum_group_ssd - within;
  SSDWP = within - SSDWI;
  // Four levels again telescope to RawTotalSSD / G, since within and sum_group_ssd cancel.
  SSDTotal = SSDAG + SSDAP + SSDWP + SSDWI;
  MS[0] = SSDAG * (1.0 / DF[0]);
  MS[1] = SSDAP * (1.0 / DF[1]);
  MS[2] = SSDWP * (1.0 / DF[2]);
  MS[3] = SSDWI * (1.0 / DF[3]);
  Sigma_D = MS[3];
  Sigma_C = (MS[2] - MS[3]) * 0.5;
  // Individuals within populations are the level below populations here, so MS[2] takes the place
  // that the copies' mean square has without the individual level.
  const GroupSigmas v = group_sigmas(MS[0], MS[1], MS[2], {NCoef[0], NCoef[1], NCoef[2]});
  Sigma_B = v.b;
  Sigma_A = v.a;
  SigmaTotal = Sigma_A + Sigma_B + Sigma_C + Sigma_D;
  const bool total_known = SigmaTotal != 0.0;
  // F_SC divides by Vb + Vc + Vd, which can be 0 while Va is not.
  const bool fsc_known = total_known && Sigma_B + Sigma_C + Sigma_D != 0.0;
  sums.total_known = total_known;
  sums.fsc_known = fsc_known;
  // FIS depends on the two lowest components alone, so it can be defined when the total is zero,
  // and the reverse.
  sums.fis_known = std::fabs(Sigma_C + Sigma_D) > 0.0;
  if (SigmaTotal != 0.0) {
    FCT = Sigma_A / SigmaTotal;
    FSC = fsc_known ? Sigma_B / (Sigma_B + Sigma_C + Sigma_D) : 0.0;
    FIT = (Sigma_A + Sigma_B + Sigma_C) / SigmaTotal;
  } else {
    FCT = FSC = FIT = 0.0;
    SigmaTotal = 1e-18;
  }
  FIS = std::fabs(Sigma_C + Sigma_D) > 0.0 ? Sigma_C / (Sigma_C + Sigma_D) : 0.0;
  return 1;
}
