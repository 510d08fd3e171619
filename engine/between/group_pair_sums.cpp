#include "engine/between/group_pair_sums.h"

#include <cmath>

#include "engine/core/trimat.h"
#include "engine/data/population.h"

namespace {

// Below it, five times the entries' magnitudes (the largest sum of sums formed) stay under 2^53.
constexpr double kExactLimit = 1125899906842624.0;  // 2^50

// The sums in listed order: member i's diagonal, then its pairs with the later members.
void listed_order_sums(const TriMat& m, const std::vector<std::vector<Population*>>& groups,
                       std::vector<double>& out) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    double s = 0.0;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const int a = group[i]->sample_number;
      s += m(a, a);
      for (std::size_t j = i + 1; j < group.size(); ++j) s += m(a, group[j]->sample_number);
    }
    out[g] = s;
  }
}

}  // namespace

void GroupPairSums::prepare(const TriMat& m) {
  prepared_ = true;
  exact_ = false;
  if (m.constant_mode || m.dim <= 0) return;
  const int P = m.dim;
  double magnitude = 0.0;
  for (int x = 0; x < P; ++x) {
    const float* row = m.row(x);
    for (int z = 0; z <= x; ++z) {
      // NaN fails the first test, an infinity the bound.
      if (row[z] != std::trunc(row[z])) return;
      magnitude += std::fabs(static_cast<double>(row[z]));
    }
  }
  if (!(magnitude < kExactLimit)) return;
  total_ = 0.0;
  row_sums_.assign(static_cast<std::size_t>(P), 0.0);
  for (int x = 0; x < P; ++x) {
    const float* row = m.row(x);
    for (int z = 0; z <= x; ++z) {
      const double v = row[z];
      total_ += v;
      row_sums_[static_cast<std::size_t>(x)] += v;
      if (z != x) row_sums_[static_cast<std::size_t>(z)] += v;
    }
  }
  exact_ = true;
}

double GroupPairSums::pair_sum(const TriMat& m, const int* members, int n) {
  // Four sums side by side; each member's row holds the columns of the members before it.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (int k = 0; k < n; ++k) {
    const float* row = m.row(members[k]);
    const int end = k + 1;
    int l = 0;
    for (; l + 4 <= end; l += 4) {
      s0 += row[members[l]];
      s1 += row[members[l + 1]];
      s2 += row[members[l + 2]];
      s3 += row[members[l + 3]];
    }
    for (; l < end; ++l) s0 += row[members[l]];
  }
  return (s0 + s1) + (s2 + s3);
}

void GroupPairSums::sums(const TriMat& m, const std::vector<std::vector<Population*>>& groups,
                         std::vector<double>& out) {
  if (!prepared_) prepare(m);
  const std::size_t K = groups.size();
  out.assign(K, 0.0);
  if (!exact_ || K == 0) {
    listed_order_sums(m, groups, out);
    return;
  }
  const int P = m.dim;
  group_of_.assign(static_cast<std::size_t>(P), -1);
  starts_.assign(K + 1, 0);
  std::size_t largest = 0;
  for (std::size_t g = 0; g < K; ++g) {
    for (const Population* p : groups[g]) {
      const int a = p->sample_number;
      if (a < 0 || a >= P || group_of_[static_cast<std::size_t>(a)] >= 0) {
        // A number outside the matrix or listed twice: the listed order's own reads.
        listed_order_sums(m, groups, out);
        return;
      }
      group_of_[static_cast<std::size_t>(a)] = static_cast<int>(g);
    }
    starts_[g + 1] = starts_[g] + static_cast<int>(groups[g].size());
    if (groups[g].size() > groups[largest].size()) largest = g;
  }
  // Members in number order, group after group.
  members_.resize(static_cast<std::size_t>(starts_[K]));
  next_.assign(starts_.begin(), starts_.end() - 1);
  for (int a = 0; a < P; ++a) {
    const int g = group_of_[static_cast<std::size_t>(a)];
    if (g >= 0) members_[static_cast<std::size_t>(next_[static_cast<std::size_t>(g)]++)] = a;
  }
  auto group_sum = [&](std::size_t g) {
    return pair_sum(m, members_.data() + starts_[g], starts_[g + 1] - starts_[g]);
  };
  for (std::size_t g = 0; g < K; ++g)
    if (g != largest) out[g] = group_sum(g);

  // The largest group from the rest, when every population is in a group and the rest's own
  // pairs cost less than the group's.
  const double n_largest = static_cast<double>(groups[largest].size());
  const double n_rest = static_cast<double>(starts_[K]) - n_largest;
  int others = 0;
  std::size_t other = 0;
  for (std::size_t g = 0; g < K; ++g)
    if (g != largest && !groups[g].empty()) {
      ++others;
      other = g;
    }
  const double cost_rest = others > 1 ? n_rest * n_rest : 0.0;
  if (starts_[K] != P || !(cost_rest < n_largest * n_largest)) {
    out[largest] = group_sum(largest);
    return;
  }
  std::vector<int>& rest = members_;  // reused: the rest in number order
  rest.clear();
  double rest_rows = 0.0, rest_diagonal = 0.0;
  for (int a = 0; a < P; ++a) {
    if (group_of_[static_cast<std::size_t>(a)] == static_cast<int>(largest)) continue;
    rest.push_back(a);
    rest_rows += row_sums_[static_cast<std::size_t>(a)];
    rest_diagonal += m.row(a)[a];
  }
  const double rest_pairs = others > 1 ? pair_sum(m, rest.data(), static_cast<int>(rest.size()))
                            : others == 1 ? out[other]
                                          : 0.0;
  out[largest] = ((total_ - rest_rows) + rest_pairs) - rest_diagonal;
}
