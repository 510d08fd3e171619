// Haplotypes with different names at distance 0: the frequency list and the merge.
#include <algorithm>
#include <vector>

#include "engine/core/errors.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/popgenetics.h"

// Groups haplotypes without changing haplo_list and appends one record per group to list. Like
// check_hapl_redond, it reads the matrix below the diagonal only.
int PopGenetics::check_hapl_freqs(const RectMat& m, AHaplFreqList& list) {
  const int n = static_cast<int>(haplo_list.size());
  if (std::min(m.rows, m.cols) < n) return 0;
  std::vector<int> group_of(static_cast<std::size_t>(n), -1);
  std::vector<int> totals;
  for (int i = 0; i < n; ++i) {
    const int count = haplo_list[static_cast<std::size_t>(i)].count;
    // A haplotype joins the group of the first earlier one at distance 0, even if that one is not
    // the group's founder. If 0 and 1 are at distance 0, and 1 and 2 also, all three share a group
    // whatever the distance from 0 to 2; check_hapl_redond would compare 2 with 0 only.
    int j = 0;
    while (j < i && m(i, j) != 0.0) ++j;
    if (j < i) {
      const int g = group_of[static_cast<std::size_t>(j)];
      group_of[static_cast<std::size_t>(i)] = g;
      totals[static_cast<std::size_t>(g)] += count;
    } else {
      group_of[static_cast<std::size_t>(i)] = static_cast<int>(totals.size());
      totals.push_back(count);
    }
  }
  int sum = 0;
  for (int t : totals) {
    const float f = static_cast<float>(t);
    list.add(AHaplFreq(f, f * f, 0.0f, 0.0f));
    sum += t;
  }
  // By now list already holds the groups, so a return of 0 does not mean that it is empty.
  if (static_cast<float>(sum) != sample_size) {
    E.error(ERROR, "PopGenetics::check_hapl_freqs", Msg::haplotype_sum_not_sample_size);
    return 0;
  }
  return 1;
}

int PopGenetics::check_hapl_redond(const RectMat& m) {
  const int n = static_cast<int>(haplo_list.size());
  if (std::min(m.rows, m.cols) != n) return 0;
  std::ostream& log = progress_stream();
  log << "\t\t\tChecking haplotype redundancy from a computed distance matrix:" << std::endl;
  std::vector<char> merged(static_cast<std::size_t>(n), 0);
  int pairs = 0;
  for (int i = 0; i < n; ++i) {
    if (merged[static_cast<std::size_t>(i)]) continue;
    PHaploDef& hi = haplo_list[static_cast<std::size_t>(i)];
    for (int j = i + 1; j < n; ++j) {
      if (merged[static_cast<std::size_t>(j)] || m(j, i) != 0.0) continue;
      const PHaploDef& hj = haplo_list[static_cast<std::size_t>(j)];
      log << "\t\t\t\tDistance( " << (hi.hapl ? hi.hapl->id : std::string()) << " , "
          << (hj.hapl ? hj.hapl->id : std::string()) << " )=0\n";
      ++pairs;
      merged[static_cast<std::size_t>(j)] = 1;
      // The earliest haplotype of a set keeps its entry and gathers the counts. The reference hi
      // stays valid because haplo_list is not replaced until both loops are done.
      hi.count += hj.count;
    }
  }
  if (pairs > 0) {
    log << "\t\t\tThere are " << pairs << " pairs of haplotypes having different\n"
        << "\t\t\tnames, but which are not actually different.\n"
        << "\t\t\tThey will be identified, and there frequency updated." << std::endl;
  } else {
    log << "\t\t\tAll haplotypes having different names are actually different\n" << std::endl;
  }
  PHaploList kept;
  // Each merged haplotype was counted in exactly one pair, so n - pairs entries remain.
  kept.reserve(static_cast<std::size_t>(n - pairs));
  for (int i = 0; i < n; ++i)
    if (!merged[static_cast<std::size_t>(i)]) kept.push_back(haplo_list[static_cast<std::size_t>(i)]);
  haplo_list = std::move(kept);
  entry_count = static_cast<int>(haplo_list.size());
  return 1;
}
