// Hardy-Weinberg exact test: the genotype table of a locus (or of whole haplotypes), the Markov
// chain over the tables with the observed allele counts, heterozygosities and the result block.
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/data/population.h"
#include "engine/within/markov_chain.h"
#include "platform/format.h"

void Population::clear_table(int*) { contingency_table.clear(); }

// Reads the locus from subset[1], a negative value meaning whole haplotypes, and writes the number
// of distinct alleles or haplotypes to subset[0]. A return of 0 means an error, or a single-allele
// locus if monomorphic is set. With fewer than two haplotypes it returns 1 with subset[0] still 0,
// so callers must check that too.
int Population::make_hw_table(int* subset) {
  contingency_table.clear();
  monomorphic = 0;
  const int locus = subset[1];
  subset[0] = 0;
  // Alleles (or haplotypes) numbered in order of first appearance.
  std::vector<int> first_index, second_index;
  first_index.reserve(phen_db.phenotypes.size());
  second_index.reserve(phen_db.phenotypes.size());
  std::vector<float> weight;
  int K = 0;
  if (locus >= 0) {
    const std::string missing(1, profile.MissingData);
    std::unordered_map<const TAllele*, int> number;
    for (const auto& p : phen_db.phenotypes) {
      if (!p->chrom1 || !p->chrom2 || locus >= p->chrom1->nb_loci() || locus >= p->chrom2->nb_loci()) {
        E.error(ERROR, "Population::make_hw_table() ", Msg::contingency_index_invalid);
        return 0;
      }
      const TAllele* a = p->chrom1->alleles[static_cast<std::size_t>(locus)];
      const TAllele* b = p->chrom2->alleles[static_cast<std::size_t>(locus)];
      // One missing allele excludes the whole genotype, so the table and the allele numbers come
      // from complete genotypes.
      if (a == nullptr || b == nullptr || a->name == missing || b->name == missing) continue;
      // The current size is offered as the number, and emplace ignores it for an allele already
      // present. Genotypes A/B then B/C give 0, 1 and then 1, 2.
      const int x = number.emplace(a, static_cast<int>(number.size())).first->second;
      const int y = number.emplace(b, static_cast<int>(number.size())).first->second;
      first_index.push_back(x);
      second_index.push_back(y);
      weight.push_back(p->count);
    }
    K = static_cast<int>(number.size());
    if (K < 2) {
      monomorphic = 1;
      return 0;
    }
  } else {
    THaploIndex::KeyHash hash;
    std::unordered_map<CompactAlleles, int, THaploIndex::KeyHash> number(16, hash);
    for (const auto& p : phen_db.phenotypes) {
      if (!p->chrom1 || !p->chrom2) {
        E.error(ERROR, "Population::make_hw_table() ", Msg::contingency_index_invalid);
        return 0;
      }
      const int x = number.emplace(p->chrom1->alleles, static_cast<int>(number.size())).first->second;
      const int y = number.emplace(p->chrom2->alleles, static_cast<int>(number.size())).first->second;
      first_index.push_back(x);
      second_index.push_back(y);
      weight.push_back(p->count);
    }
    K = static_cast<int>(number.size());
    if (K < 2) return 1;
  }
  contingency_table.assign(static_cast<std::size_t>(K) + 2, std::vector<int>(static_cast<std::size_t>(K) + 2, 0));
  for (std::size_t i = 0; i < weight.size(); ++i) {
    // A genotype has no order, so it is kept above or on the diagonal: 2/0 and 0/2 both add to
    // cell [0][2]. The cell function of swap_in_table2 relies on this.
    const int x = std::min(first_index[i], second_index[i]);
    const int y = std::max(first_index[i], second_index[i]);
    contingency_table[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] += static_cast<int>(weight[i]);
  }
  subset[0] = K;
  return 1;
}

