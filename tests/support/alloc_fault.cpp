// Entry of the fault-injection builds of the engines: the allocation functions are replaced so
// that, with ALLOC_FAIL_AT=N in the environment, the N-th allocation from the start of main
// fails (std::bad_alloc, or null for the nothrow forms); with ALLOC_COUNT_FILE=path, the number
// of allocations made by main is written there when main returns. The failing allocation writes
// its call stack to standard error. ENGINE_VARIANT names the variant of the entry.
#include <execinfo.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/run/entry.h"

namespace {

std::atomic<long> allocations{0};
std::atomic<bool> armed{false};
long fail_at = 0;

void* allocate(std::size_t size, std::size_t alignment) {
  if (armed.load(std::memory_order_relaxed) && ++allocations == fail_at) {
    // Where it failed, for the test's message (the C library's allocator serves this).
    void* frames[32];
    std::fputs("allocation failed here:\n", stderr);
    backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
    return nullptr;
  }
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* p = allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t n) { return allocate_or_throw(n, kPlain); }
void* operator new[](std::size_t n) { return allocate_or_throw(n, kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

int main() {
  if (const char* at = std::getenv("ALLOC_FAIL_AT")) fail_at = std::atol(at);
  armed = true;
  const int status = run_engine(ENGINE_VARIANT);
  armed = false;
  if (const char* path = std::getenv("ALLOC_COUNT_FILE")) {
    if (std::FILE* f = std::fopen(path, "w")) {
      std::fprintf(f, "%ld\n", allocations.load());
      std::fclose(f);
    }
  }
  return status;
}
