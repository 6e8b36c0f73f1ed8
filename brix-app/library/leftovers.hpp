#pragma once

#include <chrono>

#include "brix-app/library/library.hpp"
#include "marl-base/file_set.hpp"

// What runs that were cut short leave in the library: by a kill of Stagewright, of a `brix` that it started, or of the
// machine.

namespace brix::app {

/// The lock file that each `brix` holds in the folder that it writes.
inline constexpr std::string_view brix_lock_name = ".brix-verrou";

/// A stage's build or route folder, held: the folder at its name, in the folder at its parent's name, neither a link.
/// Whatever the names lead to once it is held, what is locked, read and changed through the hold stays in that folder.
[[nodiscard]] IoResult<Folder> hold_work_folder(const Path& folder);

/// Finishes or undoes what a run cut short left of `set` in `folder`, as the next `brix` run into the folder would,
/// under the folder's lock. Nothing when a `brix` holds the lock: it is running, and does so itself.
void recover_unless_held(const Path& folder, const FileSet& set);

/// Takes away the output folder that `make_output_folder` made for a job that did not end well, where it holds nothing
/// but the lock file of a `brix` that has ended, as a `brix` that made the folder itself would: the stage is left with
/// no folder where none stood. Nothing when a `brix` holds the lock, or another folder took the name.
void remove_made_output(OutputFolders& held);

/// The set that a build writes into the stage's `construit` folder: its container and side files.
[[nodiscard]] FileSet build_file_set(const StageFolder& stage);

/// For a request that reads the stage's route or build: finishes or undoes first what a killed run left of them, as the
/// start does, where no job of any Stagewright holds the stage and no `brix` the folder. Another reader holds them
/// only while it finishes them, which it waits for, up to `wait` after the sets last changed. A route set that stays
/// cut is none for the reader, and refused "deja-en-cours": the work at hand finishes it. A stage behind a link, or in
/// the game's folders, is no run's of ours: it is left as it stands.
[[nodiscard]] LibraryResult<> finish_cut_runs(const StageLibrary& library, const StageFolder& stage,
                                              std::chrono::milliseconds wait = std::chrono::seconds(1));

/// At start, before anything is served: removes the folders of stage creations cut short, when no other Stagewright
/// writes into the library, and finishes or undoes what killed runs left of each stage's build and route.
void clear_library_leftovers(const StageLibrary& library);

}  // namespace brix::app
