// The Ewens-Watterson and Chakraborty blocks of the four drivers: their texts, the merged list
// they share, the refusals and the log lines of each driver.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "tests/within/neutrality_test_util.h"

namespace {

using withintest::add;
using withintest::Haplotypes;

using NeutralityBlocks = withintest::NeutralityTest;

// A sample of four named haplotypes of 8 gene copies, h2 and h3 with the same data.
using Maker = std::function<std::unique_ptr<PopGenetics>(Haplotypes&)>;

// Builds the sample for driver class P. The flag alleles selects how the strings become
// haplotypes: through h.alleles for microsatellite and standard data, through h.text for DNA and
// RFLP. The data must hold at least four strings, since the loop indexes them without a check.
template <class P>
std::unique_ptr<PopGenetics> four(Haplotypes& h, DataTypeCode type, const std::vector<std::string>& data,
                                  bool alleles) {
  auto p = std::make_unique<P>();
  p->name = "s";
  p->profile.DataType = type;
  // By name the counts are 3, 2, 2, 1. Once h2 and h3 are merged they become 3, 4, 1, still 8
  // copies, and the expected statistics of the two definitions follow from these lists.
  const int counts[] = {3, 2, 2, 1};
  for (int i = 0; i < 4; ++i) {
    const std::string id = "h" + std::to_string(i + 1);
    add(*p, alleles ? h.alleles(id, data[static_cast<std::size_t>(i)]) : h.text(id, data[static_cast<std::size_t>(i)]),
        counts[i]);
  }
  p->entry_count = 4;
  return p;
}

// One driver with the log layout it is expected to produce. The tab counts are kept apart because
// the indentation differs between the drivers, and for some of them between the two tests.
struct DriverCase {
  const char* name;
  Maker make;
  // Log tabs: Ewens-Watterson check and examination, Chakraborty's alone.
  int ew_check, ew_exam_k, ew_exam_m, ch_check, ch_exam_k, ch_exam_m;
  // What the distance computation of the data type logs.
  std::string matrix_log;
};

// The list is built on the first call and then shared by reference. It holds makers, not samples,
// so each run can create a fresh one.
const std::vector<DriverCase>& driver_cases() {
  static const std::vector<DriverCase> cases = {
      {"dna", [](Haplotypes& h) { return four<PopulDNA>(h, DNA, {"ACGTACGTAC", "ACGTACGTAA", "ACGTACGTAA", "ACGTTCGTAC"}, false); },
       2, 2, 2, 2, 2, 2, ""},
      {"rflp", [](Haplotypes& h) { return four<PopulRFLP>(h, RFLP, {"0101010101", "0101010100", "0101010100", "0111010101"}, false); },
       3, 2, 2, 3, 3, 2, ""},
      {"microsat", [](Haplotypes& h) { return four<PopulMicrosat>(h, MICROSAT, {"10 12", "10 14", "10 14", "11 12"}, true); },
       3, 3, 3, 3, 3, 3, "\t\tBeginning distance computations ...\n\t\tdone ! (<ms> ms)\n"},
      {"standard", [](Haplotypes& h) { return four<PopulStandard>(h, STANDARD, {"A B", "A C", "A C", "D B"}, true); },
       3, 3, 3, 2, 2, 2, "\t\tBeginning distance computations ...\n\t\tdone ! (<ms> ms)\n"},
  };
  return cases;
}

std::string t(int k) { return std::string(static_cast<std::size_t>(k), '\t'); }

// Log lines of the comparison of haplotypes, in the order they are written: the data check, the
// start of the examination, its end, and then what the distance computation logs, which is empty
// for DNA and RFLP.
std::string check_and_exam(int check, int k, int m, const std::string& matrix_log) {
  return t(check) + "Data are ok after check \n" + t(k) + "Examining mutation occurrence pattern ...\n" + t(m) +
         "done ! (<ms> ms)\n" + matrix_log;
}

TEST_F(NeutralityBlocks, MergedHaplotypesServeBothBlocksInEveryDriver) {
  // With these two fields at 0 the haplotypes are compared by their data and three remain.
  // OriginalHaplotypeDefinitions leaves both as the fixture sets them and gets four.
  s.UseOriginalHaplotypicInformation = 0;
  s.NoOriginalHaplotypicInformation = 0;
  const std::string table = "\t\tComputing BMat ...\n\t\tdone ! (<ms> ms)\n";
  for (const DriverCase& c : driver_cases()) {
    SCOPED_TRACE(c.name);
    // Bit 0x80 asks for the Ewens-Watterson test and 0x100 for Chakraborty's. Running the second
    // alone matters, because it then has to build the merged list that it otherwise takes over
    // from the first.
    for (const int task : {0x80 | 0x100, 0x100}) {
      // A fresh result stream: its notation would otherwise carry over from the last case.
      std::ostringstream result;
      s.ResultStream = &result;
      // The log is compared as a whole at the end, so lines from the previous run must go.
      log_stream.str("");
      // A new sample for each task, so a list merged under the first task cannot serve the second.
      auto p = c.make(h);
      s.TaskNumber = task;
      p->test_methods(s);
      const std::string text = result.str();
      const std::string ew_banner(50, '=');
      const std::string ch_banner(47, '=');
      std::string log;
      if (task & 0x80) {
        // F is the sum of squared frequencies of the merged counts 3, 4, 1: (9 + 16 + 1) / 64 =
        // 0.40625.
        EXPECT_NE(text.find(ew_banner + "\n== Ewens-Watterson tests of selective neutrality : (s)\n" + ew_banner +
                            "\n\nHaplotype real differences were checked before tests\n\n"
                            "No. of genes in sample                :           8\n"
                            "No. of different haplotypes in sample :           3\n"
                            "Observed F value             :     0.40625\n"),
                  std::string::npos)
            << text;
        // The merged haplotype comes first with 2 + 2 = 4 copies, ahead of the 3 copies of h1: the
        // list is in decreasing order of frequency, not in order of entry.
        EXPECT_NE(text.find("1            0.5000000          4.0000\n"
                            "2            0.3750000          3.0000\n"
                            "3            0.1250000          1.0000\n"
                            "---------------------------------------------\n"
                            "Total        1.0000000          8.0000\n"),
                  std::string::npos)
            << text;
        // The check and the examination appear once, inside the Ewens-Watterson part.
        // Chakraborty's part logs only its own start and end, which shows that the merged list was
        // not computed again.
        log = table + "\t\tTesting neutrality (Ewens-Watterson )...\n" +
              check_and_exam(c.ew_check, c.ew_exam_k, c.ew_exam_m, c.matrix_log) + "\t\tdone ! (<ms> ms)\n" + table +
              "\t\tPerforming Chakraborty's neutrality and amalgamation test ...\n\t\tdone ! (<ms> ms)\n";
      } else {
        // Without the first test the same check moves inside Chakraborty's part, with the tabs of
        // that driver's own case.
        log = table + "\t\tPerforming Chakraborty's neutrality and amalgamation test ...\n" +
              check_and_exam(c.ch_check, c.ch_exam_k, c.ch_exam_m, c.matrix_log) + "\t\tdone ! (<ms> ms)\n";
      }
      EXPECT_NE(text.find(ch_banner + "\n== Chakraborty's test of selective neutrality : (s)\n" + ch_banner +
                          "\n\nHaplotype real differences were checked before tests\n\n"),
                std::string::npos)
          << text;
      // This homozygosity is corrected for sample size: (8 x 0.40625 - 1) / 7 = 0.32143. The
      // original count of 4 is reported beside the merged 3.
      EXPECT_NE(text.find("No. of original haplotypes in sample      :           4\n"
                          "No. of different haplotypes in sample (k) :           3\n"
                          "Obs. Homozygosity                         :     0.32143\n"),
                std::string::npos)
          << text;
      // The running times vary, so they are masked as <ms> before the comparison.
      EXPECT_EQ(withintest::masked(log_stream.str()), log);
    }
  }
}

TEST_F(NeutralityBlocks, OriginalHaplotypeDefinitions) {
  // Without the check of real differences the four named haplotypes are four alleles.
  for (const DriverCase& c : driver_cases()) {
    SCOPED_TRACE(c.name);
    std::ostringstream result;
    s.ResultStream = &result;
    auto p = c.make(h);
    s.TaskNumber = 0x80 | 0x100;
    p->test_methods(s);
    const std::string text = result.str();
    // Four alleles with counts 3, 2, 2, 1 give F = (9 + 4 + 4 + 1) / 64 = 0.28125, and the
    // corrected homozygosity is (8 x 0.28125 - 1) / 7 = 0.17857.
    for (const char* line : {"Original haplotype definition was used to for the tests\n\n"
                             "No. of genes in sample       :           8\n"
                             "No. of haplotypes in sample  :           4\n"
                             "Observed F value             :     0.28125\n",
                             "No. of simulated samples     :        1000\n",
                             "No. of genes in sample       :     8.00000\n"
                             "No. of alleles in sample (k) :           4\n"
                             "Observed Homozygosity        :     0.17857\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Haplotype real differences"), std::string::npos) << text;
  }
}

// Samples on which a test cannot run, or is not asked to simulate. The Ewens-Watterson banner is
// printed in each case, and Chakraborty's block must still follow it.
TEST_F(NeutralityBlocks, Refusals) {
  struct Case {
    const char* name;
    std::vector<int> counts;
    int iterations;
    std::string text;  // what follows the two banners' first one
  };
  const std::string ch_banner(47, '=');
  const std::string ch = "\n" + ch_banner + "\n== Chakraborty's test of selective neutrality : (s)\n" + ch_banner + "\n\n";
  const std::string rule = "\n------------------------------------------------------------\n\n";
  // With every copy different both tests refuse. With one allele only Ewens-Watterson refuses:
  // Chakraborty's values are all 1, since a homozygosity of 1 leaves one allele as the sole
  // outcome. With 0 iterations nothing stands between the two banners.
  const std::vector<Case> cases = {
      {"every copy different", {1, 1, 1}, 1000,
       "No. of genes in sample   : 3\nNo. of alleles in sample : 3\n\n"
       "The test is impossible because all gene copies are different" + rule + ch +
           "No. of genes in sample   :      3.00000\nNo. of alleles in sample :            3\n\n"
           "The test is impossible because all gene copies are different\n\n"},
      {"one allele", {5}, 1000,
       "No. of genes in sample   : 5\nNo. of alleles in sample : 1\n\n"
       "The test is impossible because there is only one allele in \nthe sample" + rule + ch +
           "No. of genes in sample       :     5.00000\nNo. of alleles in sample (k) :           1\n"
           "Observed Homozygosity        :     1.00000\nExp. No. of alleles          :     1.00000\n"
           "P(exactly k alleles)         :     1.00000\nP(k or more alleles)         :     1.00000\n\n"},
      {"no simulation", {2, 1}, 0, ch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream result;
    s.ResultStream = &result;
    PopulStandard p;
    p.name = "s";
    p.profile.DataType = STANDARD;
    // Each count gets an allele of its own, so the number of counts is also the number of alleles
    // in the sample.
    for (std::size_t i = 0; i < c.counts.size(); ++i)
      add(p, h.alleles("a" + std::to_string(i), "A" + std::to_string(i)), c.counts[i]);
    p.entry_count = static_cast<int>(c.counts.size());
    s.TaskNumber = 0x80 | 0x100;
    s.NumIterationsNeutralityTests = c.iterations;
    p.test_methods(s);
    const std::string ew_banner(50, '=');
    const std::string head = "\n" + ew_banner + "\n== Ewens-Watterson tests of selective neutrality : (s)\n" + ew_banner + "\n\n";
    const std::string text = result.str();
    // An assertion that ends the test on failure, because the comparisons below cut the text at
    // the length of this heading.
    ASSERT_EQ(text.substr(0, head.size()), head);
    // For the case without simulation the expected text ends at Chakraborty's banner, so just that
    // stretch is compared and the figures after it are left open. The refusals are compared to the
    // end of the output.
    if (c.iterations == 0)
      EXPECT_EQ(text.substr(head.size(), c.text.size()), c.text);
    else
      EXPECT_EQ(text.substr(head.size()), c.text);
  }
}

}  // namespace
