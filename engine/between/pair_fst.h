#pragma once
// Pairwise F_ST: the gene vector of a pair of populations and its shuffle.
class Population;

// Writes first's gene copies, then second's: for each entry of a population's AMOVA list, in
// list order, its count copies of the entry's distance-matrix index, at most trunc(n) copies per
// population (the vector must hold n_first + n_second values). 1 when done; 0 when an entry has
// no index below the permutation length; -1 when a list's counts miss its sample size.
int fill_bipop_vector(Population* first, Population* second, int* genes);

// Partial Fisher-Yates shuffle from the top: positions n_first .. total - 1 (the second
// population) receive a uniform random choice of the pool's units, positions 0 .. n_first - 1
// the others. A unit is one gene copy, or with whole_individuals the two copies at 2m, 2m + 1.
void shuffle_bipop_vector(int* genes, int n_first, int total, bool whole_individuals, long* seed);
