// Test-only stand-in for the two engine builds, installed under their names beside a copy of
// the search program. It leaves what the real builds leave, taken from fixture files:
//   ENGINE_STANDIN_DIR   folder holding nbgenecopies.txt, SSDWP.txt and SSDP_matrix.txt
//   ENGINE_STANDIN_MODE  "ok" (default), "nomarker" (ends without the completion marker),
//                        "short" (a gene-copy file one line short), "badmatrix" (an unreadable matrix),
//                        "busy" (runs until it is ended, after beginning "SSDP_matrix.txt.tmp" and
//                        writing its process id to "standin_busy.txt"), "fail" (an ERROR line in "Zorvan.log", exit status 1),
//                        "shorterror" (a short gene-copy file and an ERROR line); "final-fail",
//                        "final-noamova" (a result without AMOVA block), "final-killed" (killed after a
//                        partial result), "final-fctoff" (an F_CT off the search's) act on the final
//                        build only.
// The final build's AMOVA block gives the best F_CT of "VELDOR.log". Each build writes "Zorvan.log".
// Every start is recorded as one line in "standin_calls.txt". Exits 0 after a completed run.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_all(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The best F_CT of the last "bestFCT: " line of the search's log.
std::string best_fct() {
  if (!fs::is_regular_file("VELDOR.log")) return "0";
  const std::string log = read_all("VELDOR.log");
  const std::size_t at = log.rfind("bestFCT: ");
  if (at == std::string::npos) return "0";
  return log.substr(at + 9, log.find('\n', at) - at - 9);
}

}  // namespace

int main(int, char** argv) {
  const std::string name = fs::path(argv[0]).filename().string();
  const char* mode_env = std::getenv("ENGINE_STANDIN_MODE");
  std::string mode = mode_env ? mode_env : "ok";
  const bool final_build = name == "zorcorefinalAMO";
  if (mode.rfind("final-", 0) == 0) mode = final_build ? mode.substr(6) : "ok";
  const char* dir_env = std::getenv("ENGINE_STANDIN_DIR");
  const fs::path dir = dir_env ? dir_env : ".";

  {
    std::ofstream calls("standin_calls.txt", std::ios::app);
    calls << name << " " << (fs::exists("proj_AMO.zrp") ? "project" : "no-project") << "\n";
  }
  const bool error = mode == "fail" || mode == "shorterror";
  write_all("Zorvan.log", std::string("Zorvan exe dir: stand-in\n") +
                              (error ? "   1 <ERROR # 1> from function \"Samples::Read()\" : stand-in error\n" : ""));
  {
    std::ofstream result("proj_AMO.zrf", std::ios::app);
    result << "stand-in result of " << name << "\n" << read_all("proj_AMO.zrp");
    if (final_build && mode != "noamova") {
      double fct = std::stod(best_fct());
      if (mode == "fctoff") fct += 0.01;
      result << "\nAMOVA design and results :\n      FCT : " << std::fixed << fct << "\n";
    }
  }
  if (name == "zorcorefirstAMO") {
    std::string copies = read_all(dir / "nbgenecopies.txt");
    if (mode == "short" || mode == "shorterror") copies = copies.substr(0, copies.rfind('\n', copies.size() - 2) + 1);
    write_all("nbgenecopies.txt", copies);
    write_all("SSDWP.txt", read_all(dir / "SSDWP.txt"));
    write_all("SSDP_matrix.txt", mode == "badmatrix" ? std::string("1 2 \n\n0.5 x\n") : read_all(dir / "SSDP_matrix.txt"));
  }
  if (mode == "busy") {
    // Where the real builds are when ended during a hand-over write: its temporary file begun.
    write_all("SSDP_matrix.txt.tmp", "0 1 \n");
    write_all("standin_busy.txt", std::to_string(::getpid()) + "\n");
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (mode == "killed") std::raise(SIGKILL);
  if (mode == "nomarker") return 1;
  std::ofstream marker("com_finish2.txt", std::ios::trunc);
  return mode == "fail" ? 1 : 0;
}
