// The linkage-disequilibrium (known phase) and Hardy-Weinberg blocks of the four per-sample
// drivers: banners, task texts and log lines.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "tests/support/test_support.h"
#include "tests/within/exact_fixture.h"
#include "tests/within/within_test_util.h"

namespace {

using exacttest::SampleOf;

class DriverExactBlocks : public exacttest::Fixture {
protected:
  void SetUp() override {
    exacttest::Fixture::SetUp();
    s.PrintHeaders = 1;
    s.UseOriginalHaplotypicInformation = 0;
    s.RecessiveAllelesEM = 0;
    s.MakeExactTestLD = 1;
    s.MakeHWExactTest = 1;
    s.MarkovChainStepsLD = 2000;
    s.MarkovChainStepsHW = 2000;
  }
};

std::string banner(int w, const std::string& title) {
  const std::string rule(static_cast<std::size_t>(w), '=');
  return "\n" + rule + "\n== " + title + " : (pop)\n" + rule + "\n\n";
}

struct Kind {
  const char* name;
  std::function<std::string(settings&, bool haplotypes, int task)> run;  // returns the log
  const char* ld_log;
  const char* hw_log;
  const char* hw_done;
  // Haplotype-frequency block of haplotypic data: task text, log lines; unphased LD log lines.
  const char* em_task;
  const char* em_log;
  const char* em_done;
  const char* lr_log;
  const char* lr_done;
  bool replicates_line;
};

template <class Pop>
std::function<std::string(settings&, bool, int)> runner(std::ostringstream& log) {
  return [&log](settings& s, bool haplotypes, int task) {
    SampleOf<Pop> smp;
    if (haplotypes) {
      smp.gametes({{"ACG", 4}, {"TCA", 3}, {"ACA", 2}, {"TTG", 3}});
    } else {
      smp.genotypes({{"AC", "TC", 3}, {"AA", "AA", 2}, {"TC", "TC", 4}});
      smp.pop.phen_db.convert_freq_to_real();
    }
    log.str("");
    s.TaskNumber = task;
    smp.pop.test_methods(s);
    return withintest::masked(log.str());
  };
}

TEST_F(DriverExactBlocks, BannersTaskTextsAndLogLines) {
  const std::vector<Kind> kinds = {
      {"dna", runner<PopulDNA>(log_stream), "(haplotypic data)", "\t\tTesting Hardy-Weinberg equilibrium ...\n",
       "\t\tdone !\n\n", "Computing haplotype frequencies ... \n", "\t\tComputing haplotype frequencies ...\n",
       "\t\tdone !\n", "(phenotypic data)", "\t\tdone !\n", true},
      {"rflp", runner<PopulRFLP>(log_stream), "(Haplotypic data)", "\t\tTesting Hardy-Weinberg equilibrium ...\n",
       "\t\tdone !\n", "Computing  haplotype frequencies ...\n", "\t\tComputing  haplotype frequencies ...\n",
       "\t\tdone!\n", "(Phenotypic data)", "\t\tdone !\n", true},
      {"microsat", runner<PopulMicrosat>(log_stream), "(haplotypic data)",
       "\t\tTesting Hardy-Weinberg equilibrium ...\n", "\t\tdone !\n", "Computing haplotype frequencies ... ",
       "\t\tComputing haplotype frequencies ...\n", "\t\tdone!\n", "(phenotypic data)", "\t\tdone !\n", true},
      {"standard", runner<PopulStandard>(log_stream), "(haplotypic data)", "Testing Hardy-Weinberg equilibrium ...",
       "\t\tdone !\n", "Computing ML haplotype frequencies ... ", "\t\tComputing haplotype frequencies ...\n",
       "\t\tdone!\n", "(phenotypic data)", "\t\tdone !\n\n", false},
  };
  const std::string header = "\n" + std::string(79, '=') + "\n== Sample : \tpop\n" + std::string(79, '=') + "\n\n";
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    result.str("");
    const std::string ld_log = k.run(s, true, 0x10);
    EXPECT_EQ(ld_log, "\nPopulation 'pop' : \n\t\tExamining mutation occurrence pattern ...\n\t\tdone ! (<ms> ms)\n"
                      "\t\tTesting linkage disequilibrium " +
                          std::string(k.ld_log) + "...\n\t\tdone !\n");
    const std::string ld_start =
        header + banner(36, "Pairwise linkage disequilibrium") + "Test of linkage disequilibrium for all pairs of loci:\n";
    EXPECT_EQ(result.str().substr(0, ld_start.size()), ld_start);
    EXPECT_EQ(s.CurrentTask, "Testing linkage disequilibrium ...");

    result.str("");
    const std::string hw_log = k.run(s, false, 0x20);
    EXPECT_EQ(hw_log, "\nPopulation 'pop' : \n" + std::string(k.hw_log) + k.hw_done);
    const std::string hw_start = header + banner(31, "Hardy-Weinberg equilibrium") + "\nExact test using a Markov chain";
    EXPECT_EQ(result.str().substr(0, hw_start.size()), hw_start);
    EXPECT_NE(result.str().find("\n    1       9       0.33333"), std::string::npos) << result.str();
    EXPECT_EQ(s.CurrentTask, "Testing Hardy-Weinberg equilibrium ...");

    result.str("");
    const std::string em_log = k.run(s, true, 0x8);
    EXPECT_EQ(em_log, "\nPopulation 'pop' : \n" + std::string(k.em_log) + k.em_done);
    EXPECT_EQ(s.CurrentTask, k.em_task);
    const std::string em_start = header + banner(37, "Haplotype frequencies estimation") + "\nHaplotype database content:\n";
    EXPECT_EQ(result.str().substr(0, em_start.size()), em_start);

    result.str("");
    s.ComputeAllSubHaplotypesEM = 1;
    s.NumBootstrapReplicatesEM = 0;
    s.MarkovChainStepsLD = 20;
    exacttest::fix_seeds(-1);
    const std::string lr_log = k.run(s, false, 0x18);
    EXPECT_EQ(exacttest::seed_counter(), -3);  // one seed for each of the two blocks
    s.ComputeAllSubHaplotypesEM = 0;
    EXPECT_EQ(lr_log, "\nPopulation 'pop' : \n\t\tAnalyzing all pairs of loci...\n\t\tdone !\n"
                      "\t\tExamining mutation occurrence pattern ...\n\t\tdone ! (<ms> ms)\n"
                      "\t\tTesting linkage disequilibrium " +
                          std::string(k.lr_log) + "...\n" + k.lr_done);
    const std::string pairs = " \n \n" + std::string(61, '*') + " \n\nBi-locus ML haplotype frequencies : \n\n" +
                              (k.replicates_line ? "(0 bootstrap replicates)\n" : "") +
                              "Allele frequencies for the pair of loci( 1 , 2 )\n";
    const std::string em_banner = header + banner(37, "Haplotype frequencies estimation");
    EXPECT_EQ(result.str().substr(0, em_banner.size() + pairs.size()), em_banner + pairs);
    EXPECT_NE(result.str().find("Permutation test using the EM algorithm"), std::string::npos);
    s.MarkovChainStepsLD = 2000;
  }
}

}  // namespace
