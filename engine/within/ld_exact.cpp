// Exact test of linkage disequilibrium for haplotypes of known phase: the two-locus table of
// allele counts and a Markov chain over the tables with its margins.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "engine/within/markov_chain.h"
#include "engine/within/pair_alleles.h"
#include "engine/within/popgenetics.h"
#include "platform/format.h"

namespace {

// The table of the counted entries, R x C cells with two spare cells each way; fewer than two
// rows or columns leave no table and mark the sample monomorphic (no report).
int fill_table(Population& p, int* subset, int R, int C, const std::vector<PairAlleles::Entry>& entries) {
  if (R < 2 || C < 2) {
    subset[0] = subset[1] = 0;
    p.monomorphic = 1;
    return 0;
  }
  p.contingency_table.assign(static_cast<std::size_t>(R) + 2, std::vector<int>(static_cast<std::size_t>(C) + 2, 0));
  for (const PairAlleles::Entry& e : entries)
    p.contingency_table[static_cast<std::size_t>(e.row)][static_cast<std::size_t>(e.column)] += e.count;
  // From here on subset holds the table's dimensions, as swap_in_table reads them, instead of the
  // number of loci and the first locus. A caller that needs the loci again must have saved them.
  subset[0] = R;
  subset[1] = C;
  return 1;
}

// P of the table that `build` makes, on the short chain (NaN when not computed); a monomorphic
// table gives P 1. The standard error goes to PrecisionOnPValueLD and subset is put back.
template <class Build>
float short_chain_on_table(PopGenetics& g, int* subset, long L, settings& s, long& steps, Build&& build) {
  const int kept[2] = {subset[0], subset[1]};
  steps = 0;
  ChainOutcome r;
  if (build()) {
    long seed = 1;  // continues the stream of the caller
    r = run_short_chain(L, s.MarkovChainDememorisationStepsLD, s, [&] { return g.swap_in_table(subset, seed); });
  } else if (g.monomorphic) {
    // No chain runs for a monomorphic table, so its share of the progress is credited here. The
    // division is between integers: L = 2500 adds 2, and anything below 1000 adds 0.
    s.WorkDone += static_cast<float>(L / 1000);
    s.print_message();
    r.p = 1.0f;
    r.se = 0.0f;
  }
  // The table is cleared while subset still holds its dimensions; putting the loci back first
  // would hand clear_table locus numbers instead.
  g.clear_table(subset);
  subset[0] = kept[0];
  subset[1] = kept[1];
  steps = r.steps;
  if (r.computed()) s.PrecisionOnPValueLD = r.se;
  return r.p;
}

}  // namespace

// Expects the two loci in subset[1] and subset[2] and, on success, overwrites subset[0] and
// subset[1] with R and C, so a second call needs the loci put back. Both a bad index and a
// monomorphic sample return 0; the monomorphic flag, reset here, is what lets callers tell them
// apart.
int PopGenetics::make_all_table(int* subset) {
  contingency_table.clear();
  monomorphic = 0;
  PairAlleles pair;
  if (!collect_pair_alleles(*this, subset[1], subset[2], pair)) {
    E.error(ERROR, "PopGenetics::make_all_table()", Msg::contingency_index_invalid);
    return 0;
  }
  return fill_table(*this, subset, static_cast<int>(pair.rows.size()), static_cast<int>(pair.columns.size()),
                    pair.entries);
}

