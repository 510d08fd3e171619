// The AMOVA designs with individuals (known phase) and on unphased genotypes, on small genotype
// sets whose components come from ade4::amova (individuals as samples) and whose permutation P
// values are exact enumerations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/between/amova.h"
#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/test_support.h"

using amovatest::CaseData;
using amovatest::GenotypeSet;
using amovatest::Project;
using testsupport::TempDir;

namespace {

// The fixture file is parsed on the first call and kept for the whole run, so the returned
// reference stays valid and is shared by all callers. Anyone who wants to change a set must copy
// it first. An unknown name throws instead of returning an empty set.
const GenotypeSet& genotype_set(const std::string& name) {
  static const std::vector<GenotypeSet> sets =
      amovatest::read_genotype_sets(std::string(TEST_FIXTURES_DIR) + "/between/amova_genotypes.txt");
  for (const GenotypeSet& g : sets)
    if (g.name == name) return g;
  throw std::runtime_error("no genotype set " + name);
}

// The set with the alleles of the first locus exchanged between the two chromosomes of every
// other individual: another writing of the same unphased genotypes.
GenotypeSet other_phase(GenotypeSet g) {
  // The counter runs on across populations and is not restarted for each one, so after a
  // population with an odd number of individuals the next one starts with an unchanged individual.
  int k = 0;
  for (auto& pop : g.individuals)
    for (auto& [a, b] : pop)
      if (k++ % 2 == 0) {
        // Only the text before the first colon changes places: "1:2" and "3:4" become "3:2" and
        // "1:4". Both haplotypes need a colon, because substr throws when find returns npos.
        const auto ca = a.find(':'), cb = b.find(':');
        // Both first alleles are copied before either string is rewritten; otherwise b would
        // receive its own allele back from the new a.
        const std::string a0 = a.substr(0, ca), b0 = b.substr(0, cb);
        a = b0 + a.substr(ca);
        b = a0 + b.substr(cb);
      }
  return g;
}

// A job's setting: the set, the groups of its first populations, phase and individual level.
struct JobSetup {
  std::string set;
  // One group number per population, in the order of the set. The length also decides how many
  // populations are used, so {1} keeps just the first.
  std::vector<int> groups;
  // 1 means that the phase is known, 0 that the genotypes are unphased.
  int phase;
  int individual_level;
  // When true, the genotypes pass through other_phase first. Unphased designs must give the same
  // results either way.
  bool swapped = false;
};

// other_phase takes its argument by value, so the cached set stays as it was read even when a
// swapped case is built.
CaseData case_of(const JobSetup& u) {
  const GenotypeSet& g = genotype_set(u.set);
  return amovatest::genotype_case(u.swapped ? other_phase(g) : g, u.groups, u.phase);
}

// Call this before constructing the Amova, since the constructor already runs the design with
// these settings. Zero permutations leave out the significance tests and the histogram file.
void prepare(Project& pr, const JobSetup& u, int permutations) {
  pr.s.IncludeIndividualLevel = u.individual_level;
  pr.s.NumPermutationsAMOVA = permutations;
}

// The number in each name is the DesignCode the job must choose. Designs 2, 4 and 6 have known
// phase and an individual level, for one population, one group and several groups; 7 and 8 are
// their unphased counterparts for one group and several groups.
const JobSetup kDesign2{"C", {1}, 1, 1};
const JobSetup kDesign4{"C", {1, 1, 1}, 1, 1};
const JobSetup kDesign6{"C", {1, 1, 2}, 1, 1};
const JobSetup kDesign7{"D", {1, 1, 1}, 0, 0};
const JobSetup kDesign8{"D", {1, 1, 1, 2, 2, 2}, 0, 0};
JobSetup swapped(JobSetup u) {
  u.swapped = true;
  return u;
}

// Gives a new negative seed at each call: -4038, then -4075, and so on. The counter lives as long
// as the process, so the seeds a case receives depend on which cases ran before it.
long next_seed() {
  static long n = 0;
  return -(4001 + 37 * ++n);
}

// Installs the seed source for one scope. The destructor removes it even when a failed ASSERT
// leaves the test early, so later tests don't inherit it. Declare it before the Amova, whose
// constructor does the permuting.
struct SeedHook {
  SeedHook() { set_analysis_seed_source(next_seed); }
  ~SeedHook() { set_analysis_seed_source(nullptr); }
};

}  // namespace

