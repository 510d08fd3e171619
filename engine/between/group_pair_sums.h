#pragma once
// Within-group sums of the population-pair matrix for many groupings of the same populations:
// per group the sum of the matrix over its pairs of populations, each pair once, diagonal
// included, added in the listed order of the group's members.
//
// When every entry is integral and their magnitudes add up to less than 2^50, every partial sum
// of these sums (and of the sums of sums below) is an integer below 2^53, exact in double, so any
// order of addition gives the listed order's sum to the last bit. Then each group is summed in
// order of population numbers, row by row of the triangle, and the largest group, when that is
// cheaper, from the rest: its sum is the matrix total minus the row sums of the others (both
// made once per matrix) plus their own pair sums, less their diagonal.
#include <vector>

class Population;
class TriMat;

class GroupPairSums {
public:
  // Forgets the matrix: the next sums() looks at it again.
  void reset() { prepared_ = false; }
  // sums[g] for every group of populations (their sample numbers index the matrix).
  void sums(const TriMat& m, const std::vector<std::vector<Population*>>& groups, std::vector<double>& out);
  // Whether the last sums() could add in any order.
  bool exact() const { return exact_; }

private:
  void prepare(const TriMat& m);
  // Sum over the pairs of members (ascending numbers) of one group.
  static double pair_sum(const TriMat& m, const int* members, int n);

  bool prepared_ = false;
  bool exact_ = false;
  double total_ = 0.0;            // over the triangle, diagonal included
  std::vector<double> row_sums_;  // over the whole symmetric row of each population
  std::vector<int> group_of_;     // per population number its group
  std::vector<int> members_;      // the groups' members in number order, group after group
  std::vector<int> starts_;       // K + 1 starts in members_
  std::vector<int> next_;         // fill positions while sorting
};
