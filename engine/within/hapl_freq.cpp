/*
 * Accumulates counts and their squares in a record's first two values, turns them in place into
 * means and deviations, prints a record as one table row, and inserts records into a list in
 * decreasing order.
 */
#include "engine/within/hapl_freq.h"

#include <algorithm>
#include <cmath>

#include "platform/format.h"

AHaplFreq& AHaplFreq::operator+=(const AHaplFreq& other) {
  first += other.first;
  second += other.second;
  return *this;
}

void AHaplFreq::calc_mean_freq(const int& I, const int& n) {
  if (n == 0) {
    first = second = third = fourth = 0.0f;
    return;
  }
  const float fI = static_cast<float>(I);
  third = first / fI;
  // Here first is the sum and second the sum of squares: 10 and 52 over 2 simulations give sqrt(2)
  // = 1.414. One simulation has no spread and gives 0.
  fourth = I < 2 ? 0.0f : std::sqrt((second - first * first / fI) / (fI - 1.0f));
  // The sums are overwritten from here on, so third and fourth must be ready first.
  first = third / static_cast<float>(n);
  second = fourth / static_cast<float>(n);
}

std::ostream& operator<<(std::ostream& os, const AHaplFreq& f) {
  os << fmt::F(12, 7) << f.first << fmt::F(12, 7) << f.second << fmt::F(16, 4) << f.third << fmt::F(12, 4)
     << f.fourth << "\n";
  return os;
}

AHaplFreqList::AHaplFreqList(int capacity) {
  if (capacity > 0) items_.reserve(static_cast<std::size_t>(capacity));
}

void AHaplFreqList::add(const AHaplFreq& f) {
  const auto pos = std::upper_bound(items_.begin(), items_.end(), f,
                                    [](const AHaplFreq& a, const AHaplFreq& b) { return a.first > b.first; });
  items_.insert(pos, f);
}
