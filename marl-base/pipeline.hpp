#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "marl-base/parallel.hpp"
#include "marl-base/result.hpp"

namespace marl {

/// Calls `consume(i, produce(i))` for each i below `count`. The producing is spread over every processor; the consuming
/// goes on meanwhile, one call at a time and in order, on any of the threads. At most `window` products exist at once.
/// The first failure of `consume`, which returns a `Result<>`, ends the work and is returned.
template <class Produce, class Consume>
[[nodiscard]] Result<> run_pipeline(size_t count, size_t window, const Produce& produce, const Consume& consume) {
    std::vector<std::optional<decltype(produce(count))>> products(count);
    std::mutex mutex;
    std::condition_variable progress;
    size_t consumed = 0;
    bool stopped = false;
    Result<> outcome;

    const auto work = [&](size_t index) {
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return stopped || index < consumed + window; });
        if (stopped) return;
        lock.unlock();
        auto product = produce(index);
        lock.lock();
        products[index] = std::move(product);

        // Whoever makes the product that is waited for consumes it, and all those that are ready behind it.
        for (; !stopped && index == consumed && index < count && products[index]; ++index) {
            lock.unlock();
            outcome = consume(index, std::move(*products[index]));
            products[index].reset();
            lock.lock();
            stopped |= !outcome;
            ++consumed;
            progress.notify_all();
        }
    };
    parallel_for(count, [&](size_t index) {
        try {
            work(index);
        } catch (...) {
            const std::lock_guard lock(mutex);
            stopped = true;
            progress.notify_all();
            throw;
        }
    });
    return outcome;
}

}  // namespace marl
