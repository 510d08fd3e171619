#pragma once
// Numbered error reporting into the engine's log, echoed into the result file during a run.
#include <fstream>
#include <ostream>
#include <string>

// Any int is a value of the type: an unknown one reports as an ERROR.
enum ErrorType : int { WARNING = 0, ERROR = 1, MEMORY = 2, INFO = 3 };

// Thrown by a MEMORY report; value 0 is the only one used.
enum ExceptionType { MEMORY_EXCEPTION = 0 };

class Errors {
public:
  Errors();
  ~Errors() = default;
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  void init_log_file(const char* name);
  void error(ErrorType type, const std::string& from_function, int msg);
  // Throws ExceptionType 0 only when logging is on (reports before the log are dropped).
  void error(int type, const std::string& from_function, int msg) {
    error(static_cast<ErrorType>(type), from_function, msg);
  }

  bool logging() const { return logging_ != 0; }
  // ERROR (and other unknown types) and MEMORY reports made so far in the process.
  static int failure_count();
  // Reports ERROR 9 naming the log once when it could not be written (reports then went to
  // standard error).
  void check_log(const std::string& from_function);
  std::ostream& log_stream() { return log_; }
  const std::string& log_file_name() const { return log_name_; }
  // Usable at any time, also during static initialisation of other files.
  static std::string message(int msg);
  static constexpr int catalogue_size = 182;

  // Set by the run control while a run's result file is open; read here only.
  std::ostream* echo = nullptr;

  // Test hook: close the log and switch logging off, resetting the counters.
  void reset_for_tests();

private:
  bool log_usable() const { return log_.is_open() && !log_.fail(); }

  int logging_ = 0;
  bool log_loss_reported_ = false;
  std::ofstream log_;
  std::string log_name_;
};

extern Errors E;
// Progress text of every engine subsystem goes here once the log is open.
extern std::ostream* _ZOS_;

// Closes a file the engine wrote; when it could not be created or did not take everything
// written to it (a full disk), reports ERROR 9 from "from_function (name)" and returns false.
bool close_written_file(std::ofstream& file, const std::string& from_function, const std::string& name);