// One Metropolis step over the tables with fixed margins. Two rows and two columns are drawn, and
// one count moves from the cells a and b on one diagonal to c and d on the other. A table's
// probability is proportional to 1 over the product of its cell factorials, so the move changes it
// by ab / ((c+1)(d+1)). With a=3, b=2, c=0, d=1 this is 6/2 = 3, and the move is made. The return
// value is the factor by which the probability changed, 1 when the table stays as it was.
double PopGenetics::swap_in_table(int* subset, long& seed) {
  const int R = subset[0];
  const int C = subset[1];
  // With a single row or column the redraw loops below could never find a second, different index.
  if (R < 2 || C < 2 || static_cast<int>(contingency_table.size()) < R) {
    E.error(ERROR, "PopGenetics::swap_in_table()", Msg::contingency_index_invalid);
    return 1.0;
  }
  const int r1 = ran3_index(R, &seed);
  int r2 = ran3_index(R, &seed);
  const int c1 = ran3_index(C, &seed);
  int c2 = ran3_index(C, &seed);
  while (r2 == r1) r2 = ran3_index(R, &seed);
  while (c2 == c1) c2 = ran3_index(C, &seed);
  auto& row1 = contingency_table[static_cast<std::size_t>(r1)];
  auto& row2 = contingency_table[static_cast<std::size_t>(r2)];
  // 64-bit counts keep the products exact: two cells of 100000 already give 10^10, beyond a 32-bit
  // int.
  const std::int64_t a = row1[static_cast<std::size_t>(c1)];
  const std::int64_t b = row2[static_cast<std::size_t>(c2)];
  const std::int64_t c = row1[static_cast<std::size_t>(c2)];
  const std::int64_t d = row2[static_cast<std::size_t>(c1)];
  const double ratio = static_cast<double>(a * b) / static_cast<double>((c + 1) * (d + 1));
  // An empty a or b has no count to give. Stopping here keeps cells from going negative.
  if (!(ratio > 0.0)) return 1.0;
  // A less probable table is accepted with probability ratio: a=b=1, c=1, d=2 gives 1/6. The
  // random number is drawn only in this case, so reordering the two tests would change the stream
  // and every later result.
  if (ratio < 1.0 && ran3(&seed) > ratio) return 1.0;
  // Each of the two rows and two columns loses one count and gains one, which leaves all margins
  // unchanged.
  --row1[static_cast<std::size_t>(c1)];
  --row2[static_cast<std::size_t>(c2)];
  ++row1[static_cast<std::size_t>(c2)];
  ++row2[static_cast<std::size_t>(c1)];
  return ratio;
}

float PopGenetics::calc_gam_des_prob2(int* subset, long& L, settings& s, long& steps) {
  return short_chain_on_table(*this, subset, L, s, steps, [&] { return make_all_table(subset); });
}

float PopGenetics::calc_gam_des_prob3(int* subset, long& L, settings& s, long& steps) {
  constexpr long kBatch = 20000;
  const int kept[2] = {subset[0], subset[1]};
  auto restore = [&] {
    subset[0] = kept[0];
    subset[1] = kept[1];
  };
  // The caller's chain length is left as it is: every pair runs the same number of batches.
  const long length = L < kBatch ? kBatch : L;
  // The extra batch covers the remainder, so the chain is not shorter than asked: L = 150000 gives
  // 8 batches of 20000, and L = 5000, raised to 20000, gives 2.
  const long batches = length / kBatch + 1;
  steps = 0;
  long seed = 1;  // continues the stream of the block
  const ChainOutcome r = run_long_chain(
      batches, kBatch, s.MarkovChainDememorisationStepsLD, s.PrecisionOnPValueLD, s,
      [&] {
        // The flag is read only after the build, which resets and sets it; a failed build with the
        // flag still 0 is a real error.
        if (make_all_table(subset)) return ChainStart::Ready;
        if (monomorphic) return ChainStart::Degenerate;
        E.error(ERROR, "PopGenetics::calc_gam_des_prob3()", Msg::contingency_table_unbuildable);
        return ChainStart::Failed;
      },
      [&] { return swap_in_table(subset, seed); });
  clear_table(subset);
  restore();
  steps = r.steps;
  if (r.computed()) s.PrecisionOnPValueLD = r.se;
  return r.p;
}

// Tests one locus, subset[1], against the rest of the haplotype: rows are its alleles, columns the
// distinct combinations at all other loci. For locus 0, haplotypes A1-B1-C1 (3 copies), A1-B2-C1
// (2) and A2-B1-C1 (4) give the rows 3 2 and 4 0. Alleles are matched by address, so equal alleles
// must be the same object.
int PopGenetics::make_all_table4(int* subset) {
  contingency_table.clear();
  monomorphic = 0;
  const int locus = subset[1];
  const std::size_t L = static_cast<std::size_t>(first_entry_loci());
  const std::string missing(1, profile.MissingData);
  // Row and column of each counted entry, numbered in order of first appearance.
  std::vector<const TAllele*> rows;
  std::unordered_map<std::vector<TAllele*>, int, THaploIndex::KeyHash> columns;
  std::vector<PairAlleles::Entry> cells;
  std::vector<TAllele*> rest;
  for (const PHaploDef& e : haplo_list) {
    if (e.hapl == nullptr) continue;
    const CompactAlleles& a = e.hapl->alleles;
    if (locus < 0 || static_cast<std::size_t>(locus) >= a.size() || a.size() != L) {
      E.error(ERROR, "PopGenetics::make_all_table4()", Msg::contingency_index_invalid);
      return 0;
    }
    // One missing allele at any locus drops the whole haplotype, since its column could not be
    // determined.
    if (std::any_of(a.begin(), a.end(), [&](const TAllele* x) { return x == nullptr || x->name == missing; }))
      continue;
    const TAllele* x = a[static_cast<std::size_t>(locus)];
    auto row = std::find(rows.begin(), rows.end(), x);
    if (row == rows.end()) row = rows.insert(rows.end(), x);
    rest.assign(a.begin(), a.end());
    rest.erase(rest.begin() + locus);
    // The size is taken before the insertion, so a new combination gets the next free number,
    // while a known one keeps its own and the proposed number is ignored.
    const int column = columns.emplace(rest, static_cast<int>(columns.size())).first->second;
    cells.push_back({static_cast<int>(row - rows.begin()), column, e.count});
  }
  return fill_table(*this, subset, static_cast<int>(rows.size()), static_cast<int>(columns.size()), cells);
}

