#include "brix-app/library/leftovers.hpp"

#include <chrono>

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

namespace {

/// How many times its `wait` a reader waits at most for another whose finishing of a switch goes on changing the sets.
constexpr int max_waits = 30;

/// Whether no `brix` held the folder: what a run cut short there is then finished or undone.
Result<bool> recover_if_free(const Path& folder, const FileSet& set) {
    // A folder that a run never made holds nothing to recover, and cannot be locked; one that is a link by now is no
    // run's of ours.
    const auto held = hold_work_folder(folder);
    if (!held) return true;
    MARL_TRY(const auto lock, lock_folder(*held, brix_lock_name));
    if (!lock) return false;
    MARL_TRY(recover_file_set(*held, set));
    return true;
}

}  // namespace

void recover_unless_held(const Path& folder, const FileSet& set) { std::ignore = recover_if_free(folder, set); }

LibraryResult<> finish_cut_runs(const StageLibrary& library, const StageFolder& stage, std::chrono::milliseconds wait) {
    const std::pair<Path, FileSet> runs[] = {{stage.route_dir(), geo::route_file_set()},
                                             {stage.build_dir(), build_file_set(stage)}};
    const auto cut = [](const std::pair<Path, FileSet>& run) {
        return file_set_state(run.first, run.second) == SetState::Interrupted;
    };
    if (std::ranges::none_of(runs, cut) || !refuse_foreign_folders(library, stage)) return {};
    // Another reader, of this app or of another, holds the stage only while it finishes the switch, which changes the
    // sets as it goes; a job holds it for its whole run, whose brix finishes the switch itself.
    const auto looks = [&] {
        return set_identity(runs[0].first, runs[0].second) ^ set_identity(runs[1].first, runs[1].second);
    };
    uint64_t seen = looks();
    const auto start = std::chrono::steady_clock::now();
    auto given_up = start + wait;
    const auto last = start + max_waits * wait;
    while (std::ranges::any_of(runs, cut)) {
        const auto stage_lock = lock_stage(library, stage);
        if (!stage_lock) return library_error(stage_lock.error());
        if (*stage_lock) {
            std::optional<std::string> failed;
            for (const auto& run : runs) {
                if (!cut(run)) continue;
                // A journal that no switch wrote goes, and the set stands as its keys say: all that a reader needs.
                auto done = recover_if_free(run.first, run.second);
                if (!done && &run == &runs[0]) failed = done.error().text();
            }
            // A build that stays cut is none; a route, until the brix at work in its folder finishes it.
            if (!cut(runs[0])) return {};
            if (failed) return detailed_library_failure("bibliotheque", "bibliothèque", *failed);
        }
        const auto now = std::chrono::steady_clock::now();
        if (const uint64_t looked = looks(); looked != seen) {
            seen = looked;
            given_up = now + wait;
        }
        if (now >= given_up || now >= last) {
            return cut(runs[0]) ? busy_stage_error() : LibraryResult<>{};
        }
        library.clock->wait(0.02);
    }
    return {};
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
