/*
 * Tests whether populations differ in their haplotype or phenotype counts, by a Markov chain over
 * tables that keep the observed row and column totals. make_all_tests writes the report: it tests
 * all samples together, then each pair, both through run_chain, which gives run_long_chain one
 * callback that builds the table and one that makes a step. The result lands in P, SE, steps and
 * computed, which the next test overwrites, so they are read right after each test. samples and
 * run_settings must be set beforehand, and one random seed runs through all the tests.
 */
#include "engine/between/diff_interpop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "engine/data/population.h"
#include "engine/within/markov_chain.h"
#include "engine/within/samples.h"
#include "platform/format.h"

namespace {

int draw(long& seed, long n) { return ran3_index(static_cast<int>(n), &seed); }

// Metropolis step on the 2 x 2 sub-table of rows r1, r2 and columns c1, c2: one count moves
// from (r1, c1) and (r2, c2) to (r1, c2) and (r2, c1).
double move(std::vector<std::vector<int>>& t, long& seed, int r1, int r2, int c1, int c2) {
  std::vector<int>& x = t[static_cast<std::size_t>(r1)];
  std::vector<int>& y = t[static_cast<std::size_t>(r2)];
  const auto a = static_cast<std::size_t>(c1), b = static_cast<std::size_t>(c2);
  // With fixed margins a table's probability is proportional to 1 over the product of its cells'
  // factorials, so the ratio needs just the four cells touched. Cells 3, 1 above 2, 4 give 3 * 4 =
  // 12 over 2 * 3 = 6, ratio 2, and become 2, 2 above 3, 3. The 64-bit products keep large counts
  // from overflowing.
  const std::int64_t num = static_cast<std::int64_t>(x[a]) * y[b];
  const std::int64_t den = (static_cast<std::int64_t>(x[b]) + 1) * (static_cast<std::int64_t>(y[a]) + 1);
  const double ratio = static_cast<double>(num) / static_cast<double>(den);
  if (ratio < 1.0 && ran3(&seed) > ratio) return 1.0;
  // A ratio of 0 means that a cell to be lowered is empty. The test above lets it through when the
  // draw is exactly 0, and the move would then make a count negative.
  if (!(ratio > 0.0)) return 1.0;
  --x[a];
  --y[b];
  ++x[b];
  ++y[a];
  return ratio;
}

}  // namespace

bool DiffInterPop::use_phenotypes() const {
  const ProfileSettings& prof = samples->profile();
  return prof.GenotypicData != 0 && prof.GameticPhase == 0;
}

int DiffInterPop::build(const std::vector<Population*>& rows, bool phenotypes, const char* from) {
  table.clear();
  k = 0;
  // Columns in order of first appearance; an entry of count 0 opens none.
  std::vector<const void*> columns;
  auto column_of = [&](const void* key, bool add) -> int {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // Phenotypes are matched by content, haplotypes by address: populations share a haplotype
      // column just when their entries point to the same object.
      const bool same = phenotypes ? (*static_cast<const TPhenotype*>(columns[c]) == *static_cast<const TPhenotype*>(key)) != 0
                                   : columns[c] == key;
      if (same) return static_cast<int>(c);
    }
    if (!add) return -1;
    columns.push_back(key);
    return static_cast<int>(columns.size()) - 1;
  };
  // Each entry of a row: its key (null: no column) and its count.
  auto for_entries = [&](Population* p, auto f) {
    if (phenotypes) {
      for (const auto& ph : p->phen_db.phenotypes) f(static_cast<const void*>(ph.get()), static_cast<int>(ph->count));
    } else {
      for (const PHaploDef& e : p->haplo_list) f(static_cast<const void*>(e.hapl), e.count);
    }
  };
  for (Population* p : rows)
    for_entries(p, [&](const void* key, int count) {
      if (key != nullptr && count > 0) column_of(key, true);
    });
  k = static_cast<int>(columns.size());
  // k stays 0 or 1 with the table empty, which run_chain reads as a degenerate table, in contrast
  // to the -1 set on failure below.
  if (k < 2) return 0;
  table.assign(rows.size(), std::vector<int>(static_cast<std::size_t>(k) + 2, 0));
  bool ok = true;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for_entries(rows[r], [&](const void* key, int count) {
      if (count <= 0) return;
      const int c = key != nullptr ? column_of(key, false) : -1;
      // A counted entry with a null key opened no column in the first pass and ends up here; the
      // whole table is then dropped rather than tested with counts left out.
      if (c < 0) {
        ok = false;
        return;
      }
      // Adding joins entries of one population that share a column: counts 2 and 3 give a cell of
      // 5.
      table[r][static_cast<std::size_t>(c)] += count;
    });
  if (!ok) {
    table.clear();
    k = -1;
    E.error(ERROR, from, Msg::contingency_index_invalid);
    return 0;
  }
  return 1;
}

