#pragma once
// Builders of alleles, haplotypes and phenotypes from short texts, one character per locus.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/allele_db.h"
#include "engine/data/genotype.h"
#include "engine/data/phen_db.h"
#include "engine/data/pop_haplo_db.h"

namespace datatest {

// The haplotype of the alleles named by the characters of text, inserted into db.
inline TPopHaplotype haplo(TAlleleDB& db, const std::string& text) {
  TPopHaplotype h;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int locus = static_cast<int>(i);
    const int a = db.InsertAllPos(locus, std::string(1, text[i]), 0.0f);
    h.alleles.push_back(db(locus, a));
  }
  return h;
}

// Makes the recessive allele r the first allele of each of n loci.
inline void recessive_first(TAlleleDB& db, int n, const std::string& r = "r") {
  for (int l = 0; l < n; ++l) db.InsertAllPos(l, r, 0.0f);
}

inline TPhenotype pheno(TAlleleDB& db, const std::string& c1, const std::string& c2, float count = 1.0f) {
  TPhenotype p;
  p.set_pseudo_hapl(haplo(db, c1), 0);
  p.set_pseudo_hapl(haplo(db, c2), 1);
  p.count = count;
  p.raw[0] = c1;
  p.raw[1] = c2;
  return p;
}

// The allele names of a haplotype, without separators.
inline std::string names(const TPopHaplotype& h) {
  std::string s;
  for (const TAllele* a : h.alleles) s += a->name;
  return s;
}

// Every unordered pair of haplotypes that shows the phenotype, found by trying all allele
// placements; with recessive data a homozygous locus other than r may be X/r in truth.
inline std::set<std::pair<std::string, std::string>> brute_force(const std::string& c1, const std::string& c2,
                                                          bool recessive) {
  const std::size_t L = c1.size();
  std::vector<std::vector<std::pair<char, char>>> options(L);
  for (std::size_t i = 0; i < L; ++i) {
    const char a = c1[i], b = c2[i];
    options[i].push_back({a, b});
    if (a != b) options[i].push_back({b, a});
    if (a == b && recessive && a != 'r') {
      options[i].push_back({a, 'r'});
      options[i].push_back({'r', a});
    }
  }
  std::set<std::pair<std::string, std::string>> out;
  std::vector<std::size_t> pick(L, 0);
  while (true) {
    std::string h1, h2;
    for (std::size_t i = 0; i < L; ++i) {
      h1 += options[i][pick[i]].first;
      h2 += options[i][pick[i]].second;
    }
    out.insert(std::minmax(h1, h2));
    std::size_t i = 0;
    while (i < L && ++pick[i] == options[i].size()) pick[i++] = 0;
    if (i == L) break;
  }
  return out;
}

}  // namespace datatest
