#include "engine/data/shared_name.h"

#include <array>
#include <mutex>
#include <unordered_set>

namespace {

// Empty and one-character names (nucleotides, RFLP states, missing data) need neither lock nor hash.
const std::array<std::string, 256>& short_names() {
  static const auto* table = [] {
    auto* t = new std::array<std::string, 256>;
    for (int c = 0; c < 256; ++c) (*t)[static_cast<std::size_t>(c)] = std::string(1, static_cast<char>(c));
    return t;
  }();
  return *table;
}

const std::string& empty_name() {
  static const auto* empty = new std::string;
  return *empty;
}

struct LongNames {
  std::mutex mutex;
  // Node based: the strings keep their addresses when the set grows.
  std::unordered_set<std::string> names;
};

// Never destroyed: names in static storage may outlive it.
LongNames& long_names() {
  static auto* table = new LongNames;
  return *table;
}

}  // namespace

const std::string* SharedName::intern(std::string_view s) {
  if (s.empty()) return &empty_name();
  if (s.size() == 1) return &short_names()[static_cast<unsigned char>(s[0])];
  LongNames& t = long_names();
  std::lock_guard<std::mutex> lock(t.mutex);
  return &*t.names.emplace(s).first;
}