// One step of the chain: takes one genotype from each of two cells and exchanges an allele between
// them, which leaves all allele counts as they were. Returns the ratio of the new table's
// probability to the old one's if the move is made, and 1.0 if the table stays.
double Population::swap_in_table2(int* subset, long& seed) {
  const int K = subset[0];
  // With a single allele the drawing loop below could not find two different rows and would not
  // end.
  if (K < 2 || static_cast<int>(contingency_table.size()) < K) {
    E.error(ERROR, "Population::swap_in_table2()", Msg::contingency_index_invalid);
    return 1.0;
  }
  int i1, j1, i2, j2;
  // Equal rows or equal columns would make the cells that gain the same as the cells that lose, so
  // nothing would change.
  do {
    i1 = ran3_index(K, &seed);
    j1 = ran3_index(K, &seed);
    i2 = ran3_index(K, &seed);
    j2 = ran3_index(K, &seed);
  } while (i1 == i2 || j1 == j2);
  auto cell = [&](int a, int b) -> int& {
    return contingency_table[static_cast<std::size_t>(std::min(a, b))][static_cast<std::size_t>(std::max(a, b))];
  };
  int& A = cell(i1, j1);
  int& B = cell(i2, j2);
  int& C = cell(i1, j2);
  int& D = cell(i2, j1);
  // The copies are taken before any cell changes, and 64 bits hold the products of two cell
  // counts.
  const std::int64_t a = A, b = B, c = C, d = D;
  double r;
  if (i1 == j1 && i2 == j2) {
    // Two homozygotes make two copies of one heterozygote (C and D are one cell).
    r = a > 0 && b > 0 ? static_cast<double>(a * b) / static_cast<double>((c + 1) * (d + 2)) : 0.0;
  } else if (i1 == j2 && j1 == i2) {
    // Two copies of one heterozygote make two homozygotes.
    r = a > 1 ? static_cast<double>(a * (a - 1)) / static_cast<double>((c + 1) * (d + 1)) : 0.0;
  } else {
    r = a > 0 && b > 0 ? static_cast<double>(a * b) / static_cast<double>((c + 1) * (d + 1)) : 0.0;
  }
  // Heterozygotes carry a factor 2 in the table's probability, so each homozygote removed doubles
  // the ratio and each one made halves it. Homozygote cells of 3 and 2 with a heterozygote cell of
  // 1 give 6 / (2 * 3) = 1, then 4 after both doublings.
  if (i1 == j1) r *= 2.0;
  if (i2 == j2) r *= 2.0;
  if (i1 == j2) r *= 0.5;
  if (i2 == j1) r *= 0.5;
  // A ratio of 1 or more is accepted outright, and a smaller one with that probability. An empty
  // source cell gave a ratio of 0, which cannot pass, so counts do not go negative.
  if (r > ran3(&seed)) {
    // Two of these names may refer to one cell, which then changes by 2, as the special cases
    // above assume.
    --A;
    --B;
    ++C;
    ++D;
    return r;
  }
  return 1.0;
}

// Chi-square test on the distinct genotypes of one locus. Zero degrees of freedom mean a
// monomorphic locus with P = 1, unless G is negative as well, which signals an error and gives
// NaN.
float Population::make_hw_test1(const int* subset, float& statistic, int& df) {
  statistic = 0.0f;
  df = 0;
  monomorphic = 0;
  const int locus = subset[1];
  TPhenDB one;
  const int selection[2] = {1, locus};
  one.create_temp_PhenDB(selection, phen_db);
  one.check_pheno_redundancy();  // the statistic sums over distinct genotypes
  const double G = one.hw_chi_stat(allele_db, locus, profile.MissingData, df);
  if (G < 0.0 && df == 0) return std::numeric_limits<float>::quiet_NaN();  // the data base's error
  if (df == 0) {
    monomorphic = 1;
    return 1.0f;
  }
  // G is never negative; rounding may leave it a hair below 0.
  statistic = static_cast<float>(G > 0.0 ? G : 0.0);
  return Prob_of_chi_sq(static_cast<float>(df), statistic);
}

