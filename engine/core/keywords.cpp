// Keyword tables and the "Zorvan.ini" options.
#include "engine/core/keywords.h"

#include <cctype>
#include <fstream>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"

IniFile _INIFILE;

namespace {

// The casts matter: tolower() is undefined for negative values, which a plain char above 127 can
// have.
bool equal_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

template <std::size_t N>
int find_in(const std::array<std::string_view, N>& table, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i)
    if (equal_without_case(table[i], word)) return static_cast<int>(i);
  return -1;
}

constexpr const char* kIniName = "Zorvan.ini";

}  // namespace

int find_identifier(std::string_view word) { return find_in(Identifiers, word); }
int find_subsection(std::string_view word) { return find_in(SubSections, word); }

// With no readable file the members keep their present values and a default file is written for
// the next run.
void IniFile::read_ini() {
  {
    // The inner block closes the probe before the calls below open the same file again.
    std::ifstream probe(kIniName);
    if (!probe) {
      write_ini();
      return;
    }
  }
  // Each call opens the file and searches from its start, so the order of the keys is free. A
  // missing key gives 1; a file that cannot be opened gives -1.
  GenerateLogFile = get_zor_profile_int(kIniName, "options", "", "GenerateLogFile", 1);
  PrettyPrintDistMat = get_zor_profile_int(kIniName, "options", "", "PrettyPrintDistMat", 1);
  PrintHaploDataInSamples = get_zor_profile_int(kIniName, "options", "", "PrintHaploDataInSamples", 1);
  SaveProject = get_zor_profile_int(kIniName, "options", "", "SaveProject", 1);
  std::string last_project, default_extension, last_dir;
  get_zor_profile_string(last_project, kIniName, "Project", "", "LastProject", "");
  get_zor_profile_string(default_extension, kIniName, "Project", "", "DefaultExtension", "");
  get_zor_profile_string(last_dir, kIniName, "Project", "", "LastDir", "");
}

int IniFile::write_ini() {
  std::ofstream out(kIniName, std::ios::out | std::ios::trunc);
  if (!out) {
    E.error(ERROR, "IniFile::write_ini()", Msg::ini_file_unopenable);
    return 0;
  }
  // The four option values equal the member defaults in IniFile, so a run that creates the file
  // behaves like the next one that reads it.
  out << "[Zorvan]\nAuthors=\nCopyright=\nVersion=\n\n"
         "[Directories]\nHelpDir=\n\n"
         "[Startup]\n\n"
         "[Project]\nLastProject=\n\n"
         "[options]\nSaveProject=1\nPrintHaploDataInSamples=1\nPrettyPrintDistMat=1\nGenerateLogFile=1\n";
  return 1;
}
