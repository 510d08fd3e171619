#pragma once
// Objects of one size carved from large blocks. The allele data base of a DNA project holds a
// locus object per site and an allele object per site and state, millions of small objects on
// which the allocator's own bookkeeping would add a third. Freed slots are reused, blocks are
// kept until the process ends. Address-sanitizer builds allocate each object on its own, so that
// use after free is still found.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

class SlotPool {
public:
  // Slots of slot_size bytes at multiples of alignment (at least a pointer's).
  SlotPool(std::size_t slot_size, std::size_t alignment);
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;

  void* allocate();
  void deallocate(void* p) noexcept;

private:
  struct FreeSlot {
    FreeSlot* next;
  };

  std::mutex mutex_;
  std::size_t slot_size_;
  FreeSlot* free_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::vector<std::unique_ptr<char[]>> blocks_;
};

// Class-specific allocation of T from the pool of its size; other sizes (a derived class) go to
// the global allocator. The pool is never destroyed: objects in static storage may outlive it.
template <class T>
SlotPool& pool_of() {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  static SlotPool* pool = new SlotPool(sizeof(T), alignof(T));
  return *pool;
}

template <class T>
void* pooled_new(std::size_t size) {
  return size == sizeof(T) ? pool_of<T>().allocate() : ::operator new(size);
}

template <class T>
void pooled_delete(void* p, std::size_t size) noexcept {
  if (size == sizeof(T))
    pool_of<T>().deallocate(p);
  else
    ::operator delete(p);
}
