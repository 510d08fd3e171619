// Whole runs of both engine builds asking for AMOVA on genotypes: with individuals (known phase,
// IncludeIndividualLevel=1) and on unphased microsatellites. The printed components and indices
// against ade4::amova with individuals as samples, the side files of each build.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

const fs::path kFixtures = fs::path(TEST_FIXTURES_DIR) / "e2e";

// NbGroups is taken from the outer list and each inner list becomes one Group block, so the
// declared count and the blocks cannot disagree. {{"pop1", "pop2"}, {"pop3"}} gives NbGroups=2,
// then a block of two names and a block of one.
std::string structure(const std::vector<std::vector<const char*>>& groups) {
  std::string s = "\n[[Structure]]\n  StructureName=\"test\"\n  NbGroups=" + std::to_string(groups.size()) + "\n";
  for (const auto& g : groups) {
    s += "  Group={\n";
    for (const char* p : g) s += std::string("    \"") + p + "\"\n";
    s += "  }\n";
  }
  return s;
}

// The bundled template of the data type with the individual level and 100 permutations.
std::string settings_text(const char* templ, bool individuals) {
  std::string s = read_file(fs::path(EXAMPLES_DIR) / templ);
  // The ASSERT needs a function returning void, hence the lambda. It leaves only the lambda: with
  // a key absent from the template the failure is recorded and settings_text still returns the
  // text without that change.
  auto set = [&](const std::string& key, const std::string& value) {
    // The leading line break keeps a key from matching the tail of a longer one. It also means
    // that a key on the very first line of the template would not be found.
    const auto at = s.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    // The old line is replaced up to its line break, which stays. On a last line without one, find
    // returns npos and the huge length is cut at the end of the text.
    s.replace(at + 1, s.find('\n', at + 1) - at - 1, key + "=" + value);
  };
  set("IncludeIndividualLevel", individuals ? "1" : "0");
  set("NumPermutationsAMOVA", "100");
  return s;
}

// An absent label gives NAN, which fails every EXPECT_NEAR, so a value that was not printed cannot
// pass. Only the first occurrence of the label counts; stod skips blanks before the number and
// throws if none follows.
double number_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  return at == std::string::npos ? NAN : std::stod(text.substr(at + label.size()));
}

struct DesignRun {
  const char* name;
  const char* project;  // under tests/fixtures/e2e
  std::vector<std::vector<const char*>> groups;
  bool individuals;
  const char* settings;
  // Printed values after their labels (the row's component, or an index).
  std::map<std::string, double> printed;
  // True in the designs with two groups and false in those with one. Only the first build is then
  // expected to write the files; the final build never is.
  bool hand_over;  // the first pass writes the search's files
};

void PrintTo(const DesignRun& r, std::ostream* os) { *os << r.name; }

class EngineAmovaGenotypes : public ::testing::TestWithParam<DesignRun> {};

TEST_P(EngineAmovaGenotypes, BothBuildsPrintTheComponentsAndLeaveTheirFiles) {
  const DesignRun& r = GetParam();
  // Each build gets a TempDir of its own, so a file left by one cannot satisfy or spoil the checks
  // on the other.
  for (const char* program : {"zorcorefinalAMO", "zorcorefirstAMO"}) {
    SCOPED_TRACE(program);
    testsupport::TempDir dir;
    const bool first = std::string(program) == "zorcorefirstAMO";
    write_file("proj_AMO.zrp", read_file(kFixtures / r.project) + structure(r.groups));
    // Both builds get the same settings text, made from a template of the final build; only the
    // file name each one reads differs.
    write_file(first ? "zor_runfirstAMO.zrs" : "zor_runfinalAMO.zrs", settings_text(r.settings, r.individuals));
    ASSERT_EQ(e2e::run_program(program), 0);
    const std::string log = read_file("Zorvan.log");
    EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
    const std::string text = read_file("proj_AMO.zrf");
    // The expected values have five decimals, so 5e-6 allows just the rounding of the last one.
    for (const auto& [label, value] : r.printed) EXPECT_NEAR(number_after(text, label), value, 5e-6) << label << text;
    // The settings ask for 100 permutations, but the heading is expected to state 110.
    EXPECT_NE(text.find("\nSignificance tests (110 permutations)\n"), std::string::npos) << text;
    // Comparing with the condition checks both ways: the files must be there for a first pass with
    // two groups and must be absent in the other runs.
    EXPECT_EQ(fs::exists("nbgenecopies.txt"), first && r.hand_over);
    EXPECT_EQ(fs::exists("SSDP_matrix.txt"), first && r.hand_over);
    if (!r.individuals) {
      for (const char* f : {"results_Fstdistribution.txt", "Fst_signif.txt", "results.txt"})
        EXPECT_FALSE(fs::exists(f)) << f;
    }
    EXPECT_TRUE(fs::exists("com_finish2.txt"));
  }
}

