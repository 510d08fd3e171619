// The linkage-disequilibrium (known phase) and Hardy-Weinberg blocks of the four per-sample
// drivers: banners, task texts and log lines.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/popul_dna.h"
#include "engine/data/popul_microsat.h"
#include "engine/data/popul_rflp.h"
#include "engine/data/popul_standard.h"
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
  std::function<std::string(settings&, bool haplotypes)> run;  // returns the log
  const char* ld_log;
  const char* hw_log;
  const char* hw_done;
};

template <class Pop>
std::function<std::string(settings&, bool)> runner(std::ostringstream& log) {
  return [&log](settings& s, bool haplotypes) {
    SampleOf<Pop> smp;
    if (haplotypes)
      smp.gametes({{"ACG", 4}, {"TCA", 3}, {"ACA", 2}, {"TTG", 3}});
    else
      smp.genotypes({{"AC", "TC", 3}, {"AA", "AA", 2}, {"TC", "TC", 4}});
    log.str("");
    s.TaskNumber = haplotypes ? 0x10 : 0x20;
    smp.pop.test_methods(s);
    return withintest::masked(log.str());
  };
}

TEST_F(DriverExactBlocks, BannersTaskTextsAndLogLines) {
  const std::vector<Kind> kinds = {
      {"dna", runner<PopulDNA>(log_stream), "(haplotypic data)", "\t\tTesting Hardy-Weinberg equilibrium ...\n",
       "\t\tdone !\n\n"},
      {"rflp", runner<PopulRFLP>(log_stream), "(Haplotypic data)", "\t\tTesting Hardy-Weinberg equilibrium ...\n",
       "\t\tdone !\n"},
      {"microsat", runner<PopulMicrosat>(log_stream), "(haplotypic data)",
       "\t\tTesting Hardy-Weinberg equilibrium ...\n", "\t\tdone !\n"},
      {"standard", runner<PopulStandard>(log_stream), "(haplotypic data)", "Testing Hardy-Weinberg equilibrium ...",
       "\t\tdone !\n"},
  };
  const std::string header = "\n" + std::string(79, '=') + "\n== Sample : \tpop\n" + std::string(79, '=') + "\n\n";
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    result.str("");
    const std::string ld_log = k.run(s, true);
    EXPECT_EQ(ld_log, "\nPopulation 'pop' : \n\t\tExamining mutation occurrence pattern ...\n\t\tdone ! (<ms> ms)\n"
                      "\t\tTesting linkage disequilibrium " +
                          std::string(k.ld_log) + "...\n\t\tdone !\n");
    const std::string ld_start =
        header + banner(36, "Pairwise linkage disequilibrium") + "Test of linkage disequilibrium for all pairs of loci:\n";
    EXPECT_EQ(result.str().substr(0, ld_start.size()), ld_start);
    EXPECT_EQ(s.CurrentTask, "Testing linkage disequilibrium ...");

    result.str("");
    const std::string hw_log = k.run(s, false);
    EXPECT_EQ(hw_log, "\nPopulation 'pop' : \n" + std::string(k.hw_log) + k.hw_done);
    const std::string hw_start = header + banner(31, "Hardy-Weinberg equilibrium") + "\nExact test using a Markov chain";
    EXPECT_EQ(result.str().substr(0, hw_start.size()), hw_start);
    EXPECT_NE(result.str().find("\n    1       9       0.33333"), std::string::npos) << result.str();
    EXPECT_EQ(s.CurrentTask, "Testing Hardy-Weinberg equilibrium ...");
  }
}

}  // namespace