int DiffInterPop::build_all_table(Population* a, Population* b) {
  return build({a, b}, false, "DiffInterPop::buil_all_table()");
}

int DiffInterPop::build_pheno_table(Population* a, Population* b) {
  return build({a, b}, true, "DiffInterPop::build_pheno_table()");
}

int DiffInterPop::build_all_table() {
  std::vector<Population*> rows;
  for (int i = 0; i < samples->size(); ++i) rows.push_back(&(*samples)[i]);
  return build(rows, false, "DiffInterPop::buil_all_table()");
}

int DiffInterPop::build_pheno_table() {
  std::vector<Population*> rows;
  for (int i = 0; i < samples->size(); ++i) rows.push_back(&(*samples)[i]);
  return build(rows, true, "DiffInterPop::build_pheno_table()");
}

double DiffInterPop::swap_in_table(long& seed, const long& cols) {
  int a = 0, b = 0;
  // Draws again until the columns differ. With a single column they never would, so the loop lets
  // that case go and the check below reports it.
  do {
    a = draw(seed, cols);
    b = draw(seed, cols);
  } while (a == b && cols > 1);
  if (table.size() < 2 || a >= cols || b >= cols || a == b) {
    E.error(ERROR, "DiffInterPop::swap_in_table()", Msg::contingency_index_invalid);
    return 1.0;
  }
  return move(table, seed, 0, 1, a, b);
}

double DiffInterPop::swap_in_table2(long& seed, const long& cols) {
  const long r = static_cast<long>(table.size());
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  do {
    row1 = draw(seed, r);
    col1 = draw(seed, cols);
    row2 = draw(seed, r);
    col2 = draw(seed, cols);
  } while ((col1 == col2 || row1 == row2) && cols > 1 && r > 1);
  if (row1 >= r || row2 >= r || col1 >= cols || col2 >= cols || col1 == col2 || row1 == row2) {
    E.error(ERROR, "DiffInterPop::swap_in_table2()", Msg::contingency_index_invalid);
    return 1.0;
  }
  return move(table, seed, row1, row2, col1, col2);
}

void DiffInterPop::clean_table() { table.clear(); }
void DiffInterPop::clean_big_table() { table.clear(); }

void DiffInterPop::run_chain(bool with_pair) {
  settings& s = *run_settings;
  // P is not reset and keeps the value of an earlier test, so callers look at computed before they
  // read it.
  computed = false;
  SE = 1.0f;
  steps = 0;
  int S = s.DiffTestSteps;
  if (S < 1) return;
  // S / B and B both go to the chain: 100000 steps give 10 and 10000, 30000 give 6 and 5000, and
  // 1000 are raised to 20000, giving 10 and 2000. The division drops a remainder: 52000 gives 5
  // and 10000.
  int B = 5000;
  if (S > 50000) B = 10000;
  if (S < 20000) {
    S = 20000;
    B = 2000;
  }
  const bool phenotypes = use_phenotypes();
  auto build_table = [&]() {
    if (with_pair) {
      Population* a = &(*samples)[first];
      Population* b = &(*samples)[second];
      return phenotypes ? build_pheno_table(a, b) : build_all_table(a, b);
    }
    return phenotypes ? build_pheno_table() : build_all_table();
  };
  long columns = 0;
  // The chain ends once the standard error is not above the precision.
  const float precision = std::nextafter(s.DiffTestPrecision, std::numeric_limits<float>::infinity());
  const ChainOutcome r = run_long_chain(
      S / B, B, s.DiffTestDememorisationSteps, precision, s,
      [&] {
        if (build_table()) {
          columns = k;
          return ChainStart::Ready;
        }
        // Fewer than two columns: one table has these margins, the observed one.
        if (k >= 0 && k < 2) return ChainStart::Degenerate;
        E.error(ERROR, "DiffInterPop::make_diff_test()", Msg::haplotype_table_unbuildable);
        return ChainStart::Failed;
      },
      [&] { return with_pair ? swap_in_table(seed_, columns) : swap_in_table2(seed_, columns); });
  // Done before the outcome is checked, so a failed or stopped test leaves no table behind either.
  table.clear();
  if (!r.computed()) return;
  P = r.p;
  SE = r.se;
  steps = static_cast<int>(r.steps);
  computed = true;
}

void DiffInterPop::make_sample_test() { run_chain(false); }
void DiffInterPop::make_diff_test() { run_chain(true); }

