#include "brix-app/library/leftovers.hpp"

#include "brix-app/library/ids.hpp"
#include "marl-base/file.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-stage/stage.hpp"

namespace brix::app {

IoResult<Folder> hold_work_folder(const Path& folder) {
    MARL_TRY(const Folder parent, open_folder_itself(folder.has_parent_path() ? folder.parent_path() : Path(".")));
    MARL_TRY(Folder held, parent.open_folder(path_text(folder.filename())));
    return std::move(held).named(folder);
}

void recover_unless_held(const Path& folder, const FileSet& set) {
    // A folder that a run never made holds nothing to recover, and cannot be locked; one that is a link by now is no
    // run's of ours.
    const auto held = hold_work_folder(folder);
    if (!held) return;
    const auto lock = lock_folder(*held, brix_lock_name);
    if (lock && *lock) std::ignore = recover_file_set(*held, set);
}

void remove_made_output(OutputFolders& held) {
    if (!held.made || !held.output) return;
    std::vector<MadeFolder> made;
    made.push_back(*std::move(held.made));
    held.made.reset();
    auto lock = lock_folder(*held.output, brix_lock_name);
    if (!lock || !*lock) return;
    const auto names = held.output->list();
    if (!names || names->size() != 1 || names->front() != brix_lock_name) return;
    std::ignore = held.output->remove(brix_lock_name);
    held.output.reset();  // let go of before its removal, which Windows refuses for a folder held open
    std::vector<MadeFolder> left = remove_made_folders(std::move(made));
    lock->reset();
    // Where the lock file went only once closed.
    if (!left.empty()) std::ignore = remove_made_folders(std::move(left));
}

FileSet build_file_set(const StageFolder& stage) { return stage::stage_file_set(game_speciale_id(stage.id)); }

void clear_library_leftovers(const StageLibrary& library) {
    // Another Stagewright that holds the lock is writing: what is unfinished may be its own.
    const auto lock = lock_folder(library.folder, library_lock_name);
    const bool documents_ours = lock && *lock;
    if (documents_ours) std::ignore = remove_unfinished_stages(library);
    for (const StageFolder& stage : list_stages(library)) {
        // What stands behind a link, or in a folder of the game mounted there, is no run's of ours.
        if (!refuse_foreign_folders(library, stage)) continue;
        if (documents_ours) std::ignore = recover_stage_documents(library, stage);
        recover_unless_held(stage.build_dir(), build_file_set(stage));
        recover_unless_held(stage.route_dir(), geo::route_file_set());
    }
}

}  // namespace brix::app
