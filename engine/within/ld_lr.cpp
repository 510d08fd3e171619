// Likelihood-ratio test of linkage disequilibrium for genotypes of unknown phase: the EM
// likelihood of a pair against the likelihood under linkage equilibrium, with a null built by
// permuting the alleles of one locus (or, for recessive data, by resampling both loci).
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "engine/data/popgenetics.h"
#include "engine/within/markov_chain.h"
#include "platform/format.h"

namespace {

constexpr float kNotComputed = std::numeric_limits<float>::quiet_NaN();

// -2 (ln L1 - ln L0) of a pair data base, NaN when either likelihood failed.
float lr_statistic(double lnL1, double lnL0) {
  if (std::isnan(lnL1) || std::isnan(lnL0) || std::fabs(lnL1) >= FLT_MAX || std::fabs(lnL0) >= FLT_MAX)
    return kNotComputed;
  return static_cast<float>(-2.0 * (lnL1 - lnL0));
}

bool polymorphic_at(const Population& p, int locus) {
  return locus >= 0 && locus < static_cast<int>(p.polymorphic_loci.size()) &&
         p.polymorphic_loci[static_cast<std::size_t>(locus)] != 0;
}

}  // namespace

namespace {

// The frame of both pair tests: the observed statistic, then k batches of null samples made by
// `null_statistic` (NaN counts as a hit: a failed likelihood is at least as extreme).
template <class Prepare, class Null>
float pair_lr_test(Population& pop, int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                   const long& permutations, const int& max_steps, Prepare&& prepare, Null&& null_statistic) {
  done = 0;
  statistic = 0.0f;
  pop.link_df = 0;
  if (!polymorphic_at(pop, subset[1]) || !polymorphic_at(pop, subset[2])) {
    s.PrecisionOnPValueLD = 0.0f;
    return 1.0f;
  }
  if (subset[0] != 2) {
    E.error(ERROR, "Population::calc_link_dis_prob()", 118);
    return kNotComputed;
  }
  TPhenDB pair;
  pair.create_temp_PhenDB(subset, phen);
  TPopHaploDB local;
  int improvements = 0;
  const float lnL1 = pop.calc_ML_hapl_freq(pair, local, s, improvements, 0, s.InitialCondEMLD, max_steps);
  const float T = lr_statistic(lnL1, pair.link_equil_ln_likelihood());
  pop.link_df = pair.get_num_of_deg_freed();
  const int N = pair.nb_individuals();
  pair.destroy();
  local.cleanDB(2.0f);
  if (std::isnan(T)) {
    statistic = kNotComputed;
    return kNotComputed;
  }
  statistic = std::fabs(T);
  if (permutations < 1 || s.StopRequested) return kNotComputed;
  prepare(N);

  const long k = static_cast<long>(std::sqrt(static_cast<double>(permutations)));
  const long batch = permutations / k + 1;
  const double tie = 1e-6 * (1.0 + std::fabs(T));
  std::vector<float> proportions(static_cast<std::size_t>(k), 0.0f);
  long hits = 0;
  for (long b = 0; b < k; ++b) {
    long batch_hits = 0;
    for (long m = 0; m < batch; ++m) {
      if (s.StopRequested) {
        done = 0;
        return kNotComputed;
      }
      const float Tn = null_statistic(local);
      local.cleanDB(2.0f);
      if (std::isnan(Tn) || Tn <= T + tie) ++batch_hits;
    }
    proportions[static_cast<std::size_t>(b)] = static_cast<float>(static_cast<double>(batch_hits) / batch);
    hits += batch_hits;
  }
  done = k * batch;
  const float P = static_cast<float>(static_cast<double>(hits) / static_cast<double>(done));
  s.PrecisionOnPValueLD = batch_standard_error(proportions, k, P);
  return P;
}

}  // namespace

float Population::calc_link_dis_prob(int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                                     const long& permutations, const int& max_steps) {
  long seed = 1;  // continues the stream of the block
  TPhenDB permuted;
  return pair_lr_test(
      *this, subset, phen, s, done, statistic, permutations, max_steps, [](int) {},
      [&](TPopHaploDB& local) {
        permuted.create_temp_PhenDB(subset, phen);
        permuted.explode_base();
        subset[0] = 1;
        permuted.permute_alleles(subset, seed);
        subset[0] = 2;
        int improvements = 0;
        const float lnL1 = calc_ML_hapl_freq(permuted, local, s, improvements, 0, s.InitialCondEMLD, max_steps);
        const float Tn = lr_statistic(lnL1, permuted.link_equil_ln_likelihood());
        permuted.destroy();
        return Tn;
      });
}

