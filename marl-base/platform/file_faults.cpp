/*
 * Numbers file operations while armed, and can make chosen ones fail with an I/O error.
 * `arm_file_faults` stores the settings and restarts the count; `file_operation_point` then counts
 * each operation, calls the watcher and the action, and decides the outcome.
 */
#include "marl-base/platform/file_faults.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace marl {
namespace {

std::atomic<bool> armed = false;
std::atomic<uint64_t> counted = 0;
std::atomic<uint64_t> fail_at = 0;
std::atomic<bool> and_after = false;
std::mutex before_lock;
std::shared_ptr<const std::function<void(uint64_t)>> before;
std::shared_ptr<const std::function<void(const FileChange&)>> watch;

}  // namespace

void arm_file_faults(FileFaults faults) {
    fail_at = faults.fail_at;
    and_after = faults.and_after;
    {
        // The two functions are replaced under one lock, so an operation never picks up one from
        // each arming.
        const std::lock_guard lock(before_lock);
        before =
            faults.before ? std::make_shared<const std::function<void(uint64_t)>>(std::move(faults.before)) : nullptr;
        watch = faults.watch ? std::make_shared<const std::function<void(const FileChange&)>>(std::move(faults.watch))
                             : nullptr;
    }
    // Reset before `armed` is set, so that the first operation after arming has number 1.
    counted = 0;
    armed = true;
}

// The count stays readable after this, until the next arming.
void disarm_file_faults() { armed = false; }

uint64_t file_operations_counted() { return counted; }

IoResult<> file_operation_point(FileChange::Kind kind, const Path& path, const Path& to) {
    // What the actions themselves do is not counted.
    thread_local bool acting = false;
    if (!armed.load(std::memory_order_relaxed) || acting) return {};
    const uint64_t number = ++counted;
    // The copied pointers keep both functions alive if another thread arms anew, and let them run
    // without the lock held.
    const auto [watcher, action] = [] {
        const std::lock_guard lock(before_lock);
        return std::pair(watch, before);
    }();
    acting = true;
    if (watcher) (*watcher)(FileChange{kind, path, to});
    if (action) (*action)(number);
    acting = false;
    const uint64_t failing = fail_at;
    // With `fail_at` 3, operation 3 alone fails, or 3 and all later ones with `and_after`; 0 fails
    // none.
    if (failing == 0 || number < failing || (number > failing && !and_after)) return {};
    return std::unexpected(io_error(std::errc::io_error));
}

}  // namespace marl
