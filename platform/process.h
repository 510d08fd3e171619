#pragma once
// Starting a program by its bare name, as the original platform's launcher did.
#include <string>
#include <vector>

namespace platform {

// Full path of the program that a bare name designates: a trailing ".exe" is dropped, then the
// name is looked up beside the running executable and then on PATH. A name with a "/" is taken
// as it stands. Empty when nothing executable is found.
std::string find_program(const std::string& name);

// A started child process. The child inherits the working directory; hidden sends its standard
// output and error to /dev/null, shown lets it inherit them. No shell is involved.
class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False when no program is found or it cannot be started.
  bool start(const std::string& name, bool shown);
  // The same with arguments, each passed to the program as it stands (no shell).
  bool start(const std::string& name, const std::vector<std::string>& args, bool shown);
  // True while the child has been started and has not ended; reaps it once it has.
  bool running();
  // Waits for the child to end and returns its exit status (-1 when none was started, or 128 plus
  // the signal number when a signal ended it).
  int wait();
  // Ends the child (this process only, not its group): a termination request, then a kill when
  // it has not ended within grace_ms; reaps it. Returns its exit status as wait() does.
  int terminate(int grace_ms = 1000);
  int id() const { return pid_; }
  bool started() const { return pid_ > 0; }

private:
  void record(int status);
  int pid_ = -1;
  bool reaped_ = false;
  int exit_status_ = -1;
};

}  // namespace platform
