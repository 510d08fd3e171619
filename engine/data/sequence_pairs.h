#pragma once
// The pairs below the diagonal of a DNA or RFLP sample, in row order, for the matrix routines.
#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/row_threads.h"
#include "engine/data/nucleotide_distances.h"

// Texts of unequal length, or a pair that pair(s1, s2, work) refuses, are ERROR 136 from who
// (result 0). Each distance, scaled by m and held as a float, goes to put(i, j, distance,
// variance) and raises max_distance as it passes it (raise_max_distance); done(i) after row i,
// false stops (result 0). Empty texts: nothing.
// A pair routine that never refuses and reports nothing (never_fails) runs on several threads,
// rows at a time, each thread with its own copy of work; put must then take any pair on any
// thread (each writes cells of its own). work ends as after the last pair, as on one thread.
template <class Pair, class Work, class Put, class Done>
int sequence_pairs(const std::vector<SequenceEntry>& entries, const char* who, const Pair& pair, Work& work, double m,
                   int& max_distance, const Done& done, const Put& put, bool never_fails = false) {
  const int n = static_cast<int>(entries.size());
  max_distance = 0;
  const std::size_t len = entries.front().data.size();
  if (len == 0) return 1;
  for (const SequenceEntry& e : entries)
    if (e.data.size() != len) {
      E.error(ERROR, who, Msg::distance_matrix_not_computable);
      return 0;
    }
  if (never_fails && row_threads() > 1 && n > 2) {
    // Rows between two calls of done, which may stop the run.
    constexpr int kRows = 64;
    const auto threads = static_cast<std::size_t>(row_threads());
    std::vector<Work> scratch(threads, work);
    std::vector<int> highest(threads, 0);
    for (int c0 = 0; c0 < n; c0 += kRows) {
      const int c1 = std::min(n, c0 + kRows);
      for_row_blocks(c1 - c0, 1, [&](int first, int last, int worker) {
        Work& w = scratch[static_cast<std::size_t>(worker)];
        int& top = highest[static_cast<std::size_t>(worker)];
        for (int i = c0 + first; i < c0 + last; ++i) {
          const std::string_view s1 = entries[static_cast<std::size_t>(i)].data;
          for (int j = 0; j < i; ++j) {
            pair(s1, entries[static_cast<std::size_t>(j)].data, w);
            const float D = static_cast<float>(w.distance * m);
            put(i, j, D, w.variance);
            raise_max_distance(top, D);
          }
        }
      });
      for (int i = c0; i < c1; ++i)
        if (!done(i)) return 0;
    }
    // The largest of the threads' largest; -1 (too large for an int) from any thread stays.
    for (const int top : highest)
      if (top < 0 || (max_distance >= 0 && top > max_distance)) max_distance = top;
    pair(entries[static_cast<std::size_t>(n - 1)].data, entries[static_cast<std::size_t>(n - 2)].data, work);
    return 1;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      if (!pair(entries[static_cast<std::size_t>(i)].data, entries[static_cast<std::size_t>(j)].data, work)) {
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
