// veldorgui as a user starts it: the window under a virtual display, driven by xdotool, and the
// terminal form without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

const std::string kProgram = std::string(PROGRAM_DIR) + "/veldorgui";

bool have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::set<std::string> listing() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

// The run-settings templates are in place, so that a copy would show; the input files are not.
void write_templates() {
  for (const char* name : {"zor_runfirstAMO_DNA.zrs", "zor_runfinalAMO_DNA.zrs", "zor_runfirstAMO_microsat_Rst.zrs",
                           "zor_runfinalAMO_microsat_Rst.zrs"})
    write_file(name, "[Setting for Calculations]\nTaskNumber=512\n");
}

// Starts the program, waits for the form, looks for a message box before and after a click on
// Run, and ends the program it started.
const char* const kDriver = R"(prog="$1"
"$prog" >out.txt 2>err.txt &
pid=$!
find_window() {
  for i in $(seq 1 600); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
w=$(find_window '^Defining the genetic structure of populations$')
echo "$w" > window.txt
if [ -n "$w" ]; then
  xdotool getwindowgeometry "$w" > geometry.txt
  xdotool search --name '^veldorgui$' > alert_before.txt 2>/dev/null
  # A click that reaches the window before it takes events is lost: click again until the box shows.
  for attempt in $(seq 1 20); do
    xdotool mousemove --window "$w" 229 204 click 1
    for i in $(seq 1 30); do
      a=$(xdotool search --name '^veldorgui$' 2>/dev/null | head -1)
      [ -n "$a" ] && break 2
      sleep 0.1
    done
  done
  echo "$a" > alert.txt
  sleep 0.3
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
)";

TEST(GuiWindow, RunWithMissingInputShowsTheMessageAndStartsNothing) {
  if (!have("xvfb-run") || !have("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
  ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  testsupport::TempDir dir;
  write_templates();
  write_file("drive.sh", kDriver);
  const std::set<std::string> before = listing();

  const std::string command = testsupport::xvfb_run() + "drive.sh '" + kProgram +
                              "' >xvfb.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file("xvfb.txt");

  ASSERT_FALSE(trimmed(read_file("window.txt")).empty()) << "no window with the caption\n" << read_file("err.txt");
  const std::string geometry = read_file("geometry.txt");
  EXPECT_NE(geometry.find("Geometry: 450x316"), std::string::npos) << geometry;
  EXPECT_TRUE(trimmed(read_file("alert_before.txt")).empty()) << "message box before the click";
  EXPECT_FALSE(trimmed(read_file("alert.txt")).empty()) << "no message box after the click";
  EXPECT_EQ(read_file("err.txt"), "The geographic input file \"test_frontgen.geo\" is missing.\n");

  // Nothing was copied, logged or handed to an engine.
  std::set<std::string> after = listing();
  for (const char* output : {"window.txt", "geometry.txt", "alert_before.txt", "alert.txt", "out.txt", "err.txt",
                             "xvfb.txt"})
    after.erase(output);
  EXPECT_EQ(after, before);
}

struct NoWindow {
  const char* name;
  const char* environment;  // for env
  const char* message;      // on the error stream; empty: nothing
};

class GuiTerminal : public ::testing::TestWithParam<NoWindow> {};

// Without a display, or with one that does not open, the same form runs on the terminal.
TEST_P(GuiTerminal, WithoutAWindowTheTerminalFormRuns) {
  const NoWindow& c = GetParam();
  ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
  testsupport::TempDir dir;
  write_templates();
  write_file("answers.txt", "\n\n\n\n");
  const std::set<std::string> before = listing();
  const std::string command =
      std::string("env ") + c.environment + " '" + kProgram + "' <answers.txt >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = read_file("out.txt");
  EXPECT_NE(out.find("Generic name of input files: [test_frontgen] "), std::string::npos) << out;
  EXPECT_NE(out.find("The geographic input file \"test_frontgen.geo\" is missing.\n"), std::string::npos) << out;
  EXPECT_EQ(read_file("err.txt"), c.message);
  std::set<std::string> after = listing();
  after.erase("out.txt");
  after.erase("err.txt");
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, GuiTerminal,
    ::testing::Values(NoWindow{"NoDisplay", "-u DISPLAY", ""},
                      NoWindow{"DisplayThatDoesNotOpen", "DISPLAY=:65533",
                               "The display \":65533\" could not be opened; the form runs on the terminal.\n"}),
    [](const ::testing::TestParamInfo<NoWindow>& info) { return std::string(info.param.name); });

}  // namespace
