#pragma once
// Samples of the four data types built from texts, for the per-sample driver tests.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "tests/support/progress_stream.h"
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

// A driver run in its own directory: the error log there, the result and progress streams in
// memory, and the settings every driver test starts from.
class DriverTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  std::ostringstream result;
  std::ostringstream log_stream;
  testsupport::ProgressTo progress{log_stream};
  settings s;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    s.ResultStream = &result;
    s.PrintHeaders = 1;
    s.ComputeConventionalFST = 0;
    s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0f;
    s.DistanceMethodAMOVA = 0;
    s.RecessiveAllelesEM = 0;
  }
  void TearDown() override {
    E.reset_for_tests();
  }
  // The numbered reports logged so far (the log is closed).
  std::string errors() {
    E.reset_for_tests();
    return testsupport::read_file("Zorvan.log");
  }
};

// Millisecond counts masked.
inline std::string masked(const std::string& text) {
  return std::regex_replace(text, std::regex("\\(-?[0-9]+ ms\\)"), "(<ms> ms)");
}

}  // namespace withintest
