#include "marl-base/platform/file_faults.hpp"

#include <atomic>

namespace marl {
namespace {

std::atomic<bool> armed = false;
std::atomic<uint64_t> counted = 0;
std::atomic<uint64_t> fail_at = 0;
std::atomic<bool> and_after = false;

}  // namespace

void arm_file_faults(FileFaults faults) {
    fail_at = faults.fail_at;
    and_after = faults.and_after;
    counted = 0;
    armed = true;
}

void disarm_file_faults() { armed = false; }

uint64_t file_operations_counted() { return counted; }

IoResult<> file_operation_point() {
    if (!armed.load(std::memory_order_relaxed)) return {};
    const uint64_t number = ++counted;
    const uint64_t failing = fail_at;
    if (failing == 0 || number < failing || (number > failing && !and_after)) return {};
    return std::unexpected(io_error(std::errc::io_error));
}

}  // namespace marl