// Components and indices ---------------------------------------------------------------------

struct ExactCase {
  const char* name;
  JobSetup setup;
  int design;
  // Degrees of freedom from the highest level down, in the order of job.DF. They add up to the
  // gene copies less one: 2 + 9 + 12 = 23 for the 24 copies of design 4.
  std::vector<float> df;
  // Components a design doesn't have are NaN and are not compared.
  double Va, Vb, Vc, Vd;
  // Only the indices listed here are checked; a case may leave some out.
  std::map<std::string, double> indices;
};

// GoogleTest finds this overload through the type's namespace and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class AmovaIndividualsExact : public ::testing::TestWithParam<ExactCase> {};

// Runs the design without permutations and compares the components with the expected values. The
// last three checks make sure that the result table is still written, while the significance block
// and AMO_HIST.XL are not.
TEST_P(AmovaIndividualsExact, ComponentsAndIndices) {
  const ExactCase& c = GetParam();
  TempDir dir;
  Project pr(case_of(c.setup));
  prepare(pr, c.setup, 0);
  Amova job(pr.s);
  ASSERT_EQ(job.DesignCode, c.design);
  for (std::size_t i = 0; i < c.df.size(); ++i) EXPECT_EQ(job.DF[i], c.df[i]) << i;
  const double tol = 1e-6;
  EXPECT_NEAR(job.Sigma_A, c.Va, tol);
  EXPECT_NEAR(job.Sigma_B, c.Vb, tol);
  // EXPECT_NEAR against NaN always fails, so a component marked as absent has to be skipped
  // explicitly.
  if (!std::isnan(c.Vc)) {
    EXPECT_NEAR(job.Sigma_C, c.Vc, tol);
  }
  if (!std::isnan(c.Vd)) {
    EXPECT_NEAR(job.Sigma_D, c.Vd, tol);
  }
  // at() throws for an index name that is not in this map, so a misspelled name in a case fails
  // instead of passing unnoticed.
  const std::map<std::string, double> got{
      {"FIS", job.FIS}, {"FST", job.FST}, {"FIT", job.FIT}, {"FSC", job.FSC}, {"FCT", job.FCT}};
  for (const auto& [name, value] : c.indices) EXPECT_NEAR(got.at(name), value, tol) << name;
  EXPECT_NE(pr.result.str().find("AMOVA design and results"), std::string::npos);
  EXPECT_EQ(pr.result.str().find("Significance tests"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("AMO_HIST.XL"));
}

const double kNA = NAN;

// The indices follow from the components. For "groups" the total is 1.31119792: FCT = 0.58984375 /
// 1.31119792 = 0.44985, FSC = Vb / (Vb + Vc + Vd) = 0.02690972 / 0.72135417 = 0.03730, FIS = Vc /
// (Vc + Vd) = 0.22, and FIT = 1 - Vd / 1.31119792 = 0.58689. When changing a component, recompute
// the indices with it.
INSTANTIATE_TEST_SUITE_P(
    Designs, AmovaIndividualsExact,
    ::testing::Values(
        ExactCase{"one_population", kDesign2, 2, {3, 4}, 0.04166667, 0.5, kNA, kNA, {{"FIS", 0.07692308}}},
        ExactCase{"one_group", kDesign4, 4, {2, 9, 12}, 0.42013889, 0.15277778, 0.54166667, kNA,
                  {{"FIS", 0.22}, {"FST", 0.37694704}, {"FIT", 0.51401869}}},
        ExactCase{"groups", kDesign6, 6, {1, 1, 9, 12}, 0.58984375, 0.02690972, 0.15277778, 0.54166667,
                  {{"FIS", 0.22}, {"FSC", 0.03730445}, {"FCT", 0.44985104}, {"FIT", 0.58689176}}},
        // Every difference lies among the groups: FSC divides by Vb + Vc + Vd = 0.
        ExactCase{"all_among_groups", JobSetup{"E", {1, 2, 1, 2}, 1, 1}, 6, {1, 2, 4, 8}, 0.5, 0.0, 0.0, 0.0,
                  {{"FSC", 0.0}, {"FCT", 1.0}, {"FIS", 0.0}}},
        ExactCase{"unphased_one_group", kDesign7, 7, {2, 15}, 0.44629630, 1.1, kNA, kNA, {{"FST", 0.28862275}}},
        ExactCase{"unphased_one_group_other_phase", swapped(kDesign7), 7, {2, 15}, 0.44629630, 1.1, kNA, kNA,
                  {{"FST", 0.28862275}}},
        ExactCase{"unphased_groups", kDesign8, 8, {1, 4, 30}, 4.34259259, 0.15, 1.21111111, kNA,
                  {{"FST", 0.78766234}, {"FSC", 0.11020408}, {"FCT", 0.76136364}}},
        ExactCase{"unphased_groups_other_phase", swapped(kDesign8), 8, {1, 4, 30}, 4.34259259, 0.15, 1.21111111,
                  kNA, {{"FST", 0.78766234}, {"FSC", 0.11020408}, {"FCT", 0.76136364}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Result blocks --------------------------------------------------------------------------------

namespace {

std::string fmt_text(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

struct BlockRow {
  // May span several lines; the numbers of the row follow directly after the last one.
  std::string labels;
  // The width makes up for the length of the last label line, so that the column ends at character
  // 19: " groups" has 7 characters and takes %12.0f, " populations" has 12 and takes %7.0f.
  const char* df_format;
  float df;
  double ss, v;
  const char* name;
  // The text after the percentage, which sets the blank lines between rows. It can also hold the
  // first label line of the next row.
  const char* end;
};

// Builds the expected table from the job's own sums and components, so a comparison with it checks
// layout, labels, order and rounding, and which quantity stands in which row. The numbers
// themselves are checked in AmovaIndividualsExact.
std::string block(const Amova& job, const std::vector<BlockRow>& rows, double copies,
                  const std::vector<std::pair<std::string, double>>& indices, bool one_index_line) {
  const std::string dash(70, '-');
  std::string s = "\n--------------------------\nAMOVA design and results :\n--------------------------\n\n" + dash +
                  "\n Source of                  Sum of      Variance         Percentage\n"
                  " variation      d.f.        squares     components       of variation\n" +
                  dash + "\n";
  for (const BlockRow& r : rows)
    s += r.labels + fmt_text(r.df_format, r.df) + fmt_text("%15.3f", r.ss) + fmt_text("%15.5f", r.v) + r.name +
         fmt_text("%17.2f", r.v / job.SigmaTotal * 100.0) + r.end;
  // The total has one degree of freedom less than there are gene copies, for example 23 for 24
  // copies.
  s += dash + "\n Total" + fmt_text("%13.0f", copies - 1) + fmt_text("%15.3f", job.SSDTotal) +
       fmt_text("%15.5f", job.SigmaTotal) + "\n" + dash + "\n";
  // A design with a single index prints it on one line without the "Fixation Indices" heading, so
  // its label must hold the whole text before the number.
  if (one_index_line) {
    s += indices[0].first + fmt_text("%12.5f", indices[0].second) + "\n";
  } else {
    s += " Fixation Indices\n";
    for (const auto& [label, v] : indices) s += "      " + label + " : " + fmt_text("%12.5f", v) + "\n";
  }
  return s + dash + "\n";
}

}  // namespace

TEST(AmovaIndividualsBlock, RowsLabelsAndIndexOrder) {
  struct Row {
    const char* name;
    JobSetup setup;
    // A function and not a string, because the expected text needs the values of the finished job.
    std::function<std::string(const Amova&)> want;
  };
  const Row rows[] = {
      {"one population", kDesign2,
       [](const Amova& j) {
         return block(j,
                      {{" Among\n individuals", "%7.0f", 3, j.SSDWP, j.Sigma_A, " Va", "\n"},
                       {" Within\n individuals", "%7.0f", 4, j.SSDWI, j.Sigma_B, " Vb", "\n"}},
                      8, {{" Fixation Index     FIS : ", j.FIS}}, true);
       }},
      {"one group", kDesign4,
       [](const Amova& j) {
         return block(j,
                      {{" Among\n populations", "%7.0f", 2, j.SSDAP, j.Sigma_A, " Va", "\n\n"},
                       {" Among\n individuals\n within\n populations", "%7.0f", 9, j.SSDWP, j.Sigma_B, " Vb", "\n\n"},
                       {" Within\n individuals", "%7.0f", 12, j.SSDWI, j.Sigma_C, " Vc", "\n"}},
                      24, {{"FIS", j.FIS}, {"FST", j.FST}, {"FIT", j.FIT}}, false);
       }},
      {"groups", kDesign6,
       [](const Amova& j) {
         // "Within" belongs to the last row but is given as the end of the row before it, as it
         // follows there without a blank line.
         return block(j,
                      {{" Among\n groups", "%12.0f", 1, j.SSDAG, j.Sigma_A, " Va", "\n\n"},
                       {" Among\n populations\n within\n groups", "%12.0f", 1, j.SSDAP, j.Sigma_B, " Vb", "\n\n"},
                       {" Among\n individuals\n within\n populations", "%7.0f", 9, j.SSDWP, j.Sigma_C, " Vc",
                        "\n Within\n"},
                       {" individuals", "%7.0f", 12, j.SSDWI, j.Sigma_D, " Vd", "\n"}},
                      24, {{"FIS", j.FIS}, {"FSC", j.FSC}, {"FCT", j.FCT}, {"FIT", j.FIT}}, false);
       }},
      {"unphased groups", kDesign8,
       [](const Amova& j) {
         return block(j,
                      {{" Among\n groups", "%12.0f", 1, j.SSDAG, j.Sigma_A, " Va", "\n\n"},
                       {" Among\n populations\n within\n groups", "%12.0f", 4, j.SSDAP, j.Sigma_B, " Vb", "\n\n"},
                       {" Within\n populations", "%7.0f", 30, j.SSDWP, j.Sigma_C, " Vc", "\n"}},
                      36, {{"FST", j.FST}, {"FSC", j.FSC}, {"FCT", j.FCT}}, false);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    Project pr(case_of(r.setup));
    prepare(pr, r.setup, 0);
    Amova job(pr.s);
    const std::string text = pr.result.str();
    // The comparison runs from the frame of the heading to the end of the output, so any text
    // printed after the table fails the test as well.
    const auto at = text.find("\n--------------------------\nAMOVA");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at), r.want(job));
  }
}

// Permutation tests against exact enumeration ----------------------------------------------------

namespace {

struct PValues {
  // The values stay NaN when the label is not found, and every EXPECT_NEAR on them then fails.
  double main = NAN, equal = NAN, third = NAN, se = NAN;
};

// Reads the numbers of one test by position: the first follows the label, then come the next
// "rand. value = obs. value" line and the combined value with its standard error. A label must
// therefore be unique, or an earlier test's numbers are read.
PValues p_values(const std::string& text, const std::string& label) {
  PValues p;
  const auto at = text.find(label);
  if (at == std::string::npos) return p;
  std::sscanf(text.c_str() + at + label.size(), "%lf", &p.main);
  const std::string eq = "P(rand. value = obs. value)  = ";
  const auto e = text.find(eq, at);
  std::sscanf(text.c_str() + e + eq.size(), "%lf", &p.equal);
  // The single space before the equals sign tells this line from the two above it, which have two.
  // The search text is 14 characters long, hence the offset below.
  const auto t = text.find("obs. value) = ", e + eq.size());
  std::sscanf(text.c_str() + t + 14, "%lf+-%lf", &p.third, &p.se);
  return p;
}

struct ExactP {
  std::string label;
  double third;  // P(>=), or P(<=) in a lower-tail test
  double equal;  // NaN: not checked
};

}  // namespace

struct PermutationCase {
  const char* name;
  JobSetup setup;
  std::vector<ExactP> tests;
  // The first line of AMO_HIST.XL without its line break; tabs and trailing blanks count.
  const char* histogram_head;
};

void PrintTo(const PermutationCase& c, std::ostream* os) { *os << c.name; }

class AmovaIndividualsPermutations : public ::testing::TestWithParam<PermutationCase> {};

// Compares the simulated P values with exact ones, so agreement is only expected within sampling
// error. The seeds are fixed by SeedHook, but running another selection of tests gives a case
// other seeds.
TEST_P(AmovaIndividualsPermutations, PValuesMatchTheExactEnumeration) {
  const PermutationCase& c = GetParam();
  TempDir dir;
  SeedHook seeds;
  Project pr(case_of(c.setup));
  prepare(pr, c.setup, 1000);
  Amova job(pr.s);
  const std::string text = pr.result.str();
  const int M = job.NumPermutations;
  // prepare asks for 1000 permutations and the job carries out 1023; the tolerance below uses the
  // number really run.
  ASSERT_EQ(M, 1023);
  // The first full heading must also be the last "Significance tests" in the output, so the block
  // is not repeated.
  EXPECT_EQ(text.find("\nSignificance tests (1023 permutations)\n------------------\n\n"),
            text.rfind("\nSignificance tests"));
  for (const ExactP& e : c.tests) {
    SCOPED_TRACE(e.label);
    const PValues p = p_values(text, e.label);
    // Four binomial standard errors plus the weight of one permutation. For P = 0.1 and M = 1023
    // this is 4 * 0.00938 + 0.00098, about 0.038.
    auto tolerance = [&](double P) { return 4 * std::sqrt(P * (1 - P) / M) + 1.0 / M; };
    EXPECT_NEAR(p.third, e.third, tolerance(e.third)) << text;
    if (!std::isnan(e.equal)) {
      EXPECT_NEAR(p.equal, e.equal, tolerance(e.equal)) << text;
    }
    EXPECT_GE(p.se, 0.0);
  }
  const std::string hist = testsupport::read_file("AMO_HIST.XL");
  // rfind with position 0 can match only at the start, so this is a prefix test that doesn't
  // search the rest of the file.
  EXPECT_EQ(hist.rfind(std::string(c.histogram_head) + "\n", 0), 0u) << hist;
  // 20 bins, then the observed values.
  EXPECT_EQ(std::count(hist.begin(), hist.end(), '\n'), 1 + 20 + 3) << hist;
}

// The fractions count equally likely arrangements. Eight copies form 7 * 5 * 3 = 105 pairs-of-four
// pairings, so 81 / 105 = 27/35 and 72 / 105 = 24/35. Three of six populations can be chosen in 20
// ways, giving 2/20. For set E, 216 / 2520 = 3/35, and 2 of 6 in each of two groups gives 1/3 *
// 1/3 = 1/9.
INSTANTIATE_TEST_SUITE_P(
    Designs, AmovaIndividualsPermutations,
    ::testing::Values(
        // 81 of the 105 pairings of pop1's copies reach Va, 72 of them equal it.
        PermutationCase{"one_population", kDesign2,
                        {{"Va and FIS : P(rand. value > obs. value)  = ", 27.0 / 35, 24.0 / 35}},
                        "  \tSigma_A"},
        PermutationCase{"one_group", kDesign4,
                        {{"Vb and FIS : P = P(rand. value > obs. value)  = ", 369.0 / 1225, kNA},
                         {"Va and FST : P(rand. value > obs. value)  = ", 4.0 / 275, kNA}},
                        "  \tSigma_A\t  \tSigma_B\t  \tSigma_C"},
        PermutationCase{"groups", kDesign6,
                        {{"Vb and FSC : P(rand. value > obs. value)  = ", 13.0 / 35, kNA},
                         {"Va and FCT : P(rand. value > obs. value)  = ", 1.0 / 3, 1.0 / 3}},
                        "  \tSigma_A\t  \tSigma_B\t  \tSigma_C\t  \tSigma_D"},
        PermutationCase{"unphased_one_group", kDesign7,
                        {{"Va and FST : P(rand. value > obs. value)  = ", 1.0 / 40, kNA}},
                        "  \tSigma_A\t  \t"},
        // The observed grouping of the 20 and its mirror give the observed Va.
        PermutationCase{"unphased_groups", kDesign8,
                        {{"Vb and FSC : P(rand. value > obs. value)  = ", 12203.0 / 78400, kNA},
                         {"Va and FCT : P(rand. value > obs. value)  = ", 2.0 / 20, 2.0 / 20}},
                        "  \tSigma_A\t  \tSigma_B\t  \tSigma_C"},
        // Every population monomorphic: 216 of the 2520 arrangements of the eight individuals
        // into four populations, 2 of the 6 within each group (gene copies: 29400 of 63063000,
        // and 2 of 70).
        PermutationCase{"unphased_groups_homozygous", JobSetup{"E", {1, 1, 2, 2}, 0, 0},
                        {{"Vc and FST : P(rand. value < obs. value)  = ", 3.0 / 35, 3.0 / 35},
                         {"Vb and FSC : P(rand. value > obs. value)  = ", 1.0 / 9, 1.0 / 9}},
                        "  \tSigma_A\t  \tSigma_B\t  \tSigma_C"},
        PermutationCase{"unphased_one_group_homozygous", JobSetup{"E", {1, 1, 1, 1}, 0, 0},
                        {{"Va and FST : P(rand. value > obs. value)  = ", 3.0 / 35, 3.0 / 35}},
                        "  \tSigma_A\t  \t"}),
    [](const auto& info) { return std::string(info.param.name); });

// Individuals move whole ---------------------------------------------------------------------

namespace {

using Pairs = std::multiset<std::pair<int, int>>;

// The individuals (unordered pairs of copies) of each population, from the pool in array order.
std::vector<Pairs> individuals_by_population(const Amova& job) {
  std::vector<Pairs> out;
  // Start of the current population in the pool. Populations lie one after another in the order of
  // job.Populations, and sample_size counts gene copies, not individuals.
  std::size_t s = 0;
  for (const Population* p : job.Populations) {
    out.emplace_back();
    // Neighbouring copies form one individual, hence the step of two. The test on m + 1 keeps a
    // pair from reaching into the next population.
    for (std::size_t m = s; m + 1 < s + static_cast<std::size_t>(p->sample_size); m += 2) {
      const int a = job.HaplotypeIndexVector[m], b = job.HaplotypeIndexVector[m + 1];
      // Sorting the pair makes (5, 2) and (2, 5) the same individual, and the multiset keeps
      // individuals with equal genotypes apart in number.
      out.back().insert({std::min(a, b), std::max(a, b)});
    }
    s += static_cast<std::size_t>(p->sample_size);
  }
  return out;
}

// Pools the individuals of one group, or of all populations when group is 0. Comparing the pools
// before and after a shuffle shows whether individuals were broken up or left their group.
Pairs merged(const std::vector<Pairs>& by_pop, const std::vector<int>& groups, int group) {
  Pairs out;
  for (std::size_t i = 0; i < by_pop.size(); ++i)
    if (group == 0 || groups[i] == group) out.insert(by_pop[i].begin(), by_pop[i].end());
  return out;
}

}  // namespace

TEST(AmovaIndividualsSchemes, WholeIndividualsMoveWithinTheirGroupOrOverAll) {
  // Groups interleaved in the pool: each group shuffles its own individuals, wherever they lie.
  TempDir dir;
  const JobSetup u{"D", {1, 2, 1, 2, 1, 2}, 0, 0};
  Project pr(case_of(u));
  // With no task the constructor only sets the job up, which leaves the test free to call the
  // permutation schemes itself.
  pr.s.TaskNumber = 0;
  Amova job(pr.s);
  ASSERT_TRUE(job.Ready);
  const auto observed = individuals_by_population(job);
  job.build_group_positions();
  bool moved = false;
  for (int r = 0; r < 100; ++r) {
    job.PIAPWG();
    job.distribute_HaplotypeIndexVector();
    const auto now = individuals_by_population(job);
    // The pool is not reset between rounds, so each shuffle starts from the last one. The check
    // still holds, because the content of each group must survive any number of shuffles.
    for (int g = 1; g <= 2; ++g) ASSERT_EQ(merged(now, u.groups, g), merged(observed, u.groups, g)) << g;
    // A single shuffle may happen to restore the observed arrangement, so only one of the 100
    // rounds has to differ.
    moved = moved || now != observed;
  }
  EXPECT_TRUE(moved);
  for (int r = 0; r < 100; ++r) {
    // Individuals may now cross group borders, so only the pool of all populations is compared.
    job.PIAPAG();
    ASSERT_EQ(merged(individuals_by_population(job), u.groups, 0), merged(observed, u.groups, 0));
  }
  // Gene copies among the individuals of a population: its copies stay, its pairs change.
  job.load_HaplotypeIndexVector();
  const auto counts = std::make_pair(pr.samples[0].existing_haplo, pr.samples[0].existing_counts);
  bool repaired = false;
  for (int r = 0; r < 50; ++r) {
    job.PHAIWP();
    job.distribute_HaplotypeIndexVector();
    // Haplotypes and their counts are compared as a pair, so neither the set of haplotypes in the
    // first population nor any of its frequencies may change.
    ASSERT_EQ(std::make_pair(pr.samples[0].existing_haplo, pr.samples[0].existing_counts), counts);
    repaired = repaired || individuals_by_population(job)[0] != observed[0];
  }
  EXPECT_TRUE(repaired);
}

// Refusals and side files ----------------------------------------------------------------------

TEST(AmovaIndividualsErrors, ZeroDegreesOfFreedomIsError2AndWritesNothing) {
  struct Row {
    const char* name;
    JobSetup setup;
    // With one individual per population nothing is left for the level among individuals: three
    // individuals in three populations give 3 - 3 = 0 degrees of freedom.
    std::size_t individuals;  // kept per population
    const char* from;
  };
  const Row rows[] = {{"one individual", kDesign2, 1, "Amova::AMOVA_1G_1P_I()"},
                      {"one individual per population", kDesign4, 1, "Amova::AMOVA_1G_P_I()"},
                      {"groups, one individual per population", kDesign6, 1, "Amova::AMOVA_G_P_I()"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    // The first-pass variant writes hand-over files for designs with groups, so their absence
    // below shows that the job stopped before that step.
    install_variant(kFirstPassVariant);
    // A copy, because the resize below would otherwise shorten the cached set for every later
    // test.
    GenotypeSet g = genotype_set(r.setup.set);
    for (auto& pop : g.individuals) pop.resize(r.individuals);
    Project pr(amovatest::genotype_case(g, r.setup.groups, r.setup.phase));
    // Permutations are requested on purpose: a missing AMO_HIST.XL then comes from the refusal and
    // not from a permutation count of zero.
    prepare(pr, r.setup, 100);
    Amova job(pr.s);
    install_variant(kFinalVariant);
    E.reset_for_tests();
    const std::string log = testsupport::read_file("Zorvan.log");
    EXPECT_NE(log.find(std::string("<ERROR # 1> from function \"") + r.from + "\" : ill-defined genetic structure"),
              std::string::npos)
        << log;
    EXPECT_EQ(pr.result.str().find("AMOVA design"), std::string::npos);
    for (const char* f : {"nbgenecopies.txt", "SSDWP.txt", "SSDP_matrix.txt", "AMO_HIST.XL"})
      EXPECT_FALSE(std::filesystem::exists(f)) << f;
  }
}

TEST(AmovaIndividualsFiles, RecordsAndHandOverFilesOfEachBuild) {
  struct Row {
    const char* name;
    JobSetup setup;
    bool first_pass;
    // True only for the first-pass variant combined with a design with groups; the other rows must
    // leave no nbgenecopies.txt behind.
    bool hand_over;
  };
  const Row rows[] = {{"unphased one group, final", kDesign7, false, false},
                      {"unphased one group, first pass", kDesign7, true, false},
                      {"unphased groups, final", kDesign8, false, false},
                      {"unphased groups, first pass", kDesign8, true, true},
                      {"groups with individuals, first pass", kDesign6, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    install_variant(r.first_pass ? kFirstPassVariant : kFinalVariant);
    Project pr(case_of(r.setup));
    prepare(pr, r.setup, 20);
    Amova job(pr.s);
    // The job has finished inside its constructor, so the final variant can be put back at once,
    // before a failing check could leave the other one installed.
    install_variant(kFinalVariant);
    EXPECT_NE(pr.result.str().find("Significance tests"), std::string::npos);
    for (const char* f : {"results_Fstdistribution.txt", "Fst_signif.txt", "results.txt"})
      EXPECT_FALSE(std::filesystem::exists(f)) << f;
    EXPECT_EQ(std::filesystem::exists("nbgenecopies.txt"), r.hand_over);
    if (r.hand_over) {
      std::string counts;
      // One line per population in project order, written as a whole number of gene copies.
      for (const auto& p : pr.samples.populations) counts += std::to_string(static_cast<int>(p->sample_size)) + "\n";
      EXPECT_EQ(testsupport::read_file("nbgenecopies.txt"), counts);
      const std::string m = testsupport::read_file("SSDP_matrix.txt");
      // The file has one line per row of PopSSDMatrix and two more.
      EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 2 + static_cast<long>(job.PopSSDMatrix.dim)) << m;
    }
  }
}