// Builds the table, runs the chain and clears the table on every path. The standard error replaces
// s.PrecisionOnPValueHW, so a caller that needs the configured value must save it, as make_all_hw
// does.
float Population::make_hw_test2(const long& chain, settings& s, long& steps, int* subset) {
  steps = 0;
  if (!make_hw_table(subset)) {
    clear_table(subset);
    s.PrecisionOnPValueHW = 0.0f;
    return monomorphic ? 1.0f : ChainOutcome().p;
  }
  if (subset[0] < 2) {
    // Credits the progress of the chain that is not run.
    s.WorkDone += static_cast<float>(chain * 0.001);
    clear_table(subset);
    s.PrecisionOnPValueHW = 0.0f;
    return 1.0f;
  }
  long seed = 1;  // continues the stream of the block
  const ChainOutcome r = run_short_chain(chain, s.MarkovChainDememorisationStepsHW, s,
                                         [&] { return swap_in_table2(subset, seed); });
  clear_table(subset);
  steps = r.steps;
  s.PrecisionOnPValueHW = r.se;
  return r.p;
}

float Population::make_hw_test3(const long& chain, settings& s, long& steps, int* subset) {
  steps = 0;
  const long k = chain >= 1 ? static_cast<long>(std::sqrt(static_cast<double>(chain))) : 0;
  // Splits the chain into about sqrt(chain) batches, the extra 1 making up for the integer
  // division: 250000 steps give 500 batches of 501. A chain below 1 gives no batches and avoids
  // dividing by 0.
  const long batch = k > 0 ? chain / k + 1 : 0;
  long seed = 1;  // continues the stream of the block
  const ChainOutcome r = run_long_chain(
      k, batch, s.MarkovChainDememorisationStepsHW, s.PrecisionOnPValueHW, s,
      [&] {
        if (!make_hw_table(subset)) return monomorphic ? ChainStart::Degenerate : ChainStart::Failed;
        if (subset[0] < 2) {
          s.WorkDone += static_cast<float>(chain * 0.001);
          return ChainStart::Degenerate;
        }
        return ChainStart::Ready;
      },
      [&] { return swap_in_table2(subset, seed); });
  clear_table(subset);
  steps = r.steps;
  s.PrecisionOnPValueHW = r.se;
  return r.p;
}

// Observed value is the share of heterozygotes; the expected one is corrected for sample size. One
// A/A, two A/B and one B/B give N = 4, observed 0.5, and expected 0.5 * 8 / 7 = 0.571.
void Population::compute_locus_heterozygosity(const int& locus, float& observed, float& expected, int& genotypes) {
  observed = expected = 0.0f;
  genotypes = 0;
  const std::string missing(1, profile.MissingData);
  std::unordered_map<const TAllele*, long> copies;
  long N = 0, heterozygotes = 0;
  for (const auto& p : phen_db.phenotypes) {
    if (!p->chrom1 || !p->chrom2 || locus < 0 || locus >= p->chrom1->nb_loci() || locus >= p->chrom2->nb_loci())
      continue;
    const TAllele* a = p->chrom1->alleles[static_cast<std::size_t>(locus)];
    const TAllele* b = p->chrom2->alleles[static_cast<std::size_t>(locus)];
    if (a == nullptr || b == nullptr || a->name == missing || b->name == missing) continue;
    const long w = static_cast<long>(p->count);
    N += w;
    if (a != b) heterozygotes += w;
    // A homozygote adds its weight twice to the same allele, so the copies add up to 2N.
    copies[a] += w;
    copies[b] += w;
  }
  genotypes = static_cast<int>(N);
  // Without usable genotypes the outputs stay 0 and the divisions by N are not reached.
  if (N == 0) return;
  const double n2 = 2.0 * static_cast<double>(N);
  double homozygosity = 0.0;
  for (const auto& [a, c] : copies) homozygosity += (c / n2) * (c / n2);
  observed = static_cast<float>(static_cast<double>(heterozygotes) / static_cast<double>(N));
  expected = static_cast<float>((1.0 - homozygosity) * n2 / (n2 - 1.0));
}

