/*
 * Checks that a .geo file and a project agree on their samples. One function takes the names
 * through the engine's project reader, one counts the entries in the raw text without it, and the
 * last compares two name lists and words the first difference for the user.
 */
#include "gui/project_samples.h"

#include <algorithm>
#include <fstream>

#include "engine/run/project.h"
#include "platform/files.h"

int read_project_sample_names(const std::string& file_name, std::vector<std::string>& names, int* declared) {
  names.clear();
  Project project;
  project.run_settings().ProjectFileName = file_name;
  const int opened = project.open();
  // Filled before the result of open is tested, so the caller gets the number even when 0 is
  // returned.
  if (declared) *declared = project.profile().NbSamples;
  if (!opened) return 0;
  const Samples& samples = project.samples();
  for (int i = 0; i < samples.size(); ++i) names.push_back(samples[i].name);
  return 1;
}

int count_sample_entries(const std::string& file_name) {
  std::ifstream in;
  if (!platform::open_for_reading(in, file_name)) return -1;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find_first_not_of(" \t");
    // Ten characters is the length of the keyword. What follows it is not looked at, so a longer
    // word beginning with it counts too.
    if (at != std::string::npos && platform::same_without_case(line.substr(at, 10), "samplename")) ++n;
  }
  return n;
}

std::string sample_order_mismatch(const std::vector<std::string>& geo_names, const std::vector<std::string>& samples,
                                  const std::string& geo_file, const std::string& project_file) {
  // Going to the longer length makes a list that merely stops early a mismatch, at the first
  // position it lacks.
  const std::size_t n = std::max(geo_names.size(), samples.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool in_geo = i < geo_names.size(), in_project = i < samples.size();
    if (in_geo && in_project && geo_names[i] == samples[i]) continue;
    auto listed = [](const std::vector<std::string>& list, const std::string& name) {
      return std::find(list.begin(), list.end(), name) != list.end();
    };
    const std::string geo_side = in_geo ? "\"" + geo_file + "\" has \"" + geo_names[i] + "\""
                                        : "\"" + geo_file + "\" has no population";
    const std::string project_side = in_project ? "\"" + project_file + "\" has \"" + samples[i] + "\""
                                                : "\"" + project_file + "\" has no sample";
    std::string why;
    // For geo A, B against project A, C, B the lists differ at position 2. B is a sample of the
    // project, so the second test applies and C is reported as missing from the .geo file. When
    // both names occur in the other list, as for B, A against A, B, no reason is added.
    if (in_geo && !listed(samples, geo_names[i]))
      why = " (\"" + geo_names[i] + "\" is no sample of the project)";
    else if (in_project && !listed(geo_names, samples[i]))
      why = " (\"" + samples[i] + "\" is missing from the .geo file)";
    return "The .geo file must list the project's samples, each once and in the project's order: at position " +
           std::to_string(i + 1) + ", " + geo_side + " and " + project_side + why + ".";
  }
  return "";
}