float Population::calc_link_dis_recess(int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                                       const long& permutations, const int& max_steps) {
  long seed = 1;  // continues the stream of the block
  TPopHaploDB first, second;
  TPhenDB resampled;
  int individuals = 0;
  return pair_lr_test(
      *this, subset, phen, s, done, statistic, permutations, max_steps,
      [&](int N) {
        // Allele frequencies of each locus alone, the recessive allele taken into account.
        individuals = N;
        for (int side = 0; side < 2; ++side) {
          const int one[2] = {1, subset[1 + side]};
          TPhenDB locus;
          locus.create_temp_PhenDB(one, phen);
          int improvements = 0;
          calc_ML_hapl_freq(locus, side == 0 ? first : second, s, improvements, 0, s.InitialCondEMLD, max_steps);
        }
      },
      [&](TPopHaploDB& local) {
        resampled.resample(individuals, first, second, seed, allele_db);
        resampled.convert_freq_to_real();
        int improvements = 0;
        const float lnL1 = calc_ML_hapl_freq(resampled, local, s, improvements, 0, s.InitialCondEMLD, max_steps);
        const float Tn = lr_statistic(lnL1, resampled.link_equil_ln_likelihood());
        resampled.destroy();
        return Tn;
      });
}

void Population::calc_all_link_dis(std::ostream& out, const TPhenDB& phen, settings& s, const long& permutations,
                                   const int& max_steps) {
  // The null likelihood reads the allele frequencies of this sample.
  update_allele_freq();
  const int L = phen.size() > 0 && phen[0].chrom1 ? phen[0].chrom1->nb_loci() : 0;
  const bool recessive = s.RecessiveAllelesEM != 0;
  long seed = analysis_seed();
  ran3(&seed);

  out << "\n"
      << "\n";
  out << "Test of linkage disequilibrium for all pairs of loci:\n" << std::string(53, '-') << "\n"
      << "\n";
  out << "\n"
      << (recessive ? "Resampling test using the EM algorithm (recessive data)" : "Permutation test using the EM algorithm");
  out << "\nNumber of permutations               : " << permutations
      << "\nNumber of initial conditions for EM  : " << s.InitialCondEMLD << "\n"
      << "\n";
  if (L == 1)
    out << "\nThe permutation test is not possible with only 1 locus"
        << "\n";

  TriMat pvalues(L > 0 ? L : 1);
  std::vector<int> linked(static_cast<std::size_t>(L) + 1, 0), order(static_cast<std::size_t>(L) + 1, 0);
  for (int i = 0; i < L; ++i) order[static_cast<std::size_t>(i)] = i;
  int subset[3] = {2, 0, 0};
  for (int i = 0; i < L; ++i) {
    for (int j = 0; j < i; ++j) {
      subset[0] = 2;
      subset[1] = j;
      subset[2] = i;
      long done = 0;
      float statistic = 0.0f;
      const float P = recessive ? calc_link_dis_recess(subset, phen, s, done, statistic, permutations, max_steps)
                                : calc_link_dis_prob(subset, phen, s, done, statistic, permutations, max_steps);
      const bool computed = !std::isnan(P);
      pvalues(i, j) = P;
      if (s.MakeExactTestLD) {
        out << "Pair(" << j << ", " << i << ") : Exact P= ";
        write_chain_value(out, P, computed);
        out << "  +-  ";
        write_chain_value(out, s.PrecisionOnPValueLD, computed);
        out << " (" << done << " permutations done)   ";
      }
      out << "  Chi-square test value=";
      const bool has_statistic = !std::isnan(statistic);
      write_chain_value(out, statistic, has_statistic);
      const float chi_p = has_statistic && link_df > 0 ? Prob_of_chi_sq(static_cast<float>(link_df), statistic) : -1.0f;
      out << " (P = ";
      write_chain_value(out, chi_p, chi_p >= 0.0f);
      out << ",  " << link_df << " d.f."
          << ")\n";
      if (computed && P < s.SignificanceLevelLD) {
        ++linked[static_cast<std::size_t>(i)];
        ++linked[static_cast<std::size_t>(j)];
      }
    }
  }

  const std::string dashes(69, '-');
  out << "\n"
      << "\nHistogram of the number of linked loci per locus\n"
      << "\n"
      << dashes << "\n";
  out << "Locus: ";
  for (int i = 0; i < L; ++i) out << std::setw(5) << i;
  out << "\n" << dashes << "\n" << std::string(7, ' ');
  for (int i = 0; i < L; ++i) out << std::setw(5) << linked[static_cast<std::size_t>(i)];
  out << "\n" << dashes << "\n"
      << "\n";

  make_xl_file(s.LinkedLociFile, L, linked.data());
  if (s.PrintFlagHistogramLD != 3) s.PrintFlagHistogramLD = 2;
  s.print_diseq_table(subset, pvalues, L, order.data());
}
