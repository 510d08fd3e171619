// Pairwise F_ST: values against exact two-population AMOVAs, the permutation test as a
// statistic, the shuffle's uniformity, the printed matrices and "Fst.txt".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/between/amova.h"
#include "engine/between/pair_fst.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/test_support.h"

using amovatest::CaseData;
using amovatest::Project;
using testsupport::TempDir;

namespace {

CaseData one_group() {
  return amovatest::find_case(amovatest::read_cases(std::string(TEST_FIXTURES_DIR) + "/between/amova_cases.txt"),
                              "dna_one_group");
}

long fixed_seed() { return -4711; }

// Tied to a scope so that the default source comes back on any way out of the test, a failed
// ASSERT included.
struct SeedFixed {
  SeedFixed() { set_analysis_seed_source(fixed_seed); }
  ~SeedFixed() { set_analysis_seed_source(nullptr); }
};

// The cells of row `name` in the block that follows `title`.
std::vector<std::string> cells(const std::string& text, const std::string& title, const std::string& name) {
  // A missing title or row gives an empty vector, and the callers' at() then throws, so a block
  // that is not printed fails the test.
  const auto at = text.find(title);
  if (at == std::string::npos) return {};
  // The name must start a line and be followed by a blank: "pop1" does not match "pop10", nor the
  // header, whose names are padded on the left.
  const auto row = text.find("\n" + name + " ", at);
  if (row == std::string::npos) return {};
  const auto end = text.find('\n', row + 1);
  std::istringstream ls(text.substr(row + 1, end - row - 1));
  std::vector<std::string> out;
  std::string tok;
  // The first token is the row's name; dropping it makes out[c] the cell of column c.
  ls >> tok;
  while (ls >> tok) out.push_back(tok);
  return out;
}

// Four binomial standard errors of a P value estimated from m permutations, plus one permutation
// for its discreteness. For p = 0.7 and m = 1980 that is 4 x 0.0103 + 0.0005, about 0.042.
double tolerance(double p, int m) { return 4.0 * std::sqrt(p * (1.0 - p) / m) + 1.0 / m; }

double p_of(const std::string& cell) { return std::stod(cell.substr(0, cell.find("+-"))); }

const char* kFst = "Population pairwise FSTs";
const char* kP = "FST P values";
const char* kCoancestry = "Matrix of coancestry coefficients";
const char* kSlatkin = "Matrix of Slatkin linearized FSTs";
const char* kMigrants = "Matrix of M values";

// Data set of unphased microsatellites, two loci, as (locus 1, locus 2) chromosomes per
// individual; the distance is the sum of squared size differences.
struct Unphased {
  // Distinct haplotypes in order of first appearance; their positions index the distance matrix,
  // the counts and the individuals below.
  std::vector<std::pair<int, int>> haplotypes;
  CaseData data;
  std::vector<std::vector<int>> individuals;  // per population, two haplotype indices each
};

Unphased unphased_case() {
  const std::vector<std::vector<const char*>> genotypes = {
      {"10/11 20/21", "10/10 21/22", "11/12 20/20"},
      {"10/12 21/21", "11/11 20/22", "10/11 21/22"},
      {"11/12 22/22", "12/12 21/22", "11/12 21/23"},
      {"12/13 23/23", "13/14 22/24", "13/13 23/24"}};
  Unphased u;
  // Returns the position of a haplotype and adds it at the end if it is new, so equal chromosomes
  // share one index.
  auto index_of = [&](std::pair<int, int> h) {
    for (std::size_t i = 0; i < u.haplotypes.size(); ++i)
      if (u.haplotypes[i] == h) return static_cast<int>(i);
    u.haplotypes.push_back(h);
    return static_cast<int>(u.haplotypes.size()) - 1;
  };
  for (const auto& pop : genotypes) {
    u.individuals.emplace_back();
    for (const char* g : pop) {
      int a1, a2, b1, b2;
      // Alleles pair up by their side of the slash: "10/11 20/21" gives the chromosomes (10, 20)
      // and (11, 21).
      std::sscanf(g, "%d/%d %d/%d", &a1, &a2, &b1, &b2);
      u.individuals.back().push_back(index_of({a1, b1}));
      u.individuals.back().push_back(index_of({a2, b2}));
    }
  }
  // Taken only after the genotypes are read, because the list of haplotypes grows until then.
  const std::size_t H = u.haplotypes.size();
  u.data.d.assign(H, std::vector<double>(H, 0.0));
  for (std::size_t i = 0; i < H; ++i)
    for (std::size_t j = 0; j < H; ++j) {
      const double x = u.haplotypes[i].first - u.haplotypes[j].first;
      const double y = u.haplotypes[i].second - u.haplotypes[j].second;
      // For (10, 20) and (11, 21) this is 1 + 1 = 2.
      u.data.d[i][j] = x * x + y * y;
    }
  for (const auto& pop : u.individuals) {
    u.data.groups.push_back(1);
    std::vector<int> counts(H, 0);
    // The counts lose which copies belong together; u.individuals keeps that for make_unphased().
    for (int h : pop) ++counts[static_cast<std::size_t>(h)];
    u.data.counts.push_back(counts);
  }
  return u;
}

// The project of the unphased case: the individual-level lists hold each individual's copies
// side by side.
void make_unphased(Project& pr, const Unphased& u) {
  // The two flags mark the data as genotypes of unknown phase. They and the lists must be set
  // before the Amova is built, since its constructor does the computing.
  pr.samples.profile().GenotypicData = 1;
  pr.samples.profile().GameticPhase = 0;
  for (std::size_t p = 0; p < u.individuals.size(); ++p)
    for (int h : u.individuals[p])
      pr.samples[static_cast<int>(p)].indiv_haplo_list.emplace_back(pr.defs[static_cast<std::size_t>(h)], 1);
}

// With this task number the Amova constructor computes the pairwise F_ST itself. Calling this
// function after the job is built would have no effect on its results.
void ask_pairwise(Project& pr, int permutations, int test) {
  pr.s.TaskNumber = 0x400;
  pr.s.NumPermutationsFST = permutations;
  pr.s.TestSignificancePairewiseFST = test;
}

}  // namespace

