#include "engine/data/shared_name.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr std::uint32_t kFirstLong = 257;
// Longer names are numbered in chunks that never move, so reading one needs no lock while
// another thread adds names.
constexpr std::uint32_t kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunks = 1u << 16;

// Empty and one-character names (nucleotides, RFLP states, missing data) need neither lock nor hash.
const std::array<std::string, kFirstLong>& short_names() {
  static const auto* table = [] {
    auto* t = new std::array<std::string, kFirstLong>;
    for (int c = 0; c < 256; ++c) (*t)[static_cast<std::size_t>(c) + 1] = std::string(1, static_cast<char>(c));
    return t;
  }();
  return *table;
}

struct LongNames {
  std::mutex mutex;
  // Keys view the texts held in the chunks.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::uint32_t count = 0;
  std::unique_ptr<std::atomic<std::string*>[]> chunks = std::make_unique<std::atomic<std::string*>[]>(kChunks);
};

// Never destroyed: names in static storage may outlive it.
LongNames& long_names() {
  static auto* table = new LongNames;
  return *table;
}

}  // namespace

std::uint32_t SharedName::intern(std::string_view s) {
  if (s.empty()) return 0;
  if (s.size() == 1) return static_cast<unsigned char>(s[0]) + 1u;
  LongNames& t = long_names();
  const std::lock_guard<std::mutex> lock(t.mutex);
  if (const auto found = t.ids.find(s); found != t.ids.end()) return found->second;
  const std::uint32_t n = t.count;
  if (n >= kChunks * kChunkSize) throw std::bad_alloc();
  std::atomic<std::string*>& chunk = t.chunks[n >> kChunkBits];
  std::string* slots = chunk.load(std::memory_order_relaxed);
  if (slots == nullptr) {
    slots = new std::string[kChunkSize];
    chunk.store(slots, std::memory_order_release);
  }
  std::string& text = slots[n & (kChunkSize - 1)];
  text.assign(s);
  t.ids.emplace(std::string_view(text), n + kFirstLong);
  ++t.count;
  return n + kFirstLong;
}

const std::string& SharedName::text(std::uint32_t id) {
  if (id < kFirstLong) return short_names()[id];
  const std::uint32_t n = id - kFirstLong;
  return long_names().chunks[n >> kChunkBits].load(std::memory_order_acquire)[n & (kChunkSize - 1)];
}
