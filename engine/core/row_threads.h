#pragma once
// Rows of a matrix computed by several threads. Each row is computed by the same code whatever
// thread takes it, so results never depend on the number of threads.
#include <functional>

// Threads used by for_row_blocks: the machine's, at most 8, unless set.
int row_threads();
// 0 restores the default.
void set_row_threads(int n);

// Calls work(first, last, worker) for consecutive blocks [first, last) of `block` rows that cover
// 0 .. n - 1, the later (longer) rows of a triangle first; worker is below row_threads() and
// tells a thread's own scratch space. Runs on the calling thread alone when one thread is used
// or there are few rows.
void for_row_blocks(int n, int block, const std::function<void(int, int, int)>& work);
