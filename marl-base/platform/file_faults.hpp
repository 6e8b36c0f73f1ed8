#pragma once

#include <cstdint>
#include <functional>

#include "marl-base/result.hpp"

// A count of the file operations that change something (create, write, flush, rename, remove, folder create and
// remove), and a failure made on purpose at one of them. Only tests arm it: they cut an operation short at each of
// its points in turn, and look at what is left.

namespace marl {

struct FileFaults {
    uint64_t fail_at = 0;    ///< the operation that fails, counted from 1 since arming; 0 for none
    bool and_after = false;  ///< every later one fails too, as after a kill
    /// Runs before each operation with its number, as another process acting while this one waits there would.
    std::function<void(uint64_t)> before;
};

void arm_file_faults(FileFaults faults);
void disarm_file_faults();
/// Since the last arming.
[[nodiscard]] uint64_t file_operations_counted();

/// Called at the start of each changing operation; fails when it is the armed one.
[[nodiscard]] IoResult<> file_operation_point();

}  // namespace marl
