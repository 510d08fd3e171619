/*
 * Hands out fixed-size slots from large blocks under one mutex. Returned slots form a linked list
 * that is used up before new space is cut from the current block, and a new block is added only
 * when both are exhausted.
 */
#include "engine/data/slot_pool.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

}  // namespace

SlotPool::SlotPool(std::size_t slot_size, std::size_t alignment) {
  // Blocks come from operator new[], aligned for any type of at most max_align_t.
  const std::size_t align = std::max(alignment, alignof(FreeSlot));
  // Rounds up to a multiple of the alignment, so neighbouring slots stay aligned: 20 bytes at
  // alignment 8 give 27 / 8 * 8 = 24.
  slot_size_ = (std::max(slot_size, sizeof(FreeSlot)) + align - 1) / align * align;
}

void* SlotPool::allocate() {
  if (!kPooled) return ::operator new(slot_size_);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (free_ != nullptr) {
    FreeSlot* slot = free_;
    free_ = slot->next;
    return slot;
  }
  if (next_ == end_) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
    next_ = blocks_.back().get();
    // Only whole slots count, so next_ meets end_ exactly: slots of 24 bytes leave 16 of the block
    // unused.
    end_ = next_ + kBlockBytes / slot_size_ * slot_size_;
  }
  void* slot = next_;
  next_ += slot_size_;
  return slot;
}

void SlotPool::deallocate(void* p) noexcept {
  if (p == nullptr) return;
  if (!kPooled) {
    ::operator delete(p);
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // The link is stored in the freed slot itself, hence the minimum slot size.
  free_ = new (p) FreeSlot{free_};
}