// Values ----------------------------------------------------------------------------------------

TEST(PairwiseFst, HaplotypicValuesAndPermutationP) {
  TempDir dir;
  SeedFixed seed;
  Project pr(one_group());
  ask_pairwise(pr, 1000, 1);
  Amova job(pr.s);
  const std::string text = pr.result.str();
  // The job may run fewer permutations than asked for, so the P values below are judged by 992.
  EXPECT_EQ(job.NumPermutations, 992);
  EXPECT_NE(text.find("Number of permutations : 992\n\n"), std::string::npos);
  // The other matrices follow from F_ST. For the first row, -ln(1 - 0.25676) = 0.29673, 0.25676 /
  // 0.74324 = 0.34545 and 0.74324 / 0.51351 = 1.44737.
  struct Cell {
    const char* row;
    int col;
    double fst, coancestry, slatkin, m, p;
  } rows[] = {{"pop2", 0, 0.25675676, 0.29673, 0.34545, 1.44737, 0.015069},
              {"pop3", 0, 0.61917563, 0.96542, 1.62588, 0.30753, 0.000119},
              {"pop3", 1, 0.47132616, 0.63738, 0.89153, 0.56084, 0.002879}};
  for (const Cell& c : rows) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.col));
    const auto col = static_cast<std::size_t>(c.col);
    EXPECT_NEAR(std::stod(cells(text, kFst, c.row).at(col)), c.fst, 5e-6);
    EXPECT_NEAR(std::stod(cells(text, kCoancestry, c.row).at(col)), c.coancestry, 1e-5);
    EXPECT_NEAR(std::stod(cells(text, kSlatkin, c.row).at(col)), c.slatkin, 1e-5);
    EXPECT_NEAR(std::stod(cells(text, kMigrants, c.row).at(col)), c.m, 1e-5);
    EXPECT_NEAR(p_of(cells(text, kP, c.row).at(col)), c.p, tolerance(c.p, 992));
    const auto sign = cells(text, "Matrix of significant Fst P values", c.row).at(col);
    // The sign is fixed although P is estimated: the largest P here is 0.0151 and its tolerance
    // 0.0165, so an estimate within tolerance stays below 0.05.
    EXPECT_EQ(sign, c.p < 0.05 ? "+" : "-");
  }
  // The file holds the lower triangle with 0.0 on the diagonal, under a line of sample numbers.
  EXPECT_EQ(testsupport::read_file("Fst.txt"), "1 2 3 \n\n0.0\n0.25676 0.0\n0.61918 0.47133 0.0\n");
  // The permutation vectors are given back.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pr.samples[i].perm_counts.empty());
}

