/*
 * Turns fixture text or genotype sets into CaseData, and a CaseData into a Project that an Amova
 * job can run on. The readers return plain vectors; genotype_case numbers the distinct haplotype
 * texts and derives distances and counts, so both kinds of input reach Project in one form.
 * Project owns the objects and leaves pointers to them in its settings s. A test changes s or the
 * samples after building the Project and before making the Amova, and keeps the Project alive as
 * long as the job.
 */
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
#include "engine/core/settings.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "engine/within/samples.h"
#include "engine/within/structure.h"

namespace amovatest {

struct CaseData {
  std::string name;
  std::vector<std::vector<double>> d;       // squared distances, H x H
  std::vector<int> groups;                  // group (from 1) of each population
  std::vector<std::vector<int>> counts;     // P rows of H counts
  // Genotypic data: per population its individuals as pairs of haplotype indices (the counts
  // then follow from them), and the gametic phase.
  std::vector<std::vector<std::pair<int, int>>> individuals;
  int phase = 1;
};

// A case is a name line, the haplotype number H, H rows of distances, the population number P, a
// line of group numbers and P rows of counts. Values start after a fixed prefix of 5, 2 or 7
// characters. The end of the file is tested between cases, so a case that has begun must be
// complete.
inline std::vector<CaseData> read_cases(const std::string& file) {
  std::ifstream in(file);
  std::vector<CaseData> out;
  std::string line;
  // Leaves the next line that is neither empty nor a '#' line in the shared variable line.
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
  // The settings point at members of this object and the groups point at its populations, so a
  // Project must stay where it was built: a copy's s would still refer to the first one.
  explicit Project(const CaseData& c) {
    const int H = static_cast<int>(c.d.size());
    dist.set_size(H);
    // Entries on and below the diagonal are taken, so c.d has to be symmetric; values are narrowed
    // to float.
    for (int i = 0; i < H; ++i)
      for (int j = 0; j <= i; ++j) dist(i, j) = static_cast<float>(c.d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
    for (int h = 0; h < H; ++h) {
      HaploDef def;
      def.id = "h" + std::to_string(h + 1);
      def.matrix_index = h;
      defs.push_back(haplos.append(def));
    }
    samples.profile().GenotypicData = c.individuals.empty() ? 0 : 1;
    samples.profile().GameticPhase = c.phase;
    samples.profile().DataType = DNA;
    int K = 0;
    // The number of groups is the highest group number, not the count of distinct ones: {1, 1, 1,
    // 3, 3} gives three groups of sizes 3, 0 and 2.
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
      if (!c.individuals.empty())
        for (const auto& [a, b] : c.individuals[i]) {
          // An individual takes two consecutive entries of count 1, also when both haplotypes are
          // the same.
          p->indiv_haplo_list.emplace_back(defs[static_cast<std::size_t>(a)], 1);
          p->indiv_haplo_list.emplace_back(defs[static_cast<std::size_t>(b)], 1);
        }
      const std::size_t g = static_cast<std::size_t>(c.groups[i] - 1);
      // The group keeps a plain pointer, taken before p is moved into samples, which owns the
      // population.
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

// A set of genotypes (amova_genotypes.txt): populations of individuals, each two haplotype texts.
struct GenotypeSet {
  std::string name, distance;
  std::vector<std::string> populations;
  std::vector<std::vector<std::pair<std::string, std::string>>> individuals;
};

// Aliases are replaced while a "pop" line is read, so an alias must stand before its first use; it
// then holds for the later sets too. A "pop" line needs a "set" line before it. Lines with another
// first word are skipped.
inline std::vector<GenotypeSet> read_genotype_sets(const std::string& file) {
  std::ifstream in(file);
  std::vector<GenotypeSet> out;
  std::map<std::string, std::string> alias;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "set") {
      out.emplace_back();
      ls >> out.back().name >> out.back().distance;
    } else if (key == "alias") {
      std::string name, text;
      ls >> name >> text;
      alias[name] = text;
    } else if (key == "pop") {
      GenotypeSet& g = out.back();
      g.populations.emplace_back();
      ls >> g.populations.back();
      g.individuals.emplace_back();
      for (std::string ind; ls >> ind;) {
        // Without a slash find gives npos, and npos + 1 wraps to 0, so both halves are the whole
        // text: "A" reads as "A/A".
        const auto slash = ind.find('/');
        std::string a = ind.substr(0, slash), b = ind.substr(slash + 1);
        if (alias.count(a)) a = alias[a];
        if (alias.count(b)) b = alias[b];
        g.individuals.back().emplace_back(a, b);
      }
    }
  }
  return out;
}

// Distance between two haplotype texts of a set.
inline double genotype_distance(const std::string& kind, const std::string& x, const std::string& y) {
  double d = 0.0;
  if (kind == "differences") {
    // Counts unequal characters over the shorter length: "ACGT" and "AGGA" give 2.
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) d += x[i] != y[i];
    return d;
  }
  // Any other kind is a sum of squared differences of colon-separated numbers: "10:12" and "12:11"
  // give 4 + 1 = 5.
  std::istringstream xs(x), ys(y);
  std::string a, b;
  while (std::getline(xs, a, ':') && std::getline(ys, b, ':')) d += (std::stod(a) - std::stod(b)) * (std::stod(a) - std::stod(b));
  return d;
}

// The populations of a set (first `count`, all when 0) with their groups (from 1) as a case.
inline CaseData genotype_case(const GenotypeSet& g, const std::vector<int>& groups, int phase) {
  // The length of groups decides how many populations are taken, from the first on; it must not
  // exceed those of the set.
  CaseData c;
  c.name = g.name;
  c.groups = groups;
  c.phase = phase;
  std::vector<std::string> texts;
  // Gives a text its index, adding it when new; equal texts share one haplotype.
  auto index = [&](const std::string& t) {
    for (std::size_t h = 0; h < texts.size(); ++h)
      if (texts[h] == t) return static_cast<int>(h);
    texts.push_back(t);
    return static_cast<int>(texts.size() - 1);
  };
  for (std::size_t i = 0; i < groups.size(); ++i) {
    c.individuals.emplace_back();
    for (const auto& [a, b] : g.individuals[i]) c.individuals.back().emplace_back(index(a), index(b));
  }
  // H is known only after all individuals are indexed, so distances and counts are filled in later
  // passes.
  const std::size_t H = texts.size();
  c.d.assign(H, std::vector<double>(H, 0.0));
  for (std::size_t a = 0; a < H; ++a)
    for (std::size_t b = 0; b < H; ++b) c.d[a][b] = genotype_distance(g.distance, texts[a], texts[b]);
  for (const auto& row : c.individuals) {
    c.counts.emplace_back(H, 0);
    for (const auto& [a, b] : row) {
      ++c.counts.back()[static_cast<std::size_t>(a)];
      ++c.counts.back()[static_cast<std::size_t>(b)];
    }
  }
  return c;
}

inline CaseData find_case(const std::vector<CaseData>& cases, const std::string& name) {
  for (const auto& c : cases)
    if (c.name == name) return c;
  // An unknown name gives an empty case, without haplotypes or populations.
  return {};
}

}  // namespace amovatest
