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
#include "engine/within/markov_chain.h"
#include "engine/within/popgenetics.h"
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

// -2 (ln L1 - ln L0) of a pair data base: ln L1 from the EM on the pair, ln L0 from `null_lnL`
// (the likelihood under linkage equilibrium); NaN when either failed. local is left empty.
template <class NullLikelihood>
float pair_statistic(Population& pop, TPhenDB& pair, TPopHaploDB& local, settings& s, int max_steps,
                     NullLikelihood&& null_lnL) {
  int improvements = 0;
  const float lnL1 = pop.calc_ML_hapl_freq(pair, local, s, improvements, 0, s.InitialCondEMLD, max_steps);
  local.cleanDB(2.0f);
  return lr_statistic(lnL1, null_lnL(pair));
}

// The frame of both pair tests: the observed statistic, then k batches of null samples made by
// `null_statistic`. A null sample whose likelihood failed tells nothing about the tail: it is
// counted in failures and left out of P and of its batch.
template <class Observed, class Null>
float pair_lr_test(Population& pop, int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                   const long& permutations, Observed&& observed_statistic, Null&& null_statistic) {
  done = 0;
  statistic = 0.0f;
  pop.link_df = 0;
  pop.link_failures = 0;
  if (!polymorphic_at(pop, subset[1]) || !polymorphic_at(pop, subset[2])) {
    s.PrecisionOnPValueLD = 0.0f;
    return 1.0f;
  }
  if (subset[0] != 2) {
    E.error(ERROR, "Population::calc_link_dis_prob()", Msg::invalid_selected_loci_count);
    return kNotComputed;
  }
  TPhenDB pair;
  pair.create_temp_PhenDB(subset, phen);
  const float T = observed_statistic(pair);
  pop.link_df = pair.get_num_of_deg_freed();
  pair.destroy();
  if (std::isnan(T)) {
    statistic = kNotComputed;
    return kNotComputed;
  }
  statistic = std::fabs(T);
  if (permutations < 1 || s.StopRequested) return kNotComputed;

  const long k = static_cast<long>(std::sqrt(static_cast<double>(permutations)));
  const long batch = permutations / k + 1;
  const double tie = 1e-6 * (1.0 + std::fabs(T));
  std::vector<float> proportions;
  proportions.reserve(static_cast<std::size_t>(k));
  long hits = 0, failures = 0;
  for (long b = 0; b < k; ++b) {
    long batch_hits = 0, batch_failures = 0;
    for (long m = 0; m < batch; ++m) {
      if (s.StopRequested) {
        done = 0;
        pop.link_failures = 0;
        return kNotComputed;
      }
      const float Tn = null_statistic();
      if (std::isnan(Tn))
        ++batch_failures;
      else if (Tn <= T + tie)
        ++batch_hits;
    }
    if (batch_failures < batch)
      proportions.push_back(static_cast<float>(static_cast<double>(batch_hits) / (batch - batch_failures)));
    hits += batch_hits;
    failures += batch_failures;
  }
  done = k * batch;
  pop.link_failures = failures;
  if (failures == done) return kNotComputed;
  const float P = static_cast<float>(static_cast<double>(hits) / static_cast<double>(done - failures));
  s.PrecisionOnPValueLD = batch_standard_error(proportions, static_cast<long>(proportions.size()), P);
  return P;
}

}  // namespace

float Population::calc_link_dis_prob(int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                                     const long& permutations, const int& max_steps) {
  long seed = 1;  // continues the stream of the block
  TPhenDB permuted;
  TPopHaploDB local;
  // Permutations keep the allele counts: the sample's allele frequencies give ln L0 throughout.
  const auto equilibrium = [](const TPhenDB& data) { return data.link_equil_ln_likelihood(); };
  return pair_lr_test(
      *this, subset, phen, s, done, statistic, permutations,
      [&](TPhenDB& pair) { return pair_statistic(*this, pair, local, s, max_steps, equilibrium); },
      [&] {
        permuted.create_temp_PhenDB(subset, phen);
        permuted.explode_base();
        subset[0] = 1;
        permuted.permute_alleles(subset, seed);
        subset[0] = 2;
        const float Tn = pair_statistic(*this, permuted, local, s, max_steps, equilibrium);
        permuted.destroy();
        return Tn;
      });
}

float Population::calc_link_dis_recess(int* subset, const TPhenDB& phen, settings& s, long& done, float& statistic,
                                       const long& permutations, const int& max_steps) {
  long seed = 1;  // continues the stream of the block
  TPopHaploDB local, observed[2], scratch[2];
  TPhenDB resampled;
  int individuals = 0;
  // Under linkage equilibrium the two loci are independent: ln L0 is the sum of the one-locus EM
  // likelihoods of the same data, which take the hidden recessive allele into account. The
  // estimates land in dbs; those of the sample give the allele frequencies of the null samples.
  const auto one_locus_likelihoods = [&](const TPhenDB& data, TPopHaploDB* dbs) {
    double lnL0 = 0.0;
    for (int side = 0; side < 2; ++side) {
      const int one[2] = {1, side};
      TPhenDB locus;
      locus.create_temp_PhenDB(one, data);
      dbs[side].cleanDB(2.0f);
      int improvements = 0;
      const float l = calc_ML_hapl_freq(locus, dbs[side], s, improvements, 0, s.InitialCondEMLD, max_steps);
      if (std::isnan(l)) return std::numeric_limits<double>::quiet_NaN();
      lnL0 += l;
    }
    return lnL0;
  };
  return pair_lr_test(
      *this, subset, phen, s, done, statistic, permutations,
      [&](TPhenDB& pair) {
        individuals = pair.nb_individuals();
        return pair_statistic(*this, pair, local, s, max_steps,
                              [&](const TPhenDB& data) { return one_locus_likelihoods(data, observed); });
      },
      [&] {
        resampled.resample(individuals, observed[0], observed[1], seed, allele_db);
        resampled.convert_freq_to_real();
        const float Tn = pair_statistic(*this, resampled, local, s, max_steps,
                                        [&](const TPhenDB& data) { return one_locus_likelihoods(data, scratch); });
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
      if (s.MakeExactTestLD && link_failures > 0)
        out << "  (" << link_failures << " null samples left out of P: likelihood not computed)\n";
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
