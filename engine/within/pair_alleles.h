#pragma once
// The alleles of two loci over a sample's haplotype entries, as the two-locus tables use them.
#include <vector>

class Population;
class TAllele;

struct PairAlleles {
  struct Entry {
    int row, column, count;
  };
  // Alleles of the first and the second locus in order of first appearance.
  std::vector<const TAllele*> rows, columns;
  // One per haplotype entry counted (neither allele the missing-data allele).
  std::vector<Entry> entries;
};

// Fills pair from the haplotype list of p for loci a and b; false when an entry has too few loci.
bool collect_pair_alleles(const Population& p, int a, int b, PairAlleles& pair);
