// Whole searches with the real engines on the bundled examples: VELDOR.log line for line as the
// search wrote it before its moves, frontiers and F_CT sums were reworked for speed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* example;
  // One line for each prompt: file name, number of groups, number of initial conditions, distance.
  // An empty line or the end of input keeps the default, so "\n3\n3\n" searches test_frontgen with
  // 3 groups, 3 initial conditions and the DNA distance.
  const char* answers;
  const char* golden;
};

TEST(SearchGolden, LogOfThreeProcessesOnEachExample) {
  const Case cases[] = {
      {"test_frontgen", "\n3\n3\n", "test_frontgen_k3_p3_VELDOR.log"},
      {"test_frontgen_microsat", "test_frontgen_microsat\n3\n3\nSum of squared size difference (microsat)\n",
       "test_frontgen_microsat_k3_p3_VELDOR.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    // Each example gets a new folder, so the log compared below cannot be one left by the example
    // before it.
    testsupport::TempDir dir;
    fs::create_directory("bin");
    for (const char* name : {"veldorgui", "zorcorefirstAMO", "zorcorefinalAMO"})
      fs::copy_file(fs::path(PROGRAM_DIR) / name, fs::path("bin") / name);
    for (const std::string ext : {".geo", ".zrp"})
      fs::copy_file(fs::path(EXAMPLES_DIR) / (c.example + ext), c.example + ext);
    for (const char* name : {"zor_runfirstAMO_DNA.zrs", "zor_runfinalAMO_DNA.zrs", "zor_runfirstAMO_microsat_Rst.zrs",
                             "zor_runfinalAMO_microsat_Rst.zrs"})
      fs::copy_file(fs::path(EXAMPLES_DIR) / name, name);
    testsupport::write_file("answers.txt", c.answers);
    // Without DISPLAY the form runs on the terminal and reads the answers from standard input. The
    // exit status is asserted first, so that a failed run shows its console text and not just a
    // log mismatch.
    const int status = std::system("env -u DISPLAY bin/veldorgui <answers.txt >console.txt 2>&1");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::read_file("console.txt");
    EXPECT_EQ(testsupport::read_file("VELDOR.log"),
              testsupport::read_file(fs::path(TEST_FIXTURES_DIR) / "e2e" / "search" / c.golden));
  }
}

}  // namespace
