#pragma once
// A small AMOVA project built in memory: haplotypes with a distance matrix, populations of
// haplotype counts and a grouping, wired into the run settings as the project hands them over.
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/distmat.h"
#include "engine/core/haplodef.h"
#include "engine/core/settings.h"
#include "engine/core/structure.h"
#include "engine/data/population.h"
#include "engine/data/samples.h"

namespace amovatest {

struct CaseData {
  std::string name;
  std::vector<std::vector<double>> d;       // squared distances, H x H
  std::vector<int> groups;                  // group (from 1) of each population
  std::vector<std::vector<int>> counts;     // P rows of H counts
};

inline std::vector<CaseData> read_cases(const std::string& file) {
  std::ifstream in(file);
  std::vector<CaseData> out;
  std::string line;
  auto next = [&]() {
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') return true;
    return false;
  };
  while (next()) {
    CaseData c;
    c.name = line.substr(5);
    next();
    const int H = std::stoi(line.substr(2));
    for (int r = 0; r < H; ++r) {
      next();
      std::istringstream ls(line);
      std::vector<double> row(static_cast<std::size_t>(H));
      for (double& v : row) ls >> v;
      c.d.push_back(row);
    }
    next();
    const int P = std::stoi(line.substr(2));
    next();
    std::istringstream gs(line.substr(7));
    for (int g; gs >> g;) c.groups.push_back(g);
    for (int r = 0; r < P; ++r) {
      next();
      std::istringstream ls(line);
      std::vector<int> row(static_cast<std::size_t>(H));
      for (int& v : row) ls >> v;
      c.counts.push_back(row);
    }
    out.push_back(c);
  }
  return out;
}

// The objects of one AMOVA job.
class Project {
public:
  explicit Project(const CaseData& c) {
    const int H = static_cast<int>(c.d.size());
    dist.set_size(H);
    for (int i = 0; i < H; ++i)
      for (int j = 0; j <= i; ++j) dist(i, j) = static_cast<float>(c.d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
    for (int h = 0; h < H; ++h) {
      HaploDef def;
      def.id = "h" + std::to_string(h + 1);
      def.matrix_index = h;
      defs.push_back(haplos.append(def));
    }
    samples.profile().GenotypicData = 0;
    samples.profile().DataType = DNA;
    int K = 0;
    for (int g : c.groups) K = g > K ? g : K;
    structure.nb_groups = K;
    structure.groups.resize(static_cast<std::size_t>(K));
    structure.group_sizes.assign(static_cast<std::size_t>(K), 0);
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      auto p = std::make_unique<Population>();
      p->name = "pop" + std::to_string(i + 1);
      p->sample_number = static_cast<int>(i);
      float n = 0.0f;
      for (int h = 0; h < H; ++h) {
        const int k = c.counts[i][static_cast<std::size_t>(h)];
        if (k > 0) p->haplo_list.emplace_back(defs[static_cast<std::size_t>(h)], k);
        n += static_cast<float>(k);
      }
      p->sample_size = n;
      const std::size_t g = static_cast<std::size_t>(c.groups[i] - 1);
      structure.groups[g].populations.push_back(p.get());
      ++structure.group_sizes[g];
      ++structure.listed_count;
      samples.populations.push_back(std::move(p));
    }
    s.TaskNumber = 0x200;
    s.NumPermutationsAMOVA = 0;
    s.ComputeDistanceMatrixAMOVA = 0;
    s.ComputeConventionalFST = 0;
    s.IncludeIndividualLevel = 0;
    s.ProjectFileName = "proj_AMO.zrp";
    s.ResultStream = &result;
    s.ProjectSamples = &samples;
    s.ProjectStructure = &structure;
    s.ProjectDistMat = &dist;
    s.ProjectHaploDB = &haplos;
    s.ProjectAlleleDB = nullptr;
  }

  settings s;
  DistMat dist;
  Haplo_DB haplos;
  std::vector<HaploDef*> defs;
  Samples samples;
  Structure structure;
  std::ostringstream result;
};

inline CaseData find_case(const std::vector<CaseData>& cases, const std::string& name) {
  for (const auto& c : cases)
    if (c.name == name) return c;
  return {};
}

}  // namespace amovatest
