#pragma once
// The samples of the user's project as the engine reads them, against the populations of G.geo.
#include <string>
#include <vector>

// The names of the project's samples in their order, read with the engine's project reader.
// Returns 0 when the project cannot be opened. declared, when given, receives the NbSamples of
// its profile (0 when none was read).
int read_project_sample_names(const std::string& file_name, std::vector<std::string>& names, int* declared = nullptr);

// The number of samples the project file holds: its lines that begin with the keyword
// SampleName (in any case, after blanks), whatever its NbSamples says; -1 when it cannot be read.
int count_sample_entries(const std::string& file_name);

// Empty when the .geo file lists the project's samples, each once and in the project's order;
// else a message naming the first position where the two lists disagree.
std::string sample_order_mismatch(const std::vector<std::string>& geo_names, const std::vector<std::string>& samples,
                                  const std::string& geo_file, const std::string& project_file);
