// Indices and percentages over a variance of 0 print as not computed in every design, and the
// side files of a design that cannot be written are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/between/amova.h"
#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "platform/format.h"
#include "tests/between/amova_test_util.h"
#include "tests/support/test_support.h"

using amovatest::CaseData;
using amovatest::Project;
using testsupport::TempDir;

namespace {

// Populations of individuals at one site, each written as its two letters ("AC": A and C).
CaseData genotypes(const std::vector<std::vector<const char*>>& populations, const std::vector<int>& groups,
                   int phase) {
  amovatest::GenotypeSet g;
  g.distance = "differences";
  for (const auto& pop : populations) {
    g.individuals.emplace_back();
    // Each genotype string must hold at least two characters: the first two become the gene copies
    // of one individual, each as a one-letter haplotype, so "AC" gives the pair A and C.
    for (const char* ind : pop) g.individuals.back().emplace_back(std::string(1, ind[0]), std::string(1, ind[1]));
  }
  return amovatest::genotype_case(g, groups, phase);
}

// Both individuals are homozygous for the same letter, so a population of kA or kC has no
// variation within or between its individuals.
const std::vector<const char*> kA = {"AA", "AA"};
const std::vector<const char*> kC = {"CC", "CC"};

// The search resumes one character after each hit, so overlapping hits would count too; the words
// sought here cannot overlap themselves.
std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace

// Building an Amova runs the whole job and leaves its text in pr.result, which each row then
// searches. The rows go through designs 2 to 8, first with no variation at all, then with
// populations or groups fixed for different haplotypes.
TEST(AmovaNotComputed, IndicesAndPercentagesOverAZeroVariance) {
  struct Case {
    const char* name;
    CaseData data;
    int individual_level;
    int design;
    std::vector<std::string> lines;
    std::size_t not_computed;  // in the whole block
    // Rows with a single haplotype keep the default; rows that mix kA and kC pass false, because
    // their total variance is above 0.
    bool zero_total = true;
  };
  // The newline ties the match to the end of the line, so nothing may follow the words.
  const std::string nc = std::string(fmt::kNotComputed) + "\n";
  const std::string one = "     1.00000\n";
  const std::string row_nc = std::string(5, ' ') + fmt::kNotComputed;  // a percentage, width 17
  const std::vector<Case> cases = {
      // A single haplotype everywhere: every component and the total are 0.
      {"one population of individuals", genotypes({kA}, {1}, 1), 1, 2,
       {" Fixation Index     FIS : " + nc, " Vb" + row_nc + "\n"}, 3},
      {"one group", genotypes({kA, kA, kA}, {1, 1, 1}, 1), 0, 3,
       {" Fixation Index      FST : " + nc, " Va" + row_nc + "\n\n"}, 3},
      {"one group with individuals", genotypes({kA, kA, kA}, {1, 1, 1}, 1), 1, 4,
       {"      FIS : " + nc, "      FST : " + nc, "      FIT : " + nc}, 6},
      {"groups", genotypes({kA, kA, kA, kA}, {1, 1, 2, 2}, 1), 0, 5,
       {"      FSC : " + nc, "      FST : " + nc, "      FCT : " + nc, " Vc" + row_nc + "\n"}, 6},
      {"groups with individuals", genotypes({kA, kA, kA, kA}, {1, 1, 2, 2}, 1), 1, 6,
       {"      FIS : " + nc, "      FSC : " + nc, "      FCT : " + nc, "      FIT : " + nc,
        " Vc" + row_nc + "\n Within\n", " Vd" + row_nc + "\n"},
       8},
      {"unphased, one group", genotypes({kA, kA, kA}, {1, 1, 1}, 0), 0, 7, {" Fixation Index      FST : " + nc}, 3},
      {"unphased, groups", genotypes({kA, kA, kA, kA}, {1, 1, 2, 2}, 0), 0, 8,
       {"      FST : " + nc, "      FSC : " + nc, "      FCT : " + nc}, 6},
      // Monomorphic populations: only the indices over the variance within them are not computed.
      {"one group with individuals, monomorphic populations", genotypes({kA, kC, kA}, {1, 1, 1}, 1), 1, 4,
       {"      FIS : " + nc, "      FST : " + one, "      FIT : " + one}, 1, false},
      {"groups, monomorphic groups", genotypes({kA, kA, kC, kC}, {1, 1, 2, 2}, 1), 0, 5,
       {"      FSC : " + nc, "      FST : " + one, "      FCT : " + one, " Va           100.00\n\n"}, 1, false},
      {"groups with individuals, monomorphic groups", genotypes({kA, kA, kC, kC}, {1, 1, 2, 2}, 1), 1, 6,
       {"      FIS : " + nc, "      FSC : " + nc, "      FCT : " + one, "      FIT : " + one}, 2, false},
      {"unphased, monomorphic groups", genotypes({kA, kA, kC, kC}, {1, 1, 2, 2}, 0), 0, 8,
       {"      FST : " + one, "      FSC : " + nc, "      FCT : " + one}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Project pr(c.data);
    // Settings go in before the Amova is built, since its constructor reads them and computes.
    // With the same groups and phase, this flag moves a row from design 3 to 4, or from 5 to 6.
    pr.s.IncludeIndividualLevel = c.individual_level;
    Amova job(pr.s);
    // Another design would print other indices, and the line checks below would then fail for a
    // misleading reason.
    ASSERT_EQ(job.DesignCode, c.design);
    const std::string text = pr.result.str();
    const std::size_t at = text.find("AMOVA design and results :\n");
    ASSERT_NE(at, std::string::npos) << text;
    // Cutting at the title keeps anything printed earlier out of the counts.
    const std::string block = text.substr(at);
    for (const std::string& line : c.lines) EXPECT_NE(block.find(line), std::string::npos) << line << "\n" << block;
    // An exact count also catches a cell that lost its value: in the row "groups" the 6 are FSC,
    // FST and FCT plus three percentages, while with monomorphic groups FSC alone remains.
    EXPECT_EQ(count_of(block, fmt::kNotComputed), c.not_computed) << block;
    // The total row still shows the variance as 0.
    EXPECT_EQ(count_of(block, "        0.00000\n" + std::string(70, '-')), c.zero_total ? 1u : 0u) << block;
  }
}

TEST(AmovaNotComputed, RecordsOfAnIndexThatCouldNotBeComputed) {
  struct Case {
    const char* name;
    const EngineVariant* variant;
    std::vector<int> groups;
    const char* file;
    const char* start;
  };
  const Case cases[] = {
      {"F_CT record", &kFirstPassVariant, {1, 1, 2, 2}, "results.txt",
       "FCT = not computed P(rand. value <= obs. value) = "},
      {"F_ST record", &kFinalVariant, {1, 1, 1, 1}, "results_Fstdistribution.txt", "FST = not computed\n"},
      {"F_ST and its P value", &kFinalVariant, {1, 1, 1, 1}, "Fst_signif.txt", "not computed\t"},
      {"F_ST and its P value, first pass", &kFirstPassVariant, {1, 1, 1, 1}, "Fst_signif.txt", "not computed\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The variant is a global setting that must be in place while the constructor runs; it is put
    // back right after the job so that later rows and tests start from kFinalVariant.
    install_variant(*c.variant);
    Project pr(genotypes({kA, kA, kA, kA}, c.groups, 1));
    // A permutation count above 0 is needed here, as the expected records belong to the
    // permutation tests.
    pr.s.NumPermutationsAMOVA = 20;
    Amova job(pr.s);
    install_variant(kFinalVariant);
    const std::string record = testsupport::read_file(c.file);
    // rfind from position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the record free.
    EXPECT_EQ(record.rfind(c.start, 0), 0u) << record;
  }
}

TEST(AmovaNotComputed, NullDistributionFileThatCannotBeWrittenIsError9) {
  struct Case {
    const char* name;
    std::vector<int> groups;
    const char* blocked;  // a folder takes its name
    const char* report;
    const char* written;  // another null distribution of the design, whole
  };
  const Case cases[] = {
      {"one group", {1, 1, 1, 1}, "proj_AMO.va", "Amova::AMOVA_1G_P_H() (proj_AMO.va)", nullptr},
      {"groups", {1, 1, 2, 2}, "proj_AMO.vb", "Amova::AMOVA_G_P_H() (proj_AMO.vb)", "proj_AMO.vc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    // Heterozygotes and both homozygotes are mixed so that the design has real variance to
    // permute, unlike the data of the tests above.
    Project pr(genotypes({kA, {"AC", "CC"}, kC, {"AA", "AC"}}, c.groups, 1));
    pr.s.NumPermutationsAMOVA = 20;
    pr.s.SaveNullDistributions = 1;
    // A folder of the same name makes opening the file for writing fail. It has to exist before
    // the Amova is built, because the constructor writes the null distributions.
    std::filesystem::create_directory(c.blocked);
    Amova job(pr.s);
    // The count is read while E still holds the state of this run, before the reset.
    const int failures = Errors::failure_count();
    E.reset_for_tests();
    // One failure and no more: a blocked file must not be reported twice or spoil the other files
    // of the design.
    EXPECT_EQ(failures, 1);
    const std::string log = testsupport::read_file("Zorvan.log");
    EXPECT_NE(log.find(std::string("<ERROR # 1> from function \"") + c.report + "\" : invalid stream\n"),
              std::string::npos)
        << log;
    if (c.written) {
      const std::string written = testsupport::read_file(c.written);
      EXPECT_NE(written.find("Results : Vc\n"), std::string::npos) << written;
      // One line for each permutation besides 9 others. The number comes from the job and not from
      // the 20 asked for, so the check follows what was really run.
      EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 9 + job.NumPermutations) << written;
    }
  }
}
