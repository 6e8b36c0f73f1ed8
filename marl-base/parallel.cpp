#include "marl-base/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-base/platform/system.hpp"

namespace marl {
namespace {

/// When the system cannot tell how many threads it runs at once.
constexpr size_t assumed_thread_count = 4;

std::atomic<size_t> forced_worker_count = 0;
thread_local bool inside_parallel_for = false;

}  // namespace

size_t worker_count() {
    const size_t forced = forced_worker_count;
    if (forced > 0) return forced;
    return usable_processor_count().value_or(assumed_thread_count);
}

void set_worker_count(size_t count) { forced_worker_count = count; }

void parallel_for(size_t count, const std::function<void(size_t)>& body) {
    if (inside_parallel_for || count < 2) {
        for (size_t i = 0; i < count; ++i) body(i);
        return;
    }

    std::atomic<size_t> next = 0;
    std::atomic_flag failed;
    std::exception_ptr failure;
    const auto work = [&] {
        inside_parallel_for = true;
        try {
            for (size_t i = next++; i < count; i = next++) body(i);
        } catch (...) {
            if (!failed.test_and_set()) failure = std::current_exception();
            next = count;
        }
        inside_parallel_for = false;
    };

    std::vector<std::jthread> threads;
    try {
        for (size_t others = std::min(worker_count(), count) - 1; others > 0; --others) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // The threads that did start, and this one, share the work.
    }
    work();
    threads.clear();
    if (failure) std::rethrow_exception(failure);
}

void parallel_batches(size_t count, size_t batch, const std::function<void(size_t, size_t)>& body) {
    parallel_for(div_ceil(count, batch), [&](size_t i) { body(i * batch, std::min(count, (i + 1) * batch)); });
}

}  // namespace marl
