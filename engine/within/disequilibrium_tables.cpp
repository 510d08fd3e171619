// Two-locus tables of one pair of loci: observed and expected gamete counts and, on request, the
// disequilibrium D, its standardised form D', the chi-square of each pair of alleles and its P.
#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/within/pair_alleles.h"
#include "engine/within/popgenetics.h"

namespace {

// Holds the result-file echo of the reports made during its life and writes them when it ends.
class DeferredEcho {
public:
  // A null echo is left null, so nothing is held when no echo was wanted.
  DeferredEcho() : target_(E.echo) {
    if (target_) E.echo = &held_;
  }
  // The former target is restored before the held text is written to it, and this happens on every
  // way out of the scope.
  ~DeferredEcho() {
    E.echo = target_;
    if (target_) *target_ << held_.str();
  }
  // A copy would write the held reports and restore the target a second time.
  DeferredEcho(const DeferredEcho&) = delete;
  DeferredEcho& operator=(const DeferredEcho&) = delete;

private:
  std::ostream* target_;
  std::ostringstream held_;
};

}  // namespace

// On entry subset[1] and subset[2] are the two loci. make_all_table returns the table's dimensions
// in subset[0] and subset[1], so both entries are saved first and put back before each return. The
// result is 0 only when the alleles of the pair cannot be collected.
int PopGenetics::calc_d_sd_values(int* subset, settings& s) {
  const int kept[2] = {subset[0], subset[1]};
  const int a = subset[1];
  const int b = subset[2];
  int R = 1, C = 1;
  if (make_all_table(subset)) {
    R = subset[0];
    C = subset[1];
  } else {
    clear_table(subset);
    if (!monomorphic) E.error(WARNING, "PopGenetics::calc_d_sd_values", Msg::contingency_table_unbuildable);
  }
  // With fewer than two rows or columns there is no association to describe: nothing is printed
  // and the call still counts as a success.
  if (R < 2 || C < 2) {
    clear_table(subset);
    subset[0] = kept[0];
    subset[1] = kept[1];
    return 1;
  }
  subset[0] = kept[0];
  subset[1] = kept[1];
  PairAlleles pair;
  if (!collect_pair_alleles(*this, a, b, pair)) {
    E.error(ERROR, "PopGenetics::calc_d_sd_values()", Msg::contingency_index_invalid);
    clear_table(subset);
    return 0;
  }
  const auto& T = contingency_table;
  std::size_t longest = 3;
  for (const auto* list : {&pair.rows, &pair.columns})
    for (const TAllele* x : *list) longest = std::max(longest, x->name.size());
  const int w = static_cast<int>(longest);
  // The statistic tables use columns of w2 + 5 with w2 + 1 decimals, leaving four places for sign,
  // digit, point and a spare. A longest name of 6 gives w2 = 3, so width 8 and 4 decimals; the
  // name still fits, as w2 + 5 is then w + 2.
  const int w2 = w > 3 ? w - 3 : w;

  // The margins and n are summed from the table itself, so the frequencies below agree with the
  // printed counts.
  std::vector<int> row_total(static_cast<std::size_t>(R), 0), column_total(static_cast<std::size_t>(C), 0);
  int n = 0;
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      const int v = T[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      row_total[static_cast<std::size_t>(r)] += v;
      column_total[static_cast<std::size_t>(c)] += v;
      n += v;
    }

  std::ostream& out = s.ResultStream ? *s.ResultStream : progress_stream();
  // Reports made while the tables are written follow them instead of splitting a row.
  const DeferredEcho deferred;
  const std::string corner = "Locus" + std::to_string(a) + "\\Locus" + std::to_string(b);
  auto header = [&](int width) {
    out << std::right << std::setw(15) << corner << "|";
    for (const TAllele* x : pair.columns) out << std::setw(width) << x->name << "|";
    out << "\n";
  };
  const auto fixed = std::ios::fixed | std::ios::showpoint | std::ios::right;

  out << "\n  1: Observed contingency table\n" << "\n";
  header(w + 1);
  for (int r = 0; r < R; ++r) {
    out << std::setw(15) << pair.rows[static_cast<std::size_t>(r)]->name << "|";
    for (int c = 0; c < C; ++c) out << std::setw(w + 1) << T[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] << "|";
    out << "   " << row_total[static_cast<std::size_t>(r)] << "\n";
  }
  out << std::setw(15) << "   " << "|";
  for (int c = 0; c < C; ++c) out << std::setw(w + 1) << column_total[static_cast<std::size_t>(c)] << "|";
  out << "\n";
  out << "  Total number of gametes : " << n << "\n";

  // Cell statistics in float arithmetic.
  const float nf = static_cast<float>(n);
  auto p_row = [&](int r) { return static_cast<float>(row_total[static_cast<std::size_t>(r)]) / nf; };
  auto p_column = [&](int c) { return static_cast<float>(column_total[static_cast<std::size_t>(c)]) / nf; };
  auto p_cell = [&](int r, int c) {
    return static_cast<float>(T[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) / nf;
  };

  out << "\n  2: Expected table\n" << "\n";
  header(w + 5);
  out.setf(fixed);
  out.precision(2);
  for (int r = 0; r < R; ++r) {
    out << std::setw(15) << pair.rows[static_cast<std::size_t>(r)]->name << "|";
    // Row total 6 and column total 5 among 10 gametes give 10 * 0.6 * 0.5 = 3.00.
    for (int c = 0; c < C; ++c) out << std::setw(w + 5) << nf * p_row(r) * p_column(c) << "|";
    out << "\n";
  }

  if (s.ComputeDvalues) {
    enum class Kind { D, DPrime, Chi2, P };
    auto table = [&](const char* title, Kind kind) {
      out << title;
      header(w2 + 5);
      out.setf(fixed);
      out.precision(w2 + 1);
      for (int r = 0; r < R; ++r) {
        out << std::setw(15) << pair.rows[static_cast<std::size_t>(r)]->name << "|";
        for (int c = 0; c < C; ++c) {
          const float pa = p_row(r), pb = p_column(c);
          // Continuing with those margins, an observed count of 5 gives D = 0.5 - 0.3 = 0.2.
          const float D = p_cell(r, c) - pa * pb;
          out << std::setw(w2 + 5);
          if (kind == Kind::D) {
            out << D;
          } else if (kind == Kind::DPrime) {
            // The bound is the largest size D can reach with its sign at these frequencies, so D'
            // keeps the sign and runs from -1 to 1. Here it is min(0.5 * 0.4, 0.6 * 0.5) = 0.2 and
            // D' is 1. It is 0 when an allele is fixed or absent, which prints a star.
            const float dmax = D > 0.0f ? std::min(pb * (1.0f - pa), pa * (1.0f - pb))
                                        : std::min(pa * pb, (1.0f - pa) * (1.0f - pb));
            if (dmax > 0.0f)
              out << D / dmax;
            else
              out << "*";
          } else {
            // An allele of frequency 0 or 1 leaves the chi-square undefined.
            const float spread = pa * (1.0f - pa) * pb * (1.0f - pb);
            if (!(spread > 0.0f)) {
              out << "*";
            } else {
              // In the same example the spread is 0.6 * 0.4 * 0.5 * 0.5 = 0.06 and the chi-square
              // 10 * 0.04 / 0.06, about 6.67.
              const float chi2 = nf * D * D / spread;
              if (kind == Kind::Chi2)
                out << chi2;
              else
                out << Prob_of_chi_sq(1.0f, chi2);
            }
          }
          out << "|";
        }
        out << "\n";
      }
    };
    table("\n 3: Table of disequilibrium values (D=pab-pa*pb) for all two-locus haplotypes\n\n", Kind::D);
    table("\n 4: Table of standardized disequilibrium values (D'=D/Dmax)\n\n", Kind::DPrime);
    table("\n 5: Table of Chi-square values ( Chi2=sqr(D)*n/(pa*(1-pa)*pb*(1-pb)) )\n\n", Kind::Chi2);
    table("\n 6: Table of Chi-square P values (1 d.f.)\n\n", Kind::P);
  }
  // Precision persists on the stream, so it is set to 8 here whichever tables were written.
  out.precision(8);
  clear_table(subset);
  // clear_table has just been handed subset, so the two entries are put back once more for the
  // caller.
  subset[0] = kept[0];
  subset[1] = kept[1];
  return 1;
}
