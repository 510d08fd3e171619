// Sums of squares of the whole job from the population SSD matrix, by group: the same sums the
// designs form themselves, kept for callers of the job.
#include "engine/between/amova.h"
#include "engine/data/population.h"

void Amova::compute_SSDWP() {
  SSDWP = 0.0;
  for (const auto& group : GroupPopulations)
    for (const Population* p : group)
      if (p->sample_size > 0.0f) SSDWP += p->ssd_wp / p->sample_size;
}

void Amova::compute_SSDG_SSDAG() {
  const std::size_t K = GroupPopulations.size();
  for (std::size_t g = 0; g < K; ++g) {
    const auto& group = GroupPopulations[g];
    for (std::size_t h = g; h < K; ++h) {
      const auto& other = GroupPopulations[h];
      double sum = 0.0;
      for (std::size_t i = 0; i < group.size(); ++i) {
        const int a = group[i]->sample_number;
        for (std::size_t j = g == h ? i : 0; j < other.size(); ++j) sum += PopSSDMatrix(a, other[j]->sample_number);
      }
      GroupSSDMatrix(static_cast<int>(h), static_cast<int>(g)) = static_cast<float>(sum);
      if (g == h) GroupSSD[g] = GroupGeneCopies[g] > 0.0 ? sum / GroupGeneCopies[g] : 0.0;
    }
  }
  compute_SSDAG();
}

void Amova::compute_SSDAG() {
  double within_groups = 0.0;
  for (double v : GroupSSD) within_groups += v;
  SSDAG = TotalGeneCopies > 0.0 ? RawTotalSSD / TotalGeneCopies - within_groups : 0.0;
}

void Amova::compute_SSDAP() {
  SSDAP = 0.0;
  for (double v : GroupSSD) SSDAP += v;
  SSDAP -= SSDWP;
}