TEST(PairwiseFst, UnphasedIndividualsMoveWhole) {
  TempDir dir;
  SeedFixed seed;
  const Unphased u = unphased_case();
  Project pr(u.data);
  // Must come before the job is built, or the data would be treated as haplotypic and single
  // copies would move.
  make_unphased(pr, u);
  ask_pairwise(pr, 2000, 1);
  Amova job(pr.s);
  const std::string text = pr.result.str();
  const int M = job.NumPermutations;
  EXPECT_EQ(M, 1980);
  // (p1, p2): a negative F_ST, printed as such, 0 in the derived matrices, M "inf".
  EXPECT_NEAR(std::stod(cells(text, kFst, "pop2").at(0)), -0.05714286, 5e-6);
  EXPECT_EQ(cells(text, kCoancestry, "pop2").at(0), "0.00000");
  EXPECT_EQ(cells(text, kSlatkin, "pop2").at(0), "0.00000");
  EXPECT_EQ(cells(text, kMigrants, "pop2").at(0), "inf");
  EXPECT_NEAR(std::stod(cells(text, kFst, "pop4").at(0)), 0.83102041, 5e-6);
  // Exact P over the 20 ways of splitting six individuals in two threes.
  EXPECT_NEAR(p_of(cells(text, kP, "pop2").at(0)), 14.0 / 20, tolerance(0.7, M));
  // Two of the 20 splits reach the observed F_ST: the observed one and its mirror image with the
  // two populations exchanged.
  EXPECT_NEAR(p_of(cells(text, kP, "pop4").at(0)), 2.0 / 20, tolerance(0.1, M));
  const std::string fst = testsupport::read_file("Fst.txt");
  // The file differs from the printed matrix here: the negative F_ST of the first pair is written
  // as a padded 0.0.
  EXPECT_EQ(fst.substr(0, 21), "1 2 3 4 \n\n0.0\n   0.0 ");
}

