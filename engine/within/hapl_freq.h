#pragma once
// Haplotype (or group) counts of a sample, and the sorted list of them that the neutrality tests use.
#include <ostream>
#include <vector>

class AHaplFreq {
public:
  AHaplFreq() = default;
  AHaplFreq(float a, float b, float c = 0.0f, float d = 0.0f) : first(a), second(b), third(c), fourth(d) {}

  // Adds the other record's first and second values.
  AHaplFreq& operator+=(const AHaplFreq& other);
  // Over I accumulated simulations of samples of n genes: mean relative frequency and its s.d.
  // (first, second), mean count and its s.d. (third, fourth); all 0 when n is 0.
  void calc_mean_freq(const int& I, const int& n);

  float first = 0.0f;
  float second = 0.0f;
  float third = 0.0f;
  float fourth = 0.0f;
};

std::ostream& operator<<(std::ostream& os, const AHaplFreq& f);

// Owns its records, kept by decreasing first value; a new record goes after the equal ones.
class AHaplFreqList {
public:
  explicit AHaplFreqList(int capacity = 0);

  void add(const AHaplFreq& f);
  int size() const { return static_cast<int>(items_.size()); }
  const AHaplFreq& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  AHaplFreq& operator[](int i) { return items_[static_cast<std::size_t>(i)]; }
  void clear() { items_.clear(); }

private:
  std::vector<AHaplFreq> items_;
};
