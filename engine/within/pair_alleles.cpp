/*
 * Turns the haplotype entries of a sample into cells of a two-locus table. Each entry's two
 * alleles are numbered in order of first appearance and stored with the entry's count; the same
 * pair of alleles may occur in several entries, which are not added up here.
 */
#include "engine/within/pair_alleles.h"

#include <algorithm>
#include <string>

#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"

namespace {

// Alleles are told apart by address, not by name, and a new one is appended. The returned index
// stays valid because nothing is removed from the list.
int number_of(std::vector<const TAllele*>& list, const TAllele* a) {
  const auto it = std::find(list.begin(), list.end(), a);
  if (it != list.end()) return static_cast<int>(it - list.begin());
  list.push_back(a);
  return static_cast<int>(list.size()) - 1;
}

}  // namespace

bool collect_pair_alleles(const Population& p, int a, int b, PairAlleles& pair) {
  pair = PairAlleles();
  if (a < 0 || b < 0) return false;
  const std::string missing(1, p.profile.MissingData);
  const auto need = static_cast<std::size_t>(std::max(a, b));
  pair.entries.reserve(p.haplo_list.size());
  for (const PHaploDef& e : p.haplo_list) {
    // This return leaves pair with the entries collected so far, so its content must not be used
    // after false.
    if (e.hapl == nullptr || e.hapl->alleles.size() <= need) return false;
    const TAllele* x = e.hapl->alleles[static_cast<std::size_t>(a)];
    const TAllele* y = e.hapl->alleles[static_cast<std::size_t>(b)];
    // Skipped before numbering, so an allele seen only opposite a missing one gets no row or
    // column.
    if (x == nullptr || y == nullptr || x->name == missing || y->name == missing) continue;
    pair.entries.push_back({number_of(pair.rows, x), number_of(pair.columns, y), e.count});
  }
  return true;
}