TEST(PairwiseFst, DegenerateCells) {
  struct Row {
    const char* name;
    std::vector<std::vector<double>> d;
    std::vector<std::vector<int>> counts;
    const char *fst, *coancestry, *slatkin, *m, *file_cell;
  } rows[] = {
      // No variation at all: Va = Vb = 0.
      {"identical", {{0, 1}, {1, 0}}, {{4, 0}, {4, 0}}, "0.00000", "0.00000", "0.00000", "inf", "0.00000 "},
      // Fixed for different haplotypes.
      {"fixed", {{0, 1}, {1, 0}}, {{3, 0}, {0, 2}}, "1.00000", "inf", "inf", "0.00000", "1.00000 "},
      // Distances that break the triangle inequality: Va + Vb = 0 with Va = -5.
      {"non-Euclidean",
       {{0, 10, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 10}, {0, 0, 10, 0}},
       {{1, 1, 0, 0}, {0, 0, 1, 1}},
       "not",
       "not",
       "not",
       "not",
       "not computed "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    CaseData c;
    c.d = r.d;
    // Both samples share one group, so the job has exactly one pair and one cell to check.
    c.groups = {1, 1};
    c.counts = r.counts;
    Project pr(c);
    // With 0 permutations no P values are printed, although the test is switched on.
    ask_pairwise(pr, 0, 1);
    Amova job(pr.s);
    const std::string text = pr.result.str();
    // In the non-Euclidean row each sample has a sum of squares of 10 / 2 = 5, so Vb = 10 / 2 = 5.
    // The pooled sum is 20 / 4 = 5, which leaves -5 among samples and Va = (-5 - 5) / 2 = -5. The
    // total is 0, F_ST has no value, and the first word of "not computed" is the cell.
    EXPECT_EQ(cells(text, kFst, "pop2").at(0), r.fst);
    // With F_ST = 1 the logarithm of 0 and the division by 0 must print as "inf", while M = 0 / 2
    // stays finite.
    EXPECT_EQ(cells(text, kCoancestry, "pop2").at(0), r.coancestry);
    EXPECT_EQ(cells(text, kSlatkin, "pop2").at(0), r.slatkin);
    EXPECT_EQ(cells(text, kMigrants, "pop2").at(0), r.m);
    EXPECT_EQ(testsupport::read_file("Fst.txt"), std::string("1 2 \n\n0.0\n") + r.file_cell + "0.0\n");
  }
}

// Text --------------------------------------------------------------------------------------------

TEST(PairwiseFst, BlocksWithoutTest) {
  TempDir dir;
  Project pr(one_group());
  // Permutations are asked for but the test is off, so the expected text has no P value blocks.
  ask_pairwise(pr, 100, 0);
  Amova job(pr.s);
  char buf[256];
  auto matrix = [&](const char* f) {
    // Header: pop1 in 2w + 2 = 22, pop2 in 10; rows: names in 12, values in 10.
    double v[3];
    // f may point into buf itself, as it does when values() calls this. The numbers must be read
    // into v before buf is written again.
    std::sscanf(f, "%lf %lf %lf", &v[0], &v[1], &v[2]);
    std::snprintf(buf, sizeof buf, "%22s%10s\n\n%-12s%10.5f\n%-12s%10.5f%10.5f\n", "pop1", "pop2", "pop2", v[0], "pop3",
                  v[1], v[2]);
    // Returned as a copy, since the next matrix overwrites buf.
    return std::string(buf);
  };
  // In reading order of the lower triangle: (pop2, pop1), (pop3, pop1), (pop3, pop2).
  const double f[3] = {0.25675676, 0.61917563, 0.47132616};
  // Takes a plain function pointer; the lambdas passed to it capture nothing and so convert to
  // one.
  auto values = [&](double (*g)(double)) {
    std::snprintf(buf, sizeof buf, "%.10f %.10f %.10f", g(f[0]), g(f[1]), g(f[2]));
    return matrix(buf);
  };
  std::string want = "\n------------------------\nPopulation pairwise FSTs\n------------------------\n\n"
                     "\n\nPopulations are :\n\n" +
                     values([](double x) { return x; });
  want += "\n\n---------------------------------------------------\n"
          "Matrix of coancestry coefficients as t/M=-ln(1-FST)\n"
          "(M=N for haploid data, M=2N for diploid data))\n---------------------------------------------------\n\n" +
          values([](double x) { return -std::log(1 - x); });
  want += "\n\n----------------------------------------------------\n"
          "Matrix of Slatkin linearized FSTs as t/M=FST/(1-FST)\n"
          "(M=N for haploid data, M=2N for diploid data))\n----------------------------------------------------\n\n" +
          values([](double x) { return x / (1 - x); });
  want += "\n\n------------------------------------------------------------------\n"
          "Matrix of M values (M=Nm for haploid data, M=2Nm for diploid data)"
          "\n------------------------------------------------------------------\n\n" +
          values([](double x) { return (1 - x) / (2 * x); }) + "\n\n";
  // Whole text against whole text, so an additional block, a missing blank line or a changed width
  // fails.
  EXPECT_EQ(pr.result.str(), want);
}

TEST(PairwiseFst, OneSample) {
  TempDir dir;
  CaseData c = one_group();
  // Counts and groups are cut together, as each population needs an entry in both.
  c.counts.resize(1);
  c.groups.resize(1);
  Project pr(c);
  ask_pairwise(pr, 100, 1);
  Amova job(pr.s);
  char want[64];
  // A single population leaves the header line and no rows, at the usual width of 22 for the first
  // name.
  std::snprintf(want, sizeof want, "\n\nPopulations are :\n\n%22s\n\n\n\n", "pop1");
  EXPECT_NE(pr.result.str().find(want), std::string::npos) << pr.result.str();
  EXPECT_EQ(testsupport::read_file("Fst.txt"), "1 \n\n0.0\n");
}

TEST(PairwiseFst, PermutationCountsAndWidths) {
  // A count of 0 or below, or the test switched off, must leave out the P blocks; 10 asked for
  // gives 9, while 100 and 20 stay as they are.
  struct Row {
    int permutations, test;
    std::string name;  // of the third population
    int printed;       // permutations printed, 0: no P blocks
    int width;         // of the later blocks' cells
  } rows[] = {{100, 1, "pop3", 100, 11},
              {10, 1, "pop3", 9, 11},
              {0, 1, "pop3", 0, 10},
              {-5, 1, "pop3", 0, 10},
              {100, 0, "population_3", 0, 13},
              {20, 1, "population_3", 20, 14}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.permutations) + " " + r.name);
    TempDir dir;
    Project pr(one_group());
    // The name is changed before the job runs, because the column widths are worked out from the
    // longest name.
    pr.samples[2].name = r.name;
    ask_pairwise(pr, r.permutations, r.test);
    Amova job(pr.s);
    const std::string text = pr.result.str();
    EXPECT_EQ(text.find(kP) != std::string::npos, r.printed > 0);
    EXPECT_EQ(text.find("Matrix of significant") != std::string::npos, r.printed > 0);
    if (r.printed > 0) {
      EXPECT_NE(text.find("Number of permutations : " + std::to_string(r.printed) + "\n"), std::string::npos);
    }
    // The F_ST block keeps w = max(longest + 1, 10); the M block has the grown width.
    const int w = std::max(static_cast<int>(r.name.size()) + 1, 10);
    char row[64];
    std::snprintf(row, sizeof row, "\n%-*s%*.5f\n", w + 2, "pop2", w, 0.25675676);
    EXPECT_NE(text.find(row), std::string::npos) << row;
    std::snprintf(row, sizeof row, "\n%-*s%*.5f\n", r.width + 2, "pop2", r.width, (1 - 0.25675676) / (2 * 0.25675676));
    // The search starts at the title of the M block, so a row of an earlier matrix cannot match.
    EXPECT_NE(text.find(row, text.find(kMigrants)), std::string::npos) << row;
    EXPECT_TRUE(std::filesystem::exists("Fst.txt"));
  }
}

