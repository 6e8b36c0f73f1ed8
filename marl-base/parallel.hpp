#pragma once

#include <cstddef>
#include <functional>

namespace marl {

/// How many threads `parallel_for` uses: one a processor that the process may run on.
[[nodiscard]] size_t worker_count();
/// Overrides that number, to show that an output does not depend on it; 0 restores it.
void set_worker_count(size_t count);

/// Calls `body(i)` for each i below `count`, on several threads and in no set order, and returns when all are done.
/// Indices are handed out one by one, so make each worth a few microseconds at least: a row, a tile, a batch.
/// A nested call runs on its caller's thread. An exception from `body` is thrown again here.
void parallel_for(size_t count, const std::function<void(size_t)>& body);

/// `parallel_for` over the ranges [begin, end) of at most `batch` indices that cover 0 to `count`.
void parallel_batches(size_t count, size_t batch, const std::function<void(size_t begin, size_t end)>& body);

}  // namespace marl
