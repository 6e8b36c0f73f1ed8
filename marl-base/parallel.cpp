#include "marl-base/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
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

/// One call of `parallel_for`: its caller and the helpers that join it take the indices in turn.
struct Job {
    const std::function<void(size_t)>& body;
    size_t count = 0;
    size_t helpers_wanted = 0;
    size_t helpers_joined = 0;   ///< Under the pool's lock.
    size_t helpers_running = 0;  ///< Under the pool's lock.
    std::atomic<size_t> next = 0;
    std::atomic_flag failed;
    std::exception_ptr failure;

    void run() {
        inside_parallel_for = true;
        try {
            for (size_t i = next++; i < count; i = next++) body(i);
        } catch (...) {
            if (!failed.test_and_set()) failure = std::current_exception();
            next = count;
        }
        inside_parallel_for = false;
    }
};

/// Threads that live as long as the process, so that a call does not wait on starting them: on a busy machine that
/// wait is longer than many of the calls. A job is handed to as many of them as it wants and finds idle; its caller
/// works on it too, so that it never waits on threads busy elsewhere.
class WorkerPool {
public:
    void run(Job& job) {
        if (job.helpers_wanted > 0) offer(job);
        job.run();
        std::unique_lock lock(mutex_);
        std::erase(waiting_, &job);
        finished_.wait(lock, [&] { return job.helpers_running == 0; });
    }

private:
    void offer(Job& job) {
        const std::scoped_lock lock(mutex_);
        // The pool grows to the most helpers that a job has wanted, which `worker_count` bounds.
        try {
            while (workers_.size() < job.helpers_wanted) workers_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            // The threads that did start, and the caller, share the work.
        }
        waiting_.push_back(&job);
        offered_.notify_all();
    }

    void serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            offered_.wait(lock, [&] { return !waiting_.empty(); });
            Job& job = *waiting_.front();
            if (++job.helpers_joined == job.helpers_wanted) waiting_.pop_front();
            ++job.helpers_running;
            lock.unlock();
            job.run();
            lock.lock();
            if (--job.helpers_running == 0) finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable offered_;
    std::condition_variable finished_;
    std::deque<Job*> waiting_;
    std::vector<std::jthread> workers_;
};

/// Never destroyed: a thread that the process leaves running at its exit may still be inside a call.
WorkerPool& worker_pool() {
    static auto* const pool = new WorkerPool;
    return *pool;
}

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
    Job job{.body = body, .count = count, .helpers_wanted = std::min(worker_count(), count) - 1};
    worker_pool().run(job);
    if (job.failure) std::rethrow_exception(job.failure);
}

void parallel_batches(size_t count, size_t batch, const std::function<void(size_t, size_t)>& body) {
    parallel_for(div_ceil(count, batch), [&](size_t i) { body(i * batch, std::min(count, (i + 1) * batch)); });
}

}  // namespace marl
