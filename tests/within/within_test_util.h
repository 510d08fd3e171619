#pragma once
// Samples of the four data types built from texts, for the per-sample driver tests.
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/haplodef.h"
#include "engine/data/allele_db.h"
#include "engine/data/population.h"
#include "tests/support/test_support.h"

namespace withintest {

using Row = std::map<std::string, std::string>;

inline std::vector<Row> read_csv(const std::string& relative) {
  std::ifstream in(testsupport::fixture(relative));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> head;
  {
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, ',');) head.push_back(f);
  }
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream ss(line);
    Row r;
    std::size_t k = 0;
    for (std::string f; std::getline(ss, f, ',') && k < head.size(); ++k) r[head[k]] = f;
    rows.push_back(r);
  }
  return rows;
}

// Haplotype definitions that outlive the population pointing at them.
struct Haplotypes {
  std::vector<std::unique_ptr<HaploDef>> defs;
  TAlleleDB db;

  HaploDef* text(const std::string& id, const std::string& data) {
    defs.push_back(std::make_unique<HaploDef>());
    defs.back()->id = id;
    defs.back()->data = data;
    return defs.back().get();
  }
  // One allele per blank-separated word.
  HaploDef* alleles(const std::string& id, const std::string& words) {
    HaploDef* h = text(id, words);
    std::stringstream ss(words);
    int locus = 0;
    for (std::string w; ss >> w; ++locus) h->alleles.push_back(db(locus, db.InsertAllPos(locus, w)));
    return h;
  }
};

inline void add(Population& p, HaploDef* h, int count) {
  p.haplo_list.emplace_back(h, count);
  p.sample_size += static_cast<float>(count);
}

// Millisecond counts masked.
inline std::string masked(const std::string& text) {
  return std::regex_replace(text, std::regex("\\(-?[0-9]+ ms\\)"), "(<ms> ms)");
}

}  // namespace withintest
