// Allocation failures: the fault-injection builds of the engines fail the N-th allocation of a run
// for N taken across the whole run (tests/support/alloc_fault.cpp); each such run must fail (exit 1) with a MEMORY or ERROR
// report, never end on a signal or as a success, and never leave the completion marker after a
// MEMORY report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// Every analysis on, with few permutations and simulations; the genotypic projects leave out the
// haplotype distance matrix, which they cannot have.
std::string all_tasks(int task) {
  return "[Setting for Calculations]\nTaskNumber=" + std::to_string(task) +
         "\nNumPermutationsAMOVA=20\nNumIterationsNeutralityTests=20\nNumSimulFuTest=20\n"
         "NumPermutationsFST=20\nTestSignificancePairewiseFST=1\nComputeStandardDiversityIndices=1\n"
         "ComputeTheta=15\nMarkovChainStepsHW=1000\nMarkovChainDememorisationStepsHW=100\n"
         "MarkovChainStepsLD=1000\nMarkovChainDememorisationStepsLD=100\nInitialConditionsEM=5\n"
         "ComputeDistanceMatrixAMOVA=1\nPrintDistanceMatrix=1\nComputePairwiseFST=1\n";
}
constexpr int kHaplotypicTasks = 0x7fff;
constexpr int kGenotypicTasks = 0x7fff & ~0x800;

struct Case {
  const char* name;
  bool first_pass;
  const char* project;   // under the fixtures, or "examples/..." for the bundled example
  std::string settings;  // empty: the bundled run settings of the pass
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// At most this many failure points a run, spread evenly over it, and every one of the last few
// (the back-up, the result file's close and the completion marker).
constexpr long kSampledPoints = 1200;
constexpr long kLastPoints = 40;

// The environment of the engine runs of one test.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedVariable() { unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  const char* name_;
};

class EngineAllocationFailures : public ::testing::TestWithParam<Case> {
protected:
  // A fresh directory content: the run's inputs only.
  void prepare() const {
    for (const fs::directory_entry& e : fs::directory_iterator(fs::current_path())) fs::remove_all(e.path());
    write_file("proj_AMO.zrp", project_);
    write_file(settings_name_, settings_);
  }

  void SetUp() override {
    const Case& c = GetParam();
    program_ = std::string("tests/") + (c.first_pass ? "zorcorefirstAMO_faults" : "zorcorefinalAMO_faults");
    const std::string project(c.project);
    project_ = read_file(project.rfind("examples/", 0) == 0
                             ? fs::path(EXAMPLES_DIR) / project.substr(9)
                             : testsupport::fixture(project));
    settings_name_ = c.first_pass ? "zor_runfirstAMO.zrs" : "zor_runfinalAMO.zrs";
    const std::string bundled = c.first_pass ? "zor_runfirstAMO_DNA.zrs" : "zor_runfinalAMO_DNA.zrs";
    settings_ = c.settings.empty() ? read_file(fs::path(EXAMPLES_DIR) / bundled) : c.settings;
  }

  std::string program_, project_, settings_name_, settings_;
};

TEST_P(EngineAllocationFailures, EveryPointFailsTheRunWithItsReport) {
  if (!fs::exists(fs::path(PROGRAM_DIR) / program_)) GTEST_SKIP() << "no fault-injection build here";
  testsupport::TempDir dir;
  const fs::path count_file = dir.path().parent_path() / (dir.path().filename().string() + ".count");

  // The run without a failure: a success, and its number of allocations.
  prepare();
  {
    const ScopedVariable count("ALLOC_COUNT_FILE", count_file.string());
    std::string console;
    ASSERT_EQ(e2e::run_program(program_, &console), 0) << console << read_file("Zorvan.log");
  }
  const long total = std::stol(read_file(count_file));
  fs::remove(count_file);
  ASSERT_GT(total, 100);

  std::vector<long> points;
  const long stride = (total + kSampledPoints - 1) / kSampledPoints;
  for (long n = 1; n <= total - kLastPoints; n += stride) points.push_back(n);
  for (long n = std::max(1L, total - kLastPoints + 1); n <= total; ++n) points.push_back(n);

  std::vector<std::string> faults;
  for (const long n : points) {
    prepare();
    const ScopedVariable fail("ALLOC_FAIL_AT", std::to_string(n));
    std::string console;
    const int status = e2e::run_program(program_, &console);
    const std::string log = fs::exists("Zorvan.log") ? read_file("Zorvan.log") : std::string();
    const bool memory = log.find("<MEMORY # ") != std::string::npos || console.find("<MEMORY # ") != std::string::npos;
    const bool error = log.find("<ERROR # ") != std::string::npos || console.find("<ERROR # ") != std::string::npos;
    std::string fault;
    // Threads make the number of allocations vary a little from run to run: a point past the end
    // of this run failed nothing.
    if (status == 0 && console.find("allocation failed here") == std::string::npos) continue;
    if (status != 1)
      fault = status < 0 ? "ended on a signal" : "exit status " + std::to_string(status);
    else if (!memory && !error)
      fault = "no report";
    else if (memory && fs::exists("com_finish2.txt"))
      fault = "completion marker after a MEMORY report";
    if (!fault.empty()) faults.push_back("allocation " + std::to_string(n) + ": " + fault + "\n" + console);
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << points.size() << " failure points of " << total
                              << ", the first:\n"
                              << faults.front();
}

INSTANTIATE_TEST_SUITE_P(
    DataTypes, EngineAllocationFailures,
    ::testing::Values(Case{"BundledExample", false, "examples/test_frontgen.zrp", ""},
                      Case{"BundledExampleFirstPass", true, "examples/test_frontgen.zrp", ""},
                      Case{"DnaHaplotypic", false, "e2e/diversity/dna.zrp", all_tasks(kHaplotypicTasks)},
                      Case{"Rflp", false, "e2e/diversity/rflp.zrp", all_tasks(kHaplotypicTasks)},
                      Case{"Microsat", false, "e2e/diversity/microsat.zrp", all_tasks(kHaplotypicTasks)},
                      Case{"Standard", false, "e2e/diversity/standard.zrp", all_tasks(kHaplotypicTasks)},
                      Case{"MicrosatGroups", false, "e2e/amova/msat_groups.zrp", all_tasks(kHaplotypicTasks)},
                      Case{"DnaGenotypesKnownPhase", false, "e2e/amova/dna_genotypes_known.zrp",
                           all_tasks(kGenotypicTasks)},
                      Case{"MicrosatGenotypesUnknownPhase", false, "e2e/pairwise/msat_unphased.zrp",
                           all_tasks(kGenotypicTasks)},
                      Case{"FirstPassUnknownPhase", true, "e2e/unphased/west_east.zrp", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