void DiffInterPop::make_all_tests() {
  if (samples == nullptr || run_settings == nullptr) {
    E.error(ERROR, "DiffInterPop::make_all_tests()", Msg::invalid_data_or_output);
    return;
  }
  settings& s = *run_settings;
  const ProfileSettings& prof = samples->profile();
  const int n = samples->size();
  if ((prof.GenotypicData && prof.GameticPhase == 0 && prof.RecessiveData) || n < 2) return;
  s.CurrentTask = "Making population differentiation test...";
  std::size_t longest = 0;
  for (int i = 0; i < n; ++i) longest = std::max(longest, (*samples)[i].name.size());
  // One stream for every test of the run.
  seed_ = analysis_seed();
  // Each test goes on from the seed the one before left, so a change in the number or order of
  // tests changes the later results.
  ran3(&seed_);

  std::ostream& os = result_stream(&s);
  os << "\n----------------------------------------\n" << "Population pairwise Differentiation test:"
     << "\n----------------------------------------\n\n"
     << "(" << s.DiffTestSteps << " Markov chain steps)\n\n"
     << "\nResults of differentiation test :\n\n";
  steps = 0;
  make_sample_test();
  os << "\tDifferentiation test between all Populations in the sample:\n\n" << "\tP(Non-differentiation) = ";
  if (computed)
    os << fmt::F(0, 5) << P << "+-" << fmt::F(5, 4) << SE;
  else
    os << fmt::kNotComputed;
  os << "  (" << steps << " Markov steps done)" << "\n\n\tDifferentiation test between all pairs of Populations:\n"
     << "\n";

  const int m = std::max(static_cast<int>(longest) + 1, 10);
  auto name = [&](int i) -> const std::string& { return (*samples)[i].name; };
  auto header = [&](int first_width, int width) {
    os.setf(std::ios::right, std::ios::adjustfield);
    // The last population gets no heading: the pairs fill the triangle below the diagonal, where
    // it has a row but no column.
    for (int c = 0; c + 1 < n; ++c) os << fmt::T(c == 0 ? first_width : width) << name(c);
    os << "\n";
  };
  auto row_name = [&](int r) {
    os.setf(std::ios::left, std::ios::adjustfield);
    os << std::setw(m + 2) << name(r);
    // Unlike setw, the adjustment stays on the stream; without this the numbers after the name
    // would be left-aligned.
    os.setf(std::ios::right, std::ios::adjustfield);
  };
  TriMat pvalues(n);
  std::vector<char> known(static_cast<std::size_t>(n) * n, 0);
  header(2 * m + 7, m + 8);
  for (int r = 0; r < n; ++r) {
    if (r > 0) {
      row_name(r);
      for (int c = 0; c < r; ++c) {
        // first becomes row 0 of the pair's table and second row 1. The loops run n * (n - 1) / 2
        // chains, 45 for 10 populations.
        first = r;
        second = c;
        steps = 0;
        make_diff_test();
        if (computed) {
          os << fmt::F(m, 5) << P << "+-" << fmt::F(5, 4) << SE;
          pvalues(r, c) = P;
          known[static_cast<std::size_t>(r) * n + c] = 1;
        } else {
          os << fmt::T(m + 7) << fmt::kNotComputed;
        }
      }
    }
    os << "\n";
  }

  if (!s.PrintSignificantDifferences) return;
  const float level = s.DiffTestSignificanceLevel;
  auto significant = [&](int r, int c) {
    if (r < c) std::swap(r, c);
    // Results are stored for r > c, hence the swap above. A pair without a result counts as not
    // significant, and so does a P equal to the level.
    return known[static_cast<std::size_t>(r) * n + c] && pvalues(r, c) < level;
  };
  os << "\n\nTable of significant differences (significance level=" << fmt::F(0, 4) << level << "):\n\n";
  header(2 * m + 2, m);
  for (int r = 0; r < n; ++r) {
    if (r > 0) {
      row_name(r);
      for (int c = 0; c < r; ++c) os << fmt::T(m) << (significant(r, c) ? "+" : "-");
    }
    os << "\n";
  }
  os << "\n\nHistogram of the number of significant different populations (significance level=" << fmt::F(0, 4)
     << level << "):\n\n";
  const std::string dashes(static_cast<std::size_t>((m + 1) * n + 2), '-');
  os << dashes << "\n|";
  for (int i = 0; i < n; ++i) os << fmt::T(m) << name(i) << "|";
  os << "\n" << dashes << "\n|";
  for (int i = 0; i < n; ++i) {
    // A significant pair counts for both of its populations, so the counts add up to twice the
    // number of "+" signs in the table above.
    int differs = 0;
    for (int j = 0; j < n; ++j)
      if (j != i && significant(i, j)) ++differs;
    os << fmt::I(m) << differs << "|";
  }
  os << "\n" << dashes << "\n";
}
