/*
 * Support for whole-program tests: one function launches a built binary through the shell and
 * captures its output, and two turn the resulting text into something comparable, by masking what
 * varies between runs or by parsing a printed matrix into numbers.
 */
#include "tests/e2e/e2e_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

namespace e2e {

int run_program(const std::string& name, std::string* console) {
  const std::string path = std::string(PROGRAM_DIR) + "/" + name;
  const std::string command = "'" + path + "' </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buffer[4096];
  // Reading to end of file before pclose keeps the child from blocking on a full pipe.
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  // Set before the status check, so callers get the output of failed runs too.
  if (console) *console = out;
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string masked(std::string text) {
  const std::string dir = std::filesystem::current_path().string();
  // Each search restarts at the beginning; this ends because the replacement cannot contain the
  // absolute path.
  for (size_t pos; (pos = text.find(dir)) != std::string::npos;) text.replace(pos, dir.size(), "<dir>");
  text = std::regex_replace(text, std::regex(R"(\d\d/\d\d/\d{4} at \d\d:\d\d:\d\d)"), "<date>");
  text = std::regex_replace(text, std::regex(R"(\(\d+ ms\))"), "(<ms> ms)");
  text = std::regex_replace(text, std::regex(R"(\d+h \d+m \d+s \d+ ms)"), "<elapsed>");
  return text;
}

std::vector<std::vector<double>> matrix_rows(const std::string& text, std::string* labels) {
  const auto data = text.find("MatrixData={\n");
  EXPECT_NE(data, std::string::npos) << text;
  // 13 is the length of the marker, its newline included.
  std::istringstream in(text.substr(data + 13, text.find("}", data) - data - 13));
  std::getline(in, *labels);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::vector<double> row;
    for (double v; ls >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

}  // namespace e2e