TEST(PairwiseFst, RefusalsAndFailures) {
  struct Row {
    const char* name;
    // Return value of CalcPairDist(): 1 for the recessive data it declines with a message in the
    // results, 0 for a stop or an error.
    int expected;
    std::string result;  // what the result stream holds
    std::string log;     // a report expected in the log
  } rows[] = {{"recessive", 1, "Population pairwise FSTs not possible with recessive Data\n", ""},
              {"stopped", 0, "", ""},
              {"empty population", 0, "", "from function \"Amova::CalcPairDist()\" : no degrees of freedom left"},
              {"counts short of the sample size", 0, "",
               "from function \"Amova::CalcPairDist()\" : sum of haplotype frequencies do not match"},
              {"copy without a matrix row", 0, "",
               "from function \"Amova::CalcPairDist()\" : haplotype list incompatible with distance matrix"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    CaseData c = one_group();
    // The counts have to be emptied before the Project is built from them; the other rows change
    // the finished project instead.
    if (std::string(r.name) == "empty population") c.counts[1].assign(5, 0);
    Project pr(c);
    ask_pairwise(pr, 100, 1);
    // Clears the task set by ask_pairwise(), so that the constructor does not compute the pairwise
    // F_ST. The state can then be altered and CalcPairDist() called directly.
    pr.s.TaskNumber = 0;
    Amova job(pr.s);
    if (std::string(r.name) == "recessive") {
      pr.samples.profile().GenotypicData = 1;
      pr.samples.profile().GameticPhase = 0;
      pr.s.RecessiveAllelesEM = 1;
    }
    // A requested stop is no error: it returns 0 with nothing in the results.
    if (std::string(r.name) == "stopped") pr.s.StopRequested = 1;
    if (std::string(r.name) == "counts short of the sample size") pr.samples[1].sample_size = 12.0f;
    // The matrix has five haplotypes, rows 0 to 4, so 5 is the first index outside it.
    if (std::string(r.name) == "copy without a matrix row") pr.defs[4]->matrix_index = 5;
    EXPECT_EQ(job.CalcPairDist(), r.expected);
    E.reset_for_tests();
    EXPECT_EQ(pr.result.str(), r.result);
    // None of these ways out may leave a file behind, not even one begun and not filled.
    EXPECT_FALSE(std::filesystem::exists("Fst.txt"));
    if (!r.log.empty()) {
      EXPECT_NE(testsupport::read_file("Zorvan.log").find(r.log), std::string::npos);
    }
  }
}

TEST(PairwiseFst, ProgressUnitsMatchThePlannedWork) {
  // One unit at every hundredth permutation of every pair: 992 permutations give 10 per pair.
  TempDir dir;
  Project pr(one_group());
  ask_pairwise(pr, 1000, 1);
  // Set to 0 before the job, as the progress is added up while the constructor runs.
  pr.s.WorkDone = 0.0f;
  Amova job(pr.s);
  // Three samples make three pairs. Ten units for 992 permutations means that the first
  // permutation counts as well: 0, 100, up to 900.
  EXPECT_FLOAT_EQ(pr.s.WorkDone, 3 * 10.0f);
}

// Shuffle ---------------------------------------------------------------------------------------

TEST(PairwiseFstShuffle, EverySplitEquallyLikely) {
  // Distinct units; the set of units that land in the second population is uniform over the
  // C(units, units of the second) choices (chi-square over many draws).
  struct Row {
    int n_first, total;
    bool individuals;
    // Number of possible second populations. For genes 3 of 6 give 20; for individuals the sizes
    // are halved, so 6 of 10 copies leave 2 of 5 individuals for the second and C(5, 2) = 10.
    int splits;
  } rows[] = {{3, 6, false, 20}, {4, 5, false, 5}, {1, 4, false, 4}, {6, 10, true, 10}, {2, 6, true, 3}};
  long seed = -97531;
  // The negative seed starts the ran3 sequence that the shuffles below go on drawing from.
  ran3(&seed);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.n_first) + "/" + std::to_string(r.total) + (r.individuals ? " individuals" : ""));
    std::vector<int> genes(static_cast<std::size_t>(r.total));
    // Numbering the copies 0, 1, 2 and so on makes g / 2 the individual of copy g.
    for (int i = 0; i < r.total; ++i) genes[static_cast<std::size_t>(i)] = i;
    std::map<std::set<int>, int> seen;
    // 400 draws are expected for each split, plenty for the chi-square approximation.
    const int draws = 400 * r.splits;
    for (int t = 0; t < draws; ++t) {
      // The vector is not put back in order between draws, so each shuffle starts from the result
      // of the last, as repeated permutations do.
      shuffle_bipop_vector(genes.data(), r.n_first, r.total, r.individuals, &seed);
      if (r.individuals) {
        for (int m = 0; m < r.total / 2; ++m) {
          // Copies 2m and 2m + 1 must still belong to one individual; the integer division ignores
          // which of the two comes first.
          ASSERT_EQ(genes[static_cast<std::size_t>(2 * m)] / 2, genes[static_cast<std::size_t>(2 * m + 1)] / 2);
        }
      }
      // A set, because the order within the second population does not matter, only which units
      // are in it.
      std::set<int> second(genes.begin() + r.n_first, genes.end());
      ++seen[second];
    }
    // Also needed for the sum below: it runs over the splits seen, and one that never came up
    // would add nothing to chi2.
    ASSERT_EQ(static_cast<int>(seen.size()), r.splits);
    const double expected = static_cast<double>(draws) / r.splits;
    double chi2 = 0.0;
    for (const auto& [split, n] : seen) chi2 += (n - expected) * (n - expected) / expected;
    // The split counts add up to the number of draws, which leaves splits - 1 degrees of freedom.
    // The seed is fixed, so the outcome is the same on each run.
    EXPECT_GT(Prob_of_chi_sq(static_cast<float>(r.splits - 1), static_cast<float>(chi2)), 0.001f) << chi2;
  }
}
