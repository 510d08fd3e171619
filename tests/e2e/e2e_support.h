#pragma once
// Whole-program runs in a fresh working directory, with time stamps masked in the outputs.
#include <string>
#include <vector>

namespace e2e {

// Runs a built program (by its name in the build directory) in the current directory with
// standard input from /dev/null; returns its exit status, or -1 when it did not exit normally.
int run_program(const std::string& name, std::string* console = nullptr);

// Replaces dates "dd/mm/yyyy at hh:mm:ss" by "<date>", millisecond counts "(N ms)" by "(<ms> ms)",
// elapsed times "Nh Nm Ns N ms" by "<elapsed>" and the temporary directory by "<dir>".
std::string masked(std::string text);

// The rows of the MatrixData block of a "DM_Out.mat" text, below its label line (into labels).
std::vector<std::vector<double>> matrix_rows(const std::string& text, std::string* labels);

}  // namespace e2e
