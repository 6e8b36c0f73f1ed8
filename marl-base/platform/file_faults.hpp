#pragma once

#include <cstdint>
#include <functional>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// A count of the file operations that change something (create, write, flush, rename, remove, folder create, remove
// and flush), and a failure made on purpose at one of them. Only tests arm it: they cut an operation short at each of
// its points in turn, and look at what is left, or follow what each operation does.

namespace marl {

/// What a changing operation is about to do.
struct FileChange {
    enum class Kind {
        Create,  ///< opens a file for writing, made where missing
        Write,
        Flush,  ///< the file's bytes to the disk
        Rename,
        Remove,
        CreateFolder,
        RemoveFolder,
        FlushFolder,  ///< the names in the folder to the disk
    };
    Kind kind;
    const Path& path;  ///< the file or folder; for a rename, the name it leaves
    const Path& to;    ///< for a rename, the name it takes; empty otherwise
};

struct FileFaults {
    uint64_t fail_at = 0;    ///< the operation that fails, counted from 1 since arming; 0 for none
    bool and_after = false;  ///< every later one fails too, as after a kill
    /// Runs before each operation with its number, as another process acting while this one waits there would.
    std::function<void(uint64_t)> before;
    /// Runs before each operation, before `before`, with what it does: for a test that tells from them what a cut of
    /// the power would leave, which no kill shows, since the system keeps what was written but not flushed.
    std::function<void(const FileChange&)> watch;
};

void arm_file_faults(FileFaults faults);
void disarm_file_faults();
/// Since the last arming.
[[nodiscard]] uint64_t file_operations_counted();

/// Called at the start of each changing operation, which it describes; fails when it is the armed one.
[[nodiscard]] IoResult<> file_operation_point(FileChange::Kind kind, const Path& path, const Path& to = {});

}  // namespace marl
