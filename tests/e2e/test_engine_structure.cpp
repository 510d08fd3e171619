// Whole runs of the final engine build on projects with a group structure.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// The samples give only counts, and their sequences come from the haplotype list. The counts add
// up to each SampleSize: 3+1=4 in A, 2+2=4 in B and 1+2=3 in C. The text ends after the samples,
// so a structure can be appended directly. One sequence is in lower case, and it must be read
// without a report as well.
const std::string kProject =
    "[Profile]\n  Title=\"three pops\"\n  NbSamples=3\n  DataType=DNA\n  GenotypicData=0\n"
    "  LocusSeparator=NONE\n\n[Data]\n"
    "[[HaplotypeDefinition]]\n  HaplListName=\"l\"\n  HaplList={\n    h1 acgtac\n    h2 ACGTAA\n"
    "    h3 ACTTAA\n  }\n"
    "[[Samples]]\n"
    "  SampleName=\"A\"\n  SampleSize=4\n  SampleData={\n    h1 3\n    h2 1\n  }\n"
    "  SampleName=\"B\"\n  SampleSize=4\n  SampleData={\n    h2 2\n    h3 2\n  }\n"
    "  SampleName=\"C\"\n  SampleSize=3\n  SampleData={\n    h1 1\n    h3 2\n  }\n";

// The block the group search appends.
const std::string kSearchBlock =
    "#Definition of the group structure:\n[[Structure]]\n\nStructureName=\"2 groups of populations\"\n"
    "NbGroups=2\nGroup={\n   A\n}\nGroup={\n   B\n   C\n}\n";

// The block is appended just as the group search writes it, comment line and blank lines included,
// and must be read without an error or warning.
TEST(EngineStructure, GroupSearchBlockIsReadWithoutAReport) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", kProject + kSearchBlock);
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=4096\n");
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 0);
  // The log is read unmasked here, so the expected texts stop before any elapsed time or date.
  const std::string log = read_file("Zorvan.log");
  EXPECT_NE(log.find("\tReading genetic structure...\n\tdone ! ("), std::string::npos) << log;
  EXPECT_NE(log.find("  Check of all selected options...\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("<ERROR"), std::string::npos) << log;
  EXPECT_EQ(log.find("<WARNING"), std::string::npos) << log;
  EXPECT_NE(log.find("END OF RUN NUMBER 1"), std::string::npos) << log;
}

// The same valid pieces are joined in the wrong order, so the position of the structure is the
// only cause of the failure.
TEST(EngineStructure, StructureBeforeSamplesEndsTheOpening) {
  testsupport::TempDir dir;
  // Cuts the project at its samples header: the profile and haplotype list go before the
  // structure, the samples after it.
  const std::string head = kProject.substr(0, kProject.find("[[Samples]]"));
  const std::string samples = kProject.substr(kProject.find("[[Samples]]"));
  write_file("proj_AMO.zrp", head + kSearchBlock + samples);
  write_file("zor_runfinalAMO.zrs", "[Setting for Calculations]\nTaskNumber=1\n");
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  const std::string log = read_file("Zorvan.log");
  EXPECT_NE(log.find("<ERROR # 1> from function \"Project::open()\" : unable to read \"Structure\" section, "
                     "no samples are defined"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("END OF RUN NUMBER"), std::string::npos) << log;
}

// Sample B stands in both groups. The opening accepts this, and the error appears only when the
// analysis checks the structure.
TEST(EngineStructure, SampleListedTwiceIsRefusedBeforeAmova) {
  testsupport::TempDir dir;
  write_file("proj_AMO.zrp", kProject +
                                 "[[Structure]]\nStructureName=\"dup\"\nNbGroups=2\nGroup={ A B }\nGroup={ B C }\n");
  // Unlike the preparation-only run above, this task number makes the run reach the analysis,
  // where the repeated sample is refused.
  write_file("zor_runfinalAMO.zrs",
             "[Setting for Calculations]\nTaskNumber=512\nComputeDistanceMatrixAMOVA=1\nNumPermutationsAMOVA=10\n");
  // The run goes on to its end, but its status follows the error.
  EXPECT_EQ(e2e::run_program("zorcorefinalAMO"), 1);
  const std::string log = read_file("Zorvan.log");
  EXPECT_NE(log.find("Successful run of proj_AMO.zrp\n"), std::string::npos) << log;
  EXPECT_NE(log.find("<ERROR # 1> from function \"Project::IsAmovaStructure()\" : ill-defined genetic structure"),
            std::string::npos)
      << log;
  // The analysis itself must report as well, in addition to the check of the structure.
  EXPECT_NE(log.find("from function \"Project::AMOVA()\""), std::string::npos) << log;
  EXPECT_NE(log.find("END OF RUN NUMBER 1"), std::string::npos) << log;
}

}  // namespace
