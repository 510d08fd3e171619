#pragma once
// Samples for the exact tests and the EM: genotypes and gametes written one character per locus,
// seeds fixed through the analysis-seed hook, and the spread of repeated chain runs.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/numerics.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/within/popul_standard.h"
#include "tests/data/data_test_util.h"

namespace exacttest {

struct Genotype {
  std::string c1, c2;
  int count;
};
struct Gamete {
  std::string text;
  int count;
};

// A sample of one data type over its own allele data base.
template <class Pop>
struct SampleOf {
  TAlleleDB adb;
  std::vector<std::unique_ptr<HaploDef>> defs;
  Pop pop;

  explicit SampleOf(const std::string& name = "pop") {
    pop.name = name;
    pop.allele_db = &adb;
    pop.profile.MissingData = '?';
  }
  // Genotypes of unknown phase (GameticPhase 0) unless phased is set.
  void genotypes(const std::vector<Genotype>& list, bool phased = false) {
    pop.profile.GenotypicData = 1;
    pop.profile.GameticPhase = phased ? 1 : 0;
    for (const Genotype& g : list) {
      pop.phen_db.append(datatest::pheno(adb, g.c1, g.c2, static_cast<float>(g.count)));
      pop.sample_size += 2.0f * static_cast<float>(g.count);
    }
  }
  // Haplotypes of known phase, one entry per text.
  void gametes(const std::vector<Gamete>& list) {
    pop.profile.GenotypicData = 0;
    for (const Gamete& g : list) {
      auto h = std::make_unique<HaploDef>();
      h->id = "h" + std::to_string(defs.size());
      h->data = g.text;
      for (const TAllele* a : datatest::haplo(adb, g.text).alleles) h->alleles.push_back(const_cast<TAllele*>(a));
      pop.haplo_list.emplace_back(h.get(), g.count);
      pop.sample_size += static_cast<float>(g.count);
      defs.push_back(std::move(h));
    }
    pop.entry_count = static_cast<int>(pop.haplo_list.size());
  }
};
using Sample = SampleOf<PopulStandard>;

// Analysis seeds -1, -2, ... from the next call on.
inline long& seed_counter() {
  static long next = -1;
  return next;
}
inline long counted_seed() { return seed_counter()--; }
inline void fix_seeds(long first = -1) {
  seed_counter() = first;
  set_analysis_seed_source(&counted_seed);
}
inline void release_seeds() { set_analysis_seed_source(nullptr); }

struct Spread {
  double mean = 0.0, sd = 0.0;
};
inline Spread spread(const std::vector<double>& v) {
  Spread s;
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
  s.sd = v.size() > 1 ? std::sqrt(s.sd / static_cast<double>(v.size() - 1)) : 0.0;
  return s;
}

}  // namespace exacttest
