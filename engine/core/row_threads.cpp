/*
 * Cuts a range of rows into blocks and lets the calling thread and a pool take them from one
 * shared atomic counter. A thread that finishes early takes the next block, so uneven rows balance
 * out. The locals are shared by reference, so every thread must be joined before the function
 * returns or rethrows.
 */
#include "engine/core/row_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {
std::atomic<int> chosen_threads{0};
}

int row_threads() {
  const int n = chosen_threads.load();
  if (n > 0) return n;
  const unsigned hw = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown, and the clamp makes that 1.
  return std::clamp(static_cast<int>(hw), 1, 8);
}

void set_row_threads(int n) { chosen_threads.store(n > 0 ? n : 0); }

void for_row_blocks(int n, int block, const std::function<void(int, int, int)>& work) {
  if (n <= 0) return;
  if (block < 1) block = 1;
  // Rounds up: 10 rows in blocks of 4 make 3 blocks.
  const int blocks = (n + block - 1) / block;
  const int threads = std::min(row_threads(), blocks);
  std::atomic<int> next{0};
  // The first exception of any thread stops the blocks not yet taken and reaches the caller once
  // every thread has ended.
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto fail = [&] {
    // Later fetches then give a number of at least blocks, which ends each loop.
    next = blocks;
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure) failure = std::current_exception();
  };
  auto run = [&](int worker) {
    try {
      for (int b = next++; b < blocks; b = next++) {
        // Counts from the end: with 10 rows and blocks of 4, b = 0 gives [8, 10), then come [4, 8)
        // and [0, 4).
        const int first = (blocks - 1 - b) * block;
        work(first, std::min(n, first + block), worker);
      }
    } catch (...) {
      fail();
    }
  };
  std::vector<std::thread> pool;
  if (threads > 1) {
    // An exception leaving here with threads running would destroy joinable threads and end the
    // program.
    try {
      pool.reserve(static_cast<std::size_t>(threads - 1));
      for (int t = 1; t < threads; ++t) pool.emplace_back(run, t);
    } catch (const std::system_error&) {
      // Fewer threads: the calling thread takes what is left.
    } catch (...) {
      fail();
    }
  }
  run(0);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}
