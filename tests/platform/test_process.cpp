/*
 * Runs small shell scripts as child processes and checks how they are found, started, watched and
 * ended. The fixture writes the scripts to its own folder and puts that folder on PATH, so the
 * tests do not depend on installed programs. Output, working directory and survival are judged by
 * files that the scripts or the redirected streams leave behind. Waits are loops with a time
 * limit, so a hanging child makes a test fail rather than stall in those loops.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

// Scripts in a folder of their own, put in front of PATH for the test.
class ChildProcessTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  std::string old_path;
  fs::path bin;
  void SetUp() override {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    bin = dir.path() / "bin";
    fs::create_directory(bin);
    fs::create_directory("work");
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    script("talker", "echo child-out\necho child-err >&2\npwd > where.txt\n");
    // Long enough to be seen running, with an exit code that cannot be mistaken for plain success.
    script("sleeper", "sleep 0.3\nexit 3\n");
  }
  void TearDown() override { setenv("PATH", old_path.c_str(), 1); }
  void script(const std::string& name, const std::string& body) {
    // The first line names the shell, without which the kernel cannot execute a text file
    // directly.
    write_file(bin / name, "#!/bin/sh\n" + body);
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  // Runs the program with this process's standard output and error sent to a file.
  std::string captured_run(const std::string& name, bool shown) {
    const int out = ::open("captured.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Copies of the real streams, needed to put them back; otherwise the test's own messages would
    // go on into the file.
    const int saved1 = ::dup(1), saved2 = ::dup(2);
    ::dup2(out, 1);
    ::dup2(out, 2);
    platform::ChildProcess child;
    const bool started = child.start(name, shown);
    const int status = child.wait();
    ::dup2(saved1, 1);
    ::dup2(saved2, 2);
    ::close(saved1);
    ::close(saved2);
    ::close(out);
    // Checked only after the streams are back, so that a failure is printed where it can be seen.
    EXPECT_TRUE(started);
    EXPECT_EQ(status, 0);
    return read_file("captured.txt");
  }
};

TEST_F(ChildProcessTest, ShownInheritsOutputHiddenDiscardsIt) {
  // Both streams share one open file and thus one offset, so the two lines follow each other
  // instead of overwriting. The script has no .exe ending, so the lookup must drop it.
  EXPECT_EQ(captured_run("talker.exe", true), "child-out\nchild-err\n");
  EXPECT_EQ(captured_run("talker", false), "");
}

TEST_F(ChildProcessTest, ChildInheritsTheWorkingDirectory) {
  fs::current_path("work");
  platform::ChildProcess child;
  ASSERT_TRUE(child.start("talker.exe", false));
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(read_file("where.txt"), fs::current_path().string() + "\n");
}

TEST_F(ChildProcessTest, RunningUntilItEndsThenReaped) {
  platform::ChildProcess child;
  EXPECT_FALSE(child.running());
  EXPECT_EQ(child.wait(), -1);
  const long t0 = platform::clock_ms();
  ASSERT_TRUE(child.start("sleeper", false));
  EXPECT_GT(child.id(), 0);
  EXPECT_TRUE(child.running());
  while (child.running() && platform::clock_ms() - t0 < 5000) platform::pause_ms(10);
  EXPECT_FALSE(child.running());
  // Somewhat under the script's 0.3 seconds, to allow for rounding of the clock.
  EXPECT_GE(platform::clock_ms() - t0, 250);
  // The exit status must still be there after running() has noticed the end.
  EXPECT_EQ(child.wait(), 3);
}

TEST_F(ChildProcessTest, LookupBesideTheExecutableThenOnPath) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  setenv("PATH", bin.c_str(), 1);  // the test binary's folder is not on PATH
  EXPECT_EQ(platform::find_program(self.filename().string() + ".exe"), self.string());
  EXPECT_EQ(platform::find_program("talker.exe"), (bin / "talker").string());
  EXPECT_EQ(platform::find_program("no_such_program.exe"), "");
  // Without its ending this name is empty, and it must not match the folder itself.
  EXPECT_EQ(platform::find_program(".exe"), "");
  write_file(bin / "plain", "not executable");
  EXPECT_EQ(platform::find_program("plain"), "");
  platform::ChildProcess child;
  EXPECT_FALSE(child.start("no_such_program.exe", true));
  EXPECT_FALSE(child.started());
}

// Ending a child ends that process alone: one that ignores the request is killed after the grace
// period, and what it started runs on.
TEST_F(ChildProcessTest, TerminateEndsTheChildOnly) {
  // Each says it is ready once its handling of the request is set; the survivor's file appears whole.
  script("endless", "echo > endless.ready\nwhile :; do sleep 0.05; done\n");
  script("stubborn", "trap '' TERM\n(sleep 1; echo alive > survivor.tmp; mv survivor.tmp survivor.txt) &\n"
                     "echo > stubborn.ready\nwhile :; do sleep 0.05; done\n");
  struct Case {
    const char* program;
    int status;
  };
  // A child ended by a signal reports 128 plus the signal number: 15 is SIGTERM, and 9 is SIGKILL
  // for the script that ignores the first.
  for (const Case& c : {Case{"endless", 128 + 15}, Case{"stubborn", 128 + 9}}) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.start(c.program, false));
    const std::string ready = std::string(c.program) + ".ready";
    // A request sent before stubborn has set its trap would end it with 15 instead of 9.
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) platform::pause_ms(10);
    ASSERT_TRUE(fs::exists(ready)) << c.program;
    const long t0 = platform::clock_ms();
    EXPECT_EQ(child.terminate(300), c.status) << c.program;
    EXPECT_LT(platform::clock_ms() - t0, 2000) << c.program;
    EXPECT_FALSE(child.running());
  }
  // The survivor writes about a second after its start, well after its parent was killed, so the
  // file proves that it ran on.
  for (int i = 0; i < 250 && !fs::exists("survivor.txt"); ++i) platform::pause_ms(20);
  EXPECT_EQ(read_file("survivor.txt"), "alive\n");
  platform::ChildProcess none;
  EXPECT_EQ(none.terminate(), -1);
}

}  // namespace
