// Program look-up and child processes through posix_spawn.
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

// Finds a program on disk, starts it with posix_spawn and follows the child until its exit status
// has been collected. find_program turns a name into a path, start launches that path with this
// process's environment, and running, wait and terminate all collect the status through waitpid
// and record. The state they share is pid_, reaped_ and exit_status_: once reaped_ is set, the pid
// is neither waited for nor signalled again, because the system may give it to another process.
extern char** environ;

namespace platform {
namespace {

bool executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string own_directory() {
  std::vector<char> buf(PATH_MAX + 1);
  // readlink writes no terminating NUL, so the path is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  std::string path(buf.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string find_program(const std::string& name) {
  std::string bare = name;
  // A name that is just ".exe" is kept whole, as dropping the suffix would leave nothing to look
  // up.
  if (bare.size() > 4) {
    std::string tail = bare.substr(bare.size() - 4);
    for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (tail == ".exe") bare.resize(bare.size() - 4);
  }
  if (bare.empty()) return std::string();
  if (bare.find('/') != std::string::npos) return executable_file(bare) ? bare : std::string();
  const std::string here = own_directory();
  if (!here.empty() && executable_file(here + "/" + bare)) return here + "/" + bare;
  const char* path = std::getenv("PATH");
  if (!path) return std::string();
  const std::string dirs(path);
  std::size_t start = 0;
  // The test is <= so that an empty last entry is visited too: for "/bin:" start reaches 5, the
  // size, and that entry is searched as the current directory, like any other empty one.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    if (executable_file(dir + "/" + bare)) return dir + "/" + bare;
    start = end + 1;
  }
  return std::string();
}

ChildProcess::~ChildProcess() {
  // A child that has ended is reaped; one still running is left to run on.
  if (pid_ > 0 && !reaped_) running();
}

bool ChildProcess::start(const std::string& name, bool shown) { return start(name, {}, shown); }

bool ChildProcess::start(const std::string& name, const std::vector<std::string>& args, bool shown) {
  // A child that has ended but was not yet collected by running(), wait() or terminate() still
  // blocks a new start. Replacing pid_ here would lose its status.
  if (pid_ > 0 && !reaped_) return false;
  pid_ = -1;
  reaped_ = false;
  exit_status_ = -1;
  const std::string program = find_program(name);
  if (program.empty()) return false;

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (!shown) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<std::string> words;
  // argv will point into these strings, so words must be complete before the pointers are taken;
  // growing it later could move the characters.
  words.reserve(args.size() + 1);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The error comes back as the return value. The path is already resolved, so no PATH search
  // happens here, and argv[0] is that full path.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  pid_ = static_cast<int>(pid);
  return true;
}

// A child ended by signal 9 gives 128 + 9 = 137.
void ChildProcess::record(int status) {
  reaped_ = true;
  if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) exit_status_ = 128 + WTERMSIG(status);
}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // WNOHANG makes this a poll: 0 means the child is still running, its pid means it has just been
  // reaped. On any other result exit_status_ stays -1.
  const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (r == 0) return true;
  if (r == static_cast<pid_t>(pid_)) record(status);
  else reaped_ = true;  // no such child any more
  return false;
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  // A wait interrupted by a signal (EINTR) is tried again. When the child was reaped earlier, the
  // loop is skipped and the stored status is returned, so repeated calls agree.
  while (!reaped_) {
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    if (r == static_cast<pid_t>(pid_)) record(status);
    else if (r < 0 && errno != EINTR) reaped_ = true;
  }
  return exit_status_;
}

int ChildProcess::terminate(int grace_ms) {
  if (pid_ <= 0) return -1;
  if (!running()) return exit_status_;
  ::kill(static_cast<pid_t>(pid_), SIGTERM);
  // The steady clock keeps the grace period unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  while (running()) {
    // Checked only after running() has found the child alive, so one that ended in time keeps its
    // own status. With a grace of 0 the kill follows at once if the child is still there.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(static_cast<pid_t>(pid_), SIGKILL);
      return wait();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit_status_;
}

}  // namespace platform