void Population::make_all_hw(std::ostream& out, const TPhenDB& phen, const long& chain, settings& s) {
  const int L = phen.size() > 0 && phen[0].chrom1 ? phen[0].chrom1->nb_loci() : 0;
  const bool phase_known = profile.GameticPhase != 0;
  // With known phase, type 1 tests haplotypes only and type 2 tests both; with unknown phase the
  // loci are tested whatever the type.
  const bool single = s.MakeHWExactTest != 0 && !(s.TypeOfTestHW == 1 && phase_known);
  const bool haplotypes = s.MakeHWExactTest != 0 && (s.TypeOfTestHW == 1 || s.TypeOfTestHW == 2) && phase_known;
  const float configured = s.PrecisionOnPValueHW;
  // One stream for every test of the block.
  long seed = analysis_seed();
  ran3(&seed);
  auto test = [&](int* subset, long& steps) {
    // Chains of up to 200000 steps run in one piece, longer ones in batches.
    return chain < 200001 ? make_hw_test2(chain, s, steps, subset) : make_hw_test3(chain, s, steps, subset);
  };

  if (!(s.TypeOfTestHW == 1 && phase_known)) {
    out << "\nExact test using a Markov chain (for all Loci):"
        << "\nForecasted chain length     :" << s.MarkovChainStepsHW
        << "\nDememorization steps        :" << s.MarkovChainDememorisationStepsHW << "\n\n";
  }
  out.setf(std::ios::right, std::ios::adjustfield);
  out << std::setw(5) << "Locus" << std::setw(8) << "#Genot" << std::setw(15) << "Obs.Heter." << std::setw(13)
      << "Exp.Heter." << std::setw(10) << "P. value" << std::setw(9) << "s.d." << std::setw(13) << "Steps done\n";
  for (int i = 0; i < L; ++i) {
    if (single) {
      out << std::setw(5) << i + 1;
      int subset[2] = {1, i};
      long steps = 0;
      const float P = test(subset, steps);
      // The flag belongs to this locus, because make_hw_table resets it each time it builds a
      // table.
      if (monomorphic) {
        out << "   This locus is monomorphic: no test done.";
      } else {
        float observed = 0.0f, expected = 0.0f;
        int genotypes = 0;
        compute_locus_heterozygosity(i, observed, expected, genotypes);
        const bool computed = !std::isnan(P);
        out.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
        out.precision(5);
        out << std::setw(8) << genotypes << std::setw(14) << observed << std::setw(13) << expected;
        write_chain_value(out, P, computed, 11);
        write_chain_value(out, s.PrecisionOnPValueHW, computed && !std::isnan(s.PrecisionOnPValueHW), 9);
        out << std::setw(12) << steps;
      }
      // The test left its standard error here. Without the reset the next long chain would take
      // that as its configured precision.
      s.PrecisionOnPValueHW = configured;
    }
    out << "\n";
  }
  if (haplotypes) {
    out << "\nExact test using a Markov chain (for all Haplotypes):"
        << "\nForecasted chain length     :" << s.MarkovChainStepsHW
        << "\nDememorization steps        :" << s.MarkovChainDememorisationStepsHW << "\n\n"
        << "Markov Chain test:  P value : ";
    // The locus -1 makes make_hw_table number whole haplotypes instead of alleles.
    int subset[2] = {1, -1};
    long steps = 0;
    const float P = test(subset, steps);
    const bool computed = !std::isnan(P);
    out.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
    out.precision(5);
    write_chain_value(out, P, computed);
    out << " +/- ";
    write_chain_value(out, s.PrecisionOnPValueHW, computed && !std::isnan(s.PrecisionOnPValueHW), 10);
    out << std::setw(8) << " (" << steps << " steps done\n";
    s.PrecisionOnPValueHW = configured;
  }
  out << "\n" << std::endl;
}
