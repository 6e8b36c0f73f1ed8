#include "brix-app/library/leftovers.hpp"

namespace brix::app {

void clear_library_leftovers(const StageLibrary& library) {
    // Another Stagewright that holds the lock is writing: what is unfinished may be its own.
    const auto lock = lock_folder(library.folder, library_lock_name);
    if (lock && *lock) std::ignore = remove_unfinished_stages(library);
}

}  // namespace brix::app