const char* const kDna = "zor_runfinalAMO_DNA.zrs";
const char* const kMsat = "zor_runfinalAMO_microsat_Rst.zrs";

// The indices of a row hang together, which helps when a value has to change. In "one_group", 1 -
// (1 - 0.22)(1 - 0.37695) = 0.51402, the FIT. In "groups", 1 - 0.78 * 0.96270 * 0.55015 = 0.58689.
// In the unphased groups, 1 - 0.88980 * 0.23864 = 0.78766, the FST. The last two rows expect equal
// numbers from two projects that differ in the phase written.
INSTANTIATE_TEST_SUITE_P(
    Designs, EngineAmovaGenotypes,
    ::testing::Values(
        DesignRun{"one_population",
                  "amova/dna_genotypes_known.zrp",
                  {{"pop1"}},
                  true,
                  kDna,
                  {{"FIS : ", 0.07692}},
                  false},
        DesignRun{"one_group",
                  "amova/dna_genotypes_known.zrp",
                  {{"pop1", "pop2", "pop3"}},
                  true,
                  kDna,
                  {{"FIS : ", 0.22}, {"FST : ", 0.37695}, {"FIT : ", 0.51402}},
                  false},
        DesignRun{"groups",
                  "amova/dna_genotypes_known.zrp",
                  {{"pop1", "pop2"}, {"pop3"}},
                  true,
                  kDna,
                  {{"FIS : ", 0.22}, {"FSC : ", 0.03730}, {"FCT : ", 0.44985}, {"FIT : ", 0.58689}},
                  true},
        DesignRun{"unphased_one_group",
                  "unphased/west_east.zrp",
                  {{"p1", "p2", "p3"}},
                  false,
                  kMsat,
                  {{"FST : ", 0.28862}},
                  false},
        DesignRun{"unphased_groups",
                  "unphased/west_east.zrp",
                  {{"p1", "p2", "p3"}, {"p4", "p5", "p6"}},
                  false,
                  kMsat,
                  {{"FST : ", 0.78766}, {"FSC : ", 0.11020}, {"FCT : ", 0.76136}},
                  true},
        DesignRun{"unphased_groups_other_phase",
                  "unphased/west_east_other_phase.zrp",
                  {{"p1", "p2", "p3"}, {"p4", "p5", "p6"}},
                  false,
                  kMsat,
                  {{"FST : ", 0.78766}, {"FSC : ", 0.11020}, {"FCT : ", 0.76136}},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first pass hands the unphased populations' sums over as the generator computed them from
// the gene copies, whichever phase the genotypes are written in.
TEST(EngineAmovaGenotypesFirstPass, HandOverFilesDoNotDependOnThePhaseWritten) {
  std::map<std::string, std::string> files[2];
  int k = 0;
  for (const char* project : {"unphased/west_east.zrp", "unphased/west_east_other_phase.zrp"}) {
    testsupport::TempDir dir;
    write_file("proj_AMO.zrp", read_file(kFixtures / project) +
                                   structure({{"p1", "p2", "p3"}, {"p4", "p5", "p6"}}));
    write_file("zor_runfirstAMO.zrs", read_file(fs::path(EXAMPLES_DIR) / "zor_runfirstAMO_microsat_Rst.zrs"));
    ASSERT_EQ(e2e::run_program("zorcorefirstAMO"), 0);
    // The texts are kept in memory because the next round works in a fresh directory; k tells the
    // two projects apart.
    for (const char* f : {"nbgenecopies.txt", "SSDWP.txt", "SSDP_matrix.txt"}) files[k][f] = read_file(f);
    ++k;
  }
  // Equality alone would also hold for two runs that are wrong in the same way, so the loop below
  // compares the first run with stored texts.
  EXPECT_EQ(files[0], files[1]);
  for (const auto& [name, text] : files[0])
    EXPECT_EQ(text, read_file(kFixtures / "unphased" / ("west_east_" + name))) << name;
}

}  // namespace
