#pragma once
// Allele configurations under the Ewens sampling formula given the number of alleles, for the
// Ewens-Watterson homozygosity test and Slatkin's exact test.
#include <ostream>
#include <vector>

class AHaplFreqList;
class BnumMat;

// Count of the first of k >= 2 alleles among n gene copies for the uniform deviate u: the
// smallest c whose cumulative probability, sum of B(n - j, k - 1) / (j B(n, k)) for j = 1 .. c,
// reaches u; at most n - k + 1. B must hold row n and column k.
int ewens_first_count(const BnumMat& B, int n, int k, double u);
// One configuration of k alleles in n gene copies, drawn allele by allele from the random
// stream (continued, not reseeded); the counts sorted by decreasing count.
void draw_ewens_configuration(const BnumMat& B, int n, int k, std::vector<int>& counts);
// ln of the probability of a configuration given n and k, but for a term common to every
// configuration of n and k: - sum of ln c over the alleles - sum of ln a_j! over the classes of
// a_j alleles with j copies. The counts must be sorted.
double ewens_configuration_statistic(const std::vector<int>& sorted_counts);
// F, the sum of squared frequencies, from the exact sum of squared counts, in single precision:
// configurations with the same sum tie exactly.
float configuration_F(const std::vector<int>& counts, int n);
// Counts of the records of a list: the first value, or trunc(value n + 0.5) for a frequency.
std::vector<int> list_counts(const AHaplFreqList& list, int n);

// The table of observed haplotype frequencies.
void print_obs_hapl_freq(std::ostream& out, AHaplFreqList& list, const int n);

// The running sums of one Ewens-Watterson test: counts by rank and their squares, the last
// configuration, and the observed statistic of Slatkin's test.
struct EwensSimulation {
  std::vector<double> sum;
  std::vector<double> sum2;
  std::vector<int> counts;
  bool slatkin = true;
  double slatkin_observed = 0.0;
};