float PopGenetics::calc_gam_des_prob4(int* subset, long& L, settings& s, long& steps) {
  return short_chain_on_table(*this, subset, L, s, steps, [&] { return make_all_table4(subset); });
}

void PopGenetics::calc_all_gam_des(std::ostream& out, long L, settings& s) {
  // Each computed test overwrites this setting with its standard error, while the long chain also
  // takes it as input. The saved value is put back after every pair so that one result does not
  // steer the next.
  const float configured = s.PrecisionOnPValueLD;
  if (haplo_list.empty()) {
    E.error(ERROR, "PopGenetics::calc_all_gam_des()", Msg::haplotype_list_empty);
    return;
  }
  const int n_loci = first_entry_loci();
  std::vector<int> loci;
  for (int l = 0; l < n_loci && l < static_cast<int>(polymorphic_loci.size()); ++l)
    if (polymorphic_loci[static_cast<std::size_t>(l)]) loci.push_back(l);
  const int c = static_cast<int>(loci.size());
  if (c < 2) {
    E.error(WARNING, "PopGenetics::calc_all_gam_des()", Msg::ld_on_single_locus);
    return;
  }
  loci.push_back(0);  // c + 1 entries
  int subset[3] = {2, 0, 0};

  if (s.MakeExactTestLD) {
    out << "Test of linkage disequilibrium for all pairs of loci:\n"
        << "-----------------------------------------------------"
        << "\n"
        << "\n"
        << "\n"
        << "Exact test using a Markov chain :"
        << "\nChain length     :" << L << "\nDememorization   :" << s.MarkovChainDememorisationStepsLD
        << "\nNote: The test is only performed for polymorphic pairs of loci"
        << "\n"
        << "\n";
    // One stream for every pair of the block.
    long seed = analysis_seed();
    // This first call starts the generator from the analysis seed. The tests below pass a seed of
    // 1 merely to carry on, so it has to come before them.
    ran3(&seed);
    // Indexed by position in loci, not by locus number: with loci 0, 3 and 5, the entry (2, 1)
    // belongs to loci 5 and 3.
    TriMat pvalues(c);
    for (int k = 1; k < c && !s.StopRequested; ++k) {
      for (int l = 0; l < k && !s.StopRequested; ++l) {
        subset[0] = 2;
        subset[1] = loci[static_cast<std::size_t>(l)];
        subset[2] = loci[static_cast<std::size_t>(k)];
        long steps = 0;
        const float P = L > 100000 ? calc_gam_des_prob3(subset, L, s, steps) : calc_gam_des_prob2(subset, L, s, steps);
        pvalues(k, l) = P;
        out << "Pair (" << subset[1] << ", " << subset[2] << ") Exact P=";
        write_chain_value(out, P, !std::isnan(P));
        out << "  +-  ";
        // Must be printed before the reset below, while the setting still holds this pair's
        // standard error.
        write_chain_value(out, s.PrecisionOnPValueLD, !std::isnan(P) && !std::isnan(s.PrecisionOnPValueLD));
        out << " (" << steps << " Steps done)"
            << "\n";
        s.PrecisionOnPValueLD = configured;
      }
    }
    if (s.PrintFlagHistogramLD != 3) s.PrintFlagHistogramLD = 2;
    s.print_diseq_table(subset, pvalues, c, loci.data());
    print_ld_histo(c, loci.data(), pvalues, s, out);
  }

  // Runs whether or not the exact test was asked for, over the same polymorphic pairs.
  for (int k = 1; k < c && !s.StopRequested; ++k) {
    for (int l = 0; l < k && !s.StopRequested; ++l) {
      subset[0] = 2;
      subset[1] = loci[static_cast<std::size_t>(l)];
      subset[2] = loci[static_cast<std::size_t>(k)];
      out << "--------------------\n"
          << "Loci " << subset[1] << " and " << subset[2] << "\n"
          << "--------------------\n";
      calc_d_sd_values(subset, s);
    }
  }
}
