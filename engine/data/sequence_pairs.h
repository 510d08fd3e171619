#pragma once
// The pairs below the diagonal of a DNA or RFLP sample, in row order, for the matrix routines.
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/data/nucleotide_distances.h"

// Texts of unequal length, or a pair that pair(s1, s2) refuses, are ERROR 136 from who (result 0).
// Each distance, scaled by m and held as a float, goes to put(i, j, distance, variance) and raises
// max_distance as it passes it (raise_max_distance); done(i) after row i, false stops (result 0).
// Empty texts: nothing.
template <class Pair, class Work, class Put, class Done>
int sequence_pairs(const std::vector<SequenceEntry>& entries, const char* who, const Pair& pair, Work& work, double m,
                   int& max_distance, const Done& done, const Put& put) {
  const int n = static_cast<int>(entries.size());
  max_distance = 0;
  const std::size_t len = entries.front().data.size();
  if (len == 0) return 1;
  for (const SequenceEntry& e : entries)
    if (e.data.size() != len) {
      E.error(ERROR, who, Msg::distance_matrix_not_computable);
      return 0;
    }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      if (!pair(entries[static_cast<std::size_t>(i)].data, entries[static_cast<std::size_t>(j)].data)) {
        E.error(ERROR, who, Msg::distance_matrix_not_computable);
        return 0;
      }
      const float D = static_cast<float>(work.distance * m);
      put(i, j, D, work.variance);
      raise_max_distance(max_distance, D);
    }
    if (!done(i)) return 0;
  }
  return 1;
}
