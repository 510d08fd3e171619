/*
 * Runs whole AMOVA jobs on small in-memory projects and checks the numbers, the printed text, the
 * side files and the logged errors. Making an Amova does the work, so a test sets up the project
 * first and reads the job's fields, pr.result and the files afterwards. Files are named relative
 * to the working directory, which is why a TempDir comes before the job. The permutation schemes
 * are driven step by step on a job that stops early, and random results are compared with exact
 * probabilities within four standard errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "engine/between/amova.h"
#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/progress_stream.h"
#include "tests/support/test_support.h"

using amovatest::CaseData;
using amovatest::Project;
using testsupport::TempDir;

namespace {

std::vector<CaseData> cases() {
  return amovatest::read_cases(std::string(TEST_FIXTURES_DIR) + "/between/amova_cases.txt");
}

// In a one-group case SSDAG is 0, and Va and Vb are the components among and within populations.
struct Expected {
  double SSDAG, SSDAP, SSDWP, SSDTotal, Va, Vb, Vc, FST, FSC, FCT;
};

// The heading line is dropped and commas become blanks so that >> can split the fields. The
// columns must therefore come in the order read here, and a case name may hold no blank.
std::map<std::string, Expected> expected_from_ade4() {
  std::ifstream in(std::string(TEST_FIXTURES_DIR) + "/between/amova_expected.csv");
  std::map<std::string, Expected> out;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream ls(line);
    std::string name;
    Expected e{};
    ls >> name >> e.SSDAG >> e.SSDAP >> e.SSDWP >> e.SSDTotal >> e.Va >> e.Vb >> e.Vc >> e.FST >> e.FSC >> e.FCT;
    out[name] = e;
  }
  return out;
}

// Formats with the same printf patterns as the expected text; whole numbers arrive as double,
// hence the "%.0f" forms. The buffer holds 63 characters.
std::string fmt_text(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string log_text() { return testsupport::read_file("Zorvan.log"); }

// Every gene copy of every population after the hand-over, per group.
std::map<int, std::multiset<int>> copies_by_group(const Amova& job) {
  std::map<int, std::multiset<int>> out;
  for (std::size_t g = 0; g < job.GroupPopulations.size(); ++g)
    for (const Population* p : job.GroupPopulations[g])
      for (int k = 0; k < p->nb_existing_haplo; ++k) {
        // A haplotype is inserted once per copy: index 4 with count 3 adds three 4s. The
        // population is not recorded, so moves inside a group leave the result equal while moves
        // between groups change it.
        const int h = p->existing_haplo[static_cast<std::size_t>(k)];
        for (int c = 0; c < static_cast<int>(p->existing_counts[static_cast<std::size_t>(k)]); ++c)
          out[static_cast<int>(g)].insert(h);
      }
  return out;
}

}  // namespace

// Sums of squares, components and indices against ade4::amova ---------------------------------

TEST(AmovaAgainstAde4, SumsComponentsAndIndices) {
  const auto all = cases();
  const auto expected = expected_from_ade4();
  // Guards the loop below, which would pass without checking anything if the fixture gave no
  // cases.
  ASSERT_EQ(all.size(), 4u);
  for (const CaseData& c : all) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Project pr(c);
    Amova job(pr.s);
    const Expected& e = expected.at(c.name);
    // A non-zero sum of squares among groups marks the cases with several groups.
    const bool groups = e.SSDAG != 0.0;
    const double tol = 1e-4;  // the population matrix holds single-precision sums
    EXPECT_EQ(job.DesignCode, groups ? 5 : 3);
    if (groups) {
      // Sums are compared relative to their size but never tighter than 1e-4: a sum of 250 may
      // differ by 0.025, one of 0.3 by 0.0001. Components and indices use the plain 1e-4.
      EXPECT_NEAR(job.SSDAG, e.SSDAG, tol * std::max(1.0, e.SSDAG));
      EXPECT_NEAR(job.SSDAP, e.SSDAP, tol * std::max(1.0, e.SSDAP));
      EXPECT_NEAR(job.SSDWP, e.SSDWP, tol * std::max(1.0, e.SSDWP));
      EXPECT_NEAR(job.SSDTotal, e.SSDTotal, tol * e.SSDTotal);
      EXPECT_NEAR(job.Sigma_A, e.Va, tol);
      EXPECT_NEAR(job.Sigma_B, e.Vb, tol);
      EXPECT_NEAR(job.Sigma_C, e.Vc, tol);
      EXPECT_NEAR(job.FST, e.FST, tol);
      EXPECT_NEAR(job.FSC, e.FSC, tol);
      EXPECT_NEAR(job.FCT, e.FCT, tol);
    } else {
      EXPECT_NEAR(job.SSDAP, e.SSDAP, tol * e.SSDAP);
      EXPECT_NEAR(job.SSDWP, e.SSDWP, tol * e.SSDWP);
      EXPECT_NEAR(job.SSDTotal, e.SSDTotal, tol * e.SSDTotal);
      // With one group the components move up one letter: Sigma_A is among populations and Sigma_B
      // within them.
      EXPECT_NEAR(job.Sigma_A, e.Va, tol);
      EXPECT_NEAR(job.Sigma_B, e.Vb, tol);
      EXPECT_NEAR(job.FST, e.FST, tol);
    }
  }
}

// Result blocks --------------------------------------------------------------------------------

TEST(AmovaBlock, GroupsBlockText) {
  TempDir dir;
  Project pr(amovatest::find_case(cases(), "dna_groups_interleaved"));
  Amova job(pr.s);
  const std::string text = pr.result.str();
  const std::string dash(70, '-');
  std::string want = "\n--------------------------\nAMOVA design and results :\n--------------------------\n\n" + dash +
                     "\n Source of                  Sum of      Variance         Percentage\n"
                     " variation      d.f.        squares     components       of variation\n" +
                     dash + "\n";
  // The width of the d.f. field depends on the label's last line so that the numbers end in one
  // column: " groups" is 7 + 12 and " populations" is 12 + 7, both 19, as is " Total" with 6 + 13.
  auto row = [&](const std::string& labels, const char* dfw, int df, double ss, double v, const char* name,
                 const char* end) {
    return labels + fmt_text(dfw, df) + fmt_text("%15.3f", ss) + fmt_text("%15.5f", v) + name +
           fmt_text("%17.2f", v / job.SigmaTotal * 100.0) + end;
  };
  // The degrees of freedom follow from 2 groups, 5 populations and 58 gene copies: 2 - 1 = 1, 5 -
  // 2 = 3 and 58 - 5 = 53, which add up to 57.
  want += row(" Among\n groups", "%12.0f", 1, job.SSDAG, job.Sigma_A, " Va", "\n\n");
  want += row(" Among\n populations\n within\n groups", "%12.0f", 3, job.SSDAP, job.Sigma_B, " Vb", "\n\n");
  want += row(" Within\n populations", "%7.0f", 53, job.SSDWP, job.Sigma_C, " Vc", "\n");
  want += dash + "\n Total" + fmt_text("%13.0f", 57) + fmt_text("%15.3f", job.SSDTotal) +
          fmt_text("%15.5f", job.SigmaTotal) + "\n" + dash + "\n";
  want += " Fixation Indices\n      FSC : " + fmt_text("%12.5f", job.FSC) + "\n      FST : " +
          fmt_text("%12.5f", job.FST) + "\n      FCT : " + fmt_text("%12.5f", job.FCT) + "\n" + dash + "\n";
  const auto at = text.find("\n--------------------------\nAMOVA");
  ASSERT_NE(at, std::string::npos) << text;
  // Compared to the end of the text, so nothing may follow the block when no permutations are
  // asked for.
  EXPECT_EQ(text.substr(at), want);
  // The structure and its groups come first.
  EXPECT_NE(text.find("Genetic structure to test :"), std::string::npos);
  EXPECT_LT(text.find("Genetic structure to test :"), at);
  EXPECT_LT(job.FSC, 0.0);  // negative indices are printed with their sign
  EXPECT_NE(text.find(fmt_text("%12.5f", job.FSC)), std::string::npos);
}

TEST(AmovaBlock, OneGroupBlockAndFstRecord) {
  TempDir dir;
  Project pr(amovatest::find_case(cases(), "dna_one_group"));
  Amova job(pr.s);
  const std::string text = pr.result.str();
  const std::string dash(70, '-');
  // Three populations and 30 copies give 3 - 1 = 2, 30 - 3 = 27 and 30 - 1 = 29 degrees of
  // freedom.
  const std::string body =
      " Among\n populations" + fmt_text("%7.0f", 2) + fmt_text("%15.3f", job.SSDAP) + fmt_text("%15.5f", job.Sigma_A) +
      " Va" + fmt_text("%17.2f", job.Sigma_A / job.SigmaTotal * 100) + "\n\n" + " Within\n populations" +
      fmt_text("%7.0f", 27) + fmt_text("%15.3f", job.SSDWP) + fmt_text("%15.5f", job.Sigma_B) + " Vb" +
      fmt_text("%17.2f", job.Sigma_B / job.SigmaTotal * 100) + "\n" + dash + "\n Total" + fmt_text("%13.0f", 29) +
      fmt_text("%15.3f", job.SSDTotal) + fmt_text("%15.5f", job.SigmaTotal) + "\n" + dash + "\n" +
      " Fixation Index      FST : " + fmt_text("%12.5f", job.FST) + "\n" + dash + "\n";
  EXPECT_NE(text.find(body), std::string::npos) << text;
  // Without permutations: the FST record only.
  std::ostringstream rec;
  // The record uses the stream's default format of six significant digits, unlike the fixed
  // "%12.5f" of the block.
  rec << "FST = " << job.FST << "\n";
  EXPECT_EQ(testsupport::read_file("results_Fstdistribution.txt"), rec.str());
  EXPECT_FALSE(std::filesystem::exists("AMO_HIST.XL"));
  EXPECT_FALSE(std::filesystem::exists("Fst_signif.txt"));
  EXPECT_EQ(text.find("Significance tests"), std::string::npos);
}

// The printed method name depends on the data type as well as on the method number: 2 is Kimura 2P
// for DNA but the squared size difference for microsatellites.
TEST(AmovaBlock, DistanceLineAndDesignSelection) {
  struct Row {
    int data_type, method;
    std::string printed;
  } rows[] = {{DNA, 2, "\nDistance method: Kimura 2P\n"},
              {RFLP, 1, "\nDistance method: Proportion of difference\n"},
              {MICROSAT, 2, "\nDistance method: Sum of squared size difference (RST)\n"},
              {STANDARD, 5, "\nDistance method: Pairwise differences\n"}};
  const testsupport::ProgressTo to(E.log_stream());
  initialize_zorvan_global_objects();
  for (const Row& r : rows) {
    TempDir dir;
    Project pr(amovatest::find_case(cases(), "dna_one_group"));
    pr.samples.profile().DataType = r.data_type;
    pr.s.ComputeDistanceMatrixAMOVA = 1;
    pr.s.DistanceMethodAMOVA = r.method;
    Amova job(pr.s);
    // Searching for the line together with the start of the block also fixes its place directly
    // before it.
    EXPECT_NE(pr.result.str().find(r.printed + "\n--------------------------\nAMOVA"), std::string::npos)
        << r.printed;
  }
  // Microsatellites with method 1: nothing after the label, and the block continues the line.
  TempDir dir;
  Project pr(amovatest::find_case(cases(), "dna_one_group"));
  pr.samples.profile().DataType = MICROSAT;
  pr.s.ComputeDistanceMatrixAMOVA = 1;
  pr.s.DistanceMethodAMOVA = 1;
  Amova job(pr.s);
  EXPECT_NE(pr.result.str().find("\nDistance method: \n--------------------------\nAMOVA"), std::string::npos);
}

TEST(AmovaBlock, OneGroupOfOnePopulationRunsNoDesign) {
  TempDir dir;
  CaseData c = amovatest::find_case(cases(), "dna_one_group");
  // Counts and groups are cut together, since Project looks up a group for each row of counts. A
  // single population leaves 1 - 1 = 0 degrees of freedom among populations.
  c.counts.resize(1);
  c.groups.resize(1);
  Project pr(c);
  Amova job(pr.s);
  // DesignCode 0 means that no design was chosen; the structure is still printed.
  EXPECT_EQ(job.DesignCode, 0);
  EXPECT_NE(pr.result.str().find("Genetic structure to test"), std::string::npos);
  EXPECT_EQ(pr.result.str().find("AMOVA design"), std::string::npos);
}

// Failures -------------------------------------------------------------------------------------

TEST(AmovaErrors, ZeroDegreesOfFreedomIsError2) {
  struct Row {
    std::string name;
    CaseData data;
    std::string from;
  };
  // Two copies in two populations: 2 - 2 = 0.
  CaseData one_copy;  // one gene copy per population: N - P = 0
  one_copy.d = {{0, 1}, {1, 0}};
  one_copy.groups = {1, 1};
  one_copy.counts = {{1, 0}, {0, 1}};
  // Three copies in three populations leave 0 within populations, while the levels above keep 2 -
  // 1 = 1 and 3 - 2 = 1.
  CaseData groups_one_copy = one_copy;  // groups: d.f. within populations 0
  groups_one_copy.groups = {1, 1, 2};
  groups_one_copy.counts = {{1, 0}, {0, 1}, {1, 0}};
  CaseData empty_group = amovatest::find_case(cases(), "dna_groups_interleaved");
  // The highest number is 3, so Project makes three groups, the middle one of size 0.
  empty_group.groups = {1, 1, 1, 3, 3};  // group 2 holds nothing
  const Row rows[] = {{"one copy each", one_copy, "Amova::AMOVA_1G_P_H()"},
                      {"groups, one copy each", groups_one_copy, "Amova::AMOVA_G_P_H()"},
                      {"empty group", empty_group, "Amova::AMOVA_G_P_H()"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    // The error object is shared by the tests, so each row starts it afresh with a log in its own
    // directory.
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    Project pr(r.data);
    Amova job(pr.s);
    // Reset again before the log is read, so that later tests do not inherit this log file.
    E.reset_for_tests();
    EXPECT_NE(log_text().find("<ERROR # 1> from function \"" + r.from + "\" : ill-defined genetic structure"),
              std::string::npos)
        << log_text();
    EXPECT_EQ(pr.result.str().find("AMOVA design"), std::string::npos);
  }
}

TEST(AmovaErrors, PopulationNumbersMustBeZeroToPMinusOneOnce) {
  TempDir dir;
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  Project pr(amovatest::find_case(cases(), "dna_one_group"));
  // The numbers become 0, 1, 0: one is repeated and 2 is missing. This must happen before the job
  // is made, as the check is part of its initialization.
  pr.samples[2].sample_number = 0;
  Amova job(pr.s);
  E.reset_for_tests();
  EXPECT_NE(log_text().find("<ERROR # 1> from function \"Amova::initialize()\" : ill-defined genetic structure"),
            std::string::npos);
  EXPECT_EQ(job.DesignCode, 0);
  EXPECT_EQ(pr.result.str().find("AMOVA design"), std::string::npos);
}

// Permutation schemes --------------------------------------------------------------------------

class AmovaSchemes : public ::testing::Test {
protected:
  // TaskNumber 0: the job builds its pool and stops, so the schemes can be driven directly.
  static void prepare(Project& pr) { pr.s.TaskNumber = 0; }
};

TEST_F(AmovaSchemes, GeneSchemesKeepEachUnitsMultiset) {
  TempDir dir;
  Project pr(amovatest::find_case(cases(), "dna_groups_interleaved"));
  prepare(pr);
  Amova job(pr.s);
  ASSERT_TRUE(job.Ready);
  // Taken before the first shuffle, as the reference for the whole test.
  const auto observed = copies_by_group(job);
  std::multiset<int> all;
  for (const auto& [g, m] : observed) all.insert(m.begin(), m.end());
  // PHAPWG shuffles within groups and needs each group's positions in the pool, so they are built
  // before its first call.
  job.build_group_positions();
  bool moved = false;
  for (int r = 0; r < 200; ++r) {
    // The scheme shuffles the pool; the populations show the new order only after
    // distribute_HaplotypeIndexVector has handed it out.
    job.PHAPWG();
    job.distribute_HaplotypeIndexVector();
    // Groups 1 and 2 interleave in the pool; each keeps its own copies.
    ASSERT_EQ(copies_by_group(job), observed);
    for (std::size_t i = 0; i < job.Populations.size(); ++i)
      EXPECT_FLOAT_EQ(job.Populations[i]->sample_size, static_cast<float>(pr.samples[static_cast<int>(i)].sample_size));
    // The first population starts with 6 copies of haplotype 0. Without this check a scheme that
    // moves nothing would pass, since it keeps every multiset too.
    moved = moved || pr.samples[0].perm_count(0) != 6.0f;
  }
  EXPECT_TRUE(moved);
  // PHAPAG moves copies across groups, so only the multiset of all groups together is kept.
  for (int r = 0; r < 50; ++r) {
    job.PHAPAG();
    job.distribute_HaplotypeIndexVector();
    std::multiset<int> now;
    for (const auto& [g, m] : copies_by_group(job)) now.insert(m.begin(), m.end());
    ASSERT_EQ(now, all);
  }
  // Reloading brings back the observed arrangement even after 250 shuffles.
  job.load_HaplotypeIndexVector();
  EXPECT_EQ(copies_by_group(job), observed);
}

TEST_F(AmovaSchemes, PopulationsAmongGroupsIsUniform) {
  // Groups of 2 and 1 populations: a proper shuffle leaves the last population in its group a
  // third of the time (the shuffle that always moves it never does).
  TempDir dir;
  CaseData c = amovatest::find_case(cases(), "dna_groups_interleaved");
  c.counts.resize(3);
  c.groups = {1, 1, 2};
  Project pr(c);
  prepare(pr);
  Amova job(pr.s);
  const int n = 3000;
  int stays = 0;
  std::vector<int> sizes{2, 1};
  for (int r = 0; r < n; ++r) {
    job.PPAG();
    job.distribute_populations();
    ASSERT_EQ(job.GroupPopulations[0].size(), 2u);
    ASSERT_EQ(job.GroupPopulations[1].size(), 1u);
    // Compares addresses: the groups hold pointers to the project's own populations, not copies.
    if (job.GroupPopulations[1][0] == &pr.samples[2]) ++stays;
  }
  const double p = 1.0 / 3.0;
  // One standard error is sqrt(0.2222 / 3000) = 0.0086, so shares from about 0.299 to 0.368 pass.
  EXPECT_NEAR(stays / static_cast<double>(n), p, 4.0 * std::sqrt(p * (1 - p) / n));
}

TEST_F(AmovaSchemes, GeneShuffleIsUniformOverPositions) {
  // Two populations of sizes 3 and 2 with distinct copies: each copy lands in the second
  // population with probability 2/5.
  TempDir dir;
  CaseData c;
  c.d = std::vector<std::vector<double>>(5, std::vector<double>(5, 1.0));
  // The haplotypes differ equally from one another, with 0 on the diagonal.
  for (int i = 0; i < 5; ++i) c.d[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 0.0;
  c.groups = {1, 1};
  c.counts = {{1, 1, 1, 0, 0}, {0, 0, 0, 1, 1}};
  Project pr(c);
  prepare(pr);
  Amova job(pr.s);
  const int n = 4000;
  std::vector<int> in_second(5, 0);
  for (int r = 0; r < n; ++r) {
    job.PHAPAG();
    job.distribute_HaplotypeIndexVector();
    // Each haplotype exists once, so its count in the second population is 0 or 1, and a round
    // adds 2 over the five haplotypes.
    for (int h = 0; h < 5; ++h) in_second[static_cast<std::size_t>(h)] += pr.samples[1].perm_count(h) > 0;
  }
  const double p = 0.4;
  // One standard error is sqrt(0.24 / 4000) = 0.0077, so each share must lie between about 0.369
  // and 0.431.
  for (int h = 0; h < 5; ++h)
    EXPECT_NEAR(in_second[static_cast<std::size_t>(h)] / static_cast<double>(n), p, 4.0 * std::sqrt(p * (1 - p) / n)) << h;
}

// Permutation tests ----------------------------------------------------------------------------

namespace {

// P(>=) (or P(<=)) and its SE from the line that follows `label` in the text.
std::pair<double, double> p_after(const std::string& text, const std::string& label, std::size_t from = 0) {
  // A missing label gives {-1, -1}, values that no probability can take.
  const auto at = text.find(label, from);
  if (at == std::string::npos) return {-1, -1};
  // Passes over the line for equality. Its text is 27 characters and " = " makes 30, so the search
  // starts at that line's number and finds the cumulated probability after it. The searched text
  // is 14 characters, which is the offset used for reading.
  const auto third = text.find("obs. value) = ", text.find("P(rand. value = obs. value)", at) + 30);
  double p = 0, se = 0;
  // When the standard error is printed as words the second number is not read, and se stays 0.
  std::sscanf(text.c_str() + third + 14, "%lf+-%lf", &p, &se);
  return {p, se};
}

}  // namespace

TEST(AmovaTests, OneGroupPermutationTestAndSideFiles) {
  TempDir dir;
  Project pr(amovatest::find_case(cases(), "dna_one_group"));
  pr.s.NumPermutationsAMOVA = 100;
  // Written before the job so that appending can be told from rewriting.
  testsupport::write_file("Fst_signif.txt", "earlier\n");
  Amova job(pr.s);
  const std::string text = pr.result.str();
  // The request of 100 becomes 110 = 10 x 11, and 300 becomes 306 = 17 x 18 in the groups test:
  // the whole part of the square root times one more.
  EXPECT_EQ(job.NumPermutations, 110);
  EXPECT_NE(text.find("\nSignificance tests (110 permutations)\n------------------\n\n"), std::string::npos);
  // Clearly structured populations: no permutation reaches the observed Va.
  const auto [p, se] = p_after(text, "Va and FST : P(rand. value > obs. value)  = ");
  EXPECT_LT(p, 0.05);
  // Also shows that the label was found, as se would be -1 otherwise.
  EXPECT_GE(se, 0.0);
  // Appended after what was there.
  const std::string sig = testsupport::read_file("Fst_signif.txt");
  EXPECT_EQ(sig.rfind("earlier\n", 0), 0u);
  EXPECT_EQ(std::count(sig.begin(), sig.end(), '\n'), 2);
  // Histogram: header, 10 bins, observed value.
  std::ifstream h("AMO_HIST.XL");
  std::string line;
  std::getline(h, line);
  EXPECT_EQ(line, "  \tSigma_A\t  \t");
  int total = 0;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(std::getline(h, line));
    // The count of a bin follows the first tab of its line.
    total += std::stoi(line.substr(line.find('\t') + 1));
  }
  EXPECT_GT(total, 100);
  std::getline(h, line);
  EXPECT_EQ(line, "");
  std::getline(h, line);
  EXPECT_EQ(line, "Observed value:");
}

TEST(AmovaTests, IdenticalPopulationsGiveTiesAndPOne) {
  // Every population has the same composition: the observed Va is the smallest possible and
  // every permuted value is at least as large (ties within the tolerance included).
  TempDir dir;
  CaseData c = amovatest::find_case(cases(), "dna_one_group");
  // Each population has the same 6 copies, so the sum among populations is 0. The mean square
  // within is positive, which makes the observed Va negative.
  c.counts = {{2, 2, 1, 0, 1}, {2, 2, 1, 0, 1}, {2, 2, 1, 0, 1}};
  Project pr(c);
  pr.s.NumPermutationsAMOVA = 200;
  Amova job(pr.s);
  EXPECT_NEAR(job.SSDAP, 0.0, 1e-9);
  EXPECT_LT(job.Sigma_A, 0.0);
  const auto [p, se] = p_after(pr.result.str(), "Va and FST");
  // Exactly 1, not nearly: one permuted value counted as smaller through rounding would fail the
  // test.
  EXPECT_DOUBLE_EQ(p, 1.0);
}

TEST(AmovaTests, WithinGroupTestOnInterleavedGroups) {
  // Groups {1, 3} and {2, 4} interleave in sample order; the populations of a group are
  // identical, the groups differ. Shuffling within the groups' own copies never lowers the
  // among-population sum below the observed 0, so P(Vb* >= Vb) = 1, while F_ST and F_CT stand out.
  TempDir dir;
  CaseData c = amovatest::find_case(cases(), "dna_groups_interleaved");
  // Populations 1, 3 and 5 form group 1, and 2, 4 and 6 form group 2, with 10 copies each. A
  // scheme that took groups as adjacent stretches of the pool would mix them.
  c.groups = {1, 2, 1, 2, 1, 2};
  c.counts = {{6, 4, 0, 0, 0}, {0, 0, 1, 5, 4}, {6, 4, 0, 0, 0}, {0, 0, 1, 5, 4}, {6, 4, 0, 0, 0}, {0, 0, 1, 5, 4}};
  Project pr(c);
  pr.s.NumPermutationsAMOVA = 300;
  Amova job(pr.s);
  const std::string text = pr.result.str();
  EXPECT_EQ(job.NumPermutations, 306);
  const auto vb = p_after(text, "Vb and FSC : P(rand. value > obs. value)  = ");
  EXPECT_DOUBLE_EQ(vb.first, 1.0);
  const auto vc = p_after(text, "Vc and FST : P(rand. value < obs. value)  = ");
  EXPECT_LT(vc.first, 0.02);
  const auto va = p_after(text, "Va and FCT : P(rand. value > obs. value)  = ");
  // 10 distinct groupings of 6 populations into 3 + 3: the observed one and its mirror.
  EXPECT_NEAR(va.first, 0.1, 4 * std::sqrt(0.1 * 0.9 / 306));
  // The test order and the single significance header.
  EXPECT_LT(text.find("Vc and FST"), text.find("Vb and FSC"));
  EXPECT_LT(text.find("Vb and FSC"), text.find("Va and FCT"));
  EXPECT_EQ(text.find("Significance tests"), text.rfind("Significance tests"));
  // Histogram with three column pairs and the observed values.
  const std::string hist = testsupport::read_file("AMO_HIST.XL");
  EXPECT_EQ(hist.rfind("  \tSigma_A\t  \tSigma_B\t  \tSigma_C\n", 0), 0u);
  EXPECT_NE(hist.find("Observed\t values:  \t  \t  \t  \t  \t  \t\n"), std::string::npos);
  // One heading, 17 bins for the 306 permutations, and three closing lines.
  EXPECT_EQ(std::count(hist.begin(), hist.end(), '\n'), 1 + 17 + 3);
}

TEST(AmovaTests, UnstructuredPValuesAreNotExtreme) {
  // Populations drawn from one pool: over several data sets the Va test's P values are spread,
  // their mean near 1/2 (a uniform P has standard deviation 0.29).
  TempDir dir;
  long seed = -12345;
  double sum = 0.0;
  const int sets = 12;
  for (int s = 0; s < sets; ++s) {
    CaseData c = amovatest::find_case(cases(), "dna_one_group");
    c.counts.assign(3, std::vector<int>(5, 0));
    // Twelve copies per population are drawn from the same five haplotypes, so there is no real
    // structure to find.
    for (auto& row : c.counts)
      for (int g = 0; g < 12; ++g) ++row[static_cast<std::size_t>(ran3_index(5, &seed))];
    Project pr(c);
    pr.s.NumPermutationsAMOVA = 200;
    Amova job(pr.s);
    sum += p_after(pr.result.str(), "Va and FST").first;
    // Each set restarts the generator from its own seed, -12352 for the second and -12359 for the
    // third, whatever number of draws came before.
    seed = -12345 - 7 * (s + 1);
  }
  // The margin is 4 x 0.29 / sqrt(12) = 0.33, so a mean from about 0.17 to 0.83 passes; this
  // catches values pushed to one end, not small shifts.
  EXPECT_NEAR(sum / sets, 0.5, 4 * 0.29 / std::sqrt(sets));
}

TEST(AmovaTests, SingleBatchStandardErrorIsNotComputed) {
  TempDir dir;
  Project pr(amovatest::find_case(cases(), "dna_one_group"));
  pr.s.NumPermutationsAMOVA = 1;
  Amova job(pr.s);
  // The square root of 1 is 1, so 1 x 2 = 2 permutations are made. One batch has no spread from
  // which to take a standard error.
  EXPECT_EQ(job.NumPermutations, 2);
  EXPECT_NE(pr.result.str().find("+-not computed\n\n"), std::string::npos) << pr.result.str();
  // Three bins.
  const std::string hist = testsupport::read_file("AMO_HIST.XL");
  // One heading, three bins and three closing lines; the bins do not fall to one with the request.
  EXPECT_EQ(std::count(hist.begin(), hist.end(), '\n'), 1 + 3 + 3);
}

// First-pass outputs ---------------------------------------------------------------------------

TEST(AmovaFirstPass, HandOverFilesAndFctRecord) {
  TempDir dir;
  // The variant is a setting for the whole program: it is installed before the job and put back
  // right after it, ahead of the checks, so that later tests run the final one.
  install_variant(kFirstPassVariant);
  Project pr(amovatest::find_case(cases(), "microsat_groups"));
  pr.s.NumPermutationsAMOVA = 50;
  testsupport::write_file("Fst_signif.txt", "old\n");
  Amova job(pr.s);
  install_variant(kFinalVariant);
  // One line per population, each with 12 gene copies.
  EXPECT_EQ(testsupport::read_file("nbgenecopies.txt"), "12\n12\n12\n12\n12\n12\n");
  std::ifstream wp("SSDWP.txt");
  for (int i = 0; i < 6; ++i) {
    double v;
    wp >> v;
    // The file holds the diagonal of the population matrix, the sums within populations. The
    // tolerance leaves room for the digits lost in printing.
    EXPECT_NEAR(v, job.PopSSDMatrix(i, i), 1e-3 * std::max(1.0, v));
  }
  const std::string m = testsupport::read_file("SSDP_matrix.txt");
  EXPECT_EQ(m.rfind("1 2 3 4 5 6 \n\n", 0), 0u);
  // The heading takes 12 characters and two line ends, so the matrix starts at 14.
  std::istringstream ms(m.substr(14));
  // Line j holds j + 1 values, the lower triangle with its diagonal, and each value is followed by
  // a blank.
  for (int j = 0; j < 6; ++j) {
    std::string line;
    std::getline(ms, line);
    std::istringstream ls(line);
    for (int q = 0; q <= j; ++q) {
      double v;
      ls >> v;
      EXPECT_NEAR(v, job.PopSSDMatrix(q, j), 1e-4 * std::max(1.0, v));
    }
    EXPECT_EQ(line.back(), ' ');
  }
  const std::string rec = testsupport::read_file("results.txt");
  std::ostringstream fct;
  fct << "FCT = " << job.FCT << " P(rand. value <= obs. value) = ";
  EXPECT_EQ(rec.rfind(fct.str(), 0), 0u) << rec;
  // The record ends in a tab, not a line end.
  EXPECT_EQ(rec.back(), '\t');
  const auto va = p_after(pr.result.str(), "Va and FCT");
  // The record must repeat the probability and standard error printed in the result text.
  EXPECT_NE(rec.find(fmt_text("%8.5f", va.first) + "+-" + fmt_text("%.5f", va.second)), std::string::npos) << rec;
  // The groups design leaves "Fst_signif.txt" alone.
  EXPECT_EQ(testsupport::read_file("Fst_signif.txt"), "old\n");
}

TEST(AmovaFirstPass, OneGroupRewritesSignifAndWritesNoFstRecord) {
  TempDir dir;
  install_variant(kFirstPassVariant);
  Project pr(amovatest::find_case(cases(), "microsat_one_group"));
  pr.s.NumPermutationsAMOVA = 20;
  testsupport::write_file("Fst_signif.txt", "old\nolder\n");
  Amova job(pr.s);
  install_variant(kFinalVariant);
  const std::string sig = testsupport::read_file("Fst_signif.txt");
  // One line is left of the earlier two, so the file was rewritten; the final variant appends and
  // would leave three.
  EXPECT_EQ(std::count(sig.begin(), sig.end(), '\n'), 1);
  EXPECT_FALSE(std::filesystem::exists("results_Fstdistribution.txt"));
  // The file of gene copy numbers belongs to the groups design.
  EXPECT_FALSE(std::filesystem::exists("nbgenecopies.txt"));
}
