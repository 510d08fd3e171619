#pragma once
// Keyword tables of the project file and the "Zorvan.ini" options object.
#include <array>
#include <string>
#include <string_view>

// Lower-case keywords accepted in any section of a project file.
inline constexpr std::array<std::string_view, 35> Identifiers = {
    "recessiveallele", "datatype",      "distmat",         "distmatlabel",   "exthaplfile",
    "frequency",       "genotypicdata", "group",           "gameticphase",   "hapllabels",
    "hapllistname",    "hapllist",      "individuallevel", "interleave",     "labelposition",
    "locilabels",      "locuslisting",  "locusseparator",  "matrixname",     "matrixsize",
    "matrixdata",      "missingdata",   "nbgroups",        "nbloci",         "nbsamples",
    "sampledata",      "samplename",    "samplesize",      "structurename",  "title",
    "usedhapllist",    "recessivedata", "compdistmatrix",  "frequencythreshold", "epsilonvalue"};

// Subsection names of [Data]; a subsection's number is its position here plus 1.
inline constexpr std::array<std::string_view, 4> SubSections = {"distancematrix", "haplotypedefinition",
                                                                "samples", "structure"};

// Position of the word in Identifiers (or SubSections) compared without regard to case; -1 if absent.
int find_identifier(std::string_view word);
int find_subsection(std::string_view word);

class IniFile {
public:
  IniFile() = default;
  // Reads the options from "Zorvan.ini", or writes a default one when it cannot be opened.
  void read_ini();
  // Writes the default "Zorvan.ini"; 0 after ERROR 99 when it cannot be created.
  int write_ini();

  std::string FileName;
  int SaveProject = 1;
  int PrintHaploDataInSamples = 1;
  int PrettyPrintDistMat = 1;
  int GenerateLogFile = 1;
};

extern IniFile _INIFILE;
