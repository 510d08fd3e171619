#pragma once
// Exact test of population differentiation, built on the stack for one job: a Markov chain on
// the contingency tables (populations x haplotypes, or x phenotypes for genotypes of unknown
// phase) with the observed margins.
#include <vector>

class Population;
class Samples;
class settings;

class DiffInterPop {
public:
  // The tests of all populations together and of every pair, and their result block.
  void make_all_tests();
  // The test of all samples (r x k table), then of the pair (first, second) (2 x k table); each
  // leaves P, SE, steps and computed.
  void make_sample_test();
  void make_diff_test();

  // Tables of the pair a, b or of all samples: columns in order of first appearance, entries
  // of count 0 opening none. 1 when built with at least two columns; 0 when the table has
  // fewer columns (left empty) or an entry has no column (ERROR 60).
  int build_all_table(Population* a, Population* b);
  int build_pheno_table(Population* a, Population* b);
  int build_all_table();
  int build_pheno_table();

  // One chain step on the 2 x k or the r x k table: the ratio of the new table's probability
  // to the old one's when the move is made, 1.0 when it is rejected.
  double swap_in_table(long& seed, const long& k);
  double swap_in_table2(long& seed, const long& k);
  void clean_table();
  void clean_big_table();

  Samples* samples = nullptr;
  settings* run_settings = nullptr;
  std::vector<std::vector<int>> table;  // one row per population, k + 2 cells each
  int first = 0;
  int second = 0;
  int k = 0;
  float P = 0.0f;
  float SE = 0.0f;
  int steps = 0;
  // False when the last test could not run (no steps, a stop, a table that could not be built).
  bool computed = false;

private:
  // The chain of one test; with_pair selects the 2 x k table and its step.
  void run_chain(bool with_pair);
  int build(const std::vector<Population*>& rows, bool phenotypes, const char* from);
  bool use_phenotypes() const;

  long seed_ = 1;
};
