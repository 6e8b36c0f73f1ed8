/*
 * Replaces an application's files with those of a release, in a way that can be undone. The plan
 * is a journal with one entry for each file to place or take away. Carrying it out checks the
 * staged copies, sets up what an undo needs, moves the files one by one, reads them back and
 * writes the installed envelope last. If a step fails once the setup is done, the undo works from
 * the folder alone, through the journal stored there.
 */
#include "brix-update/switch.hpp"

#include <algorithm>
#include <set>

#include "brix-update/check.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

bool is_program(std::string_view chemin) {
    return !chemin.contains('.') || chemin.ends_with(".exe") || chemin.ends_with(".dll");
}

/// A folder that gives way to a file goes to the backups whole. An entry for something in it could never be undone,
/// since that file then stands where its folder must be.
bool is_at_or_under(const std::set<std::string>& paths, std::string chemin) {
    while (!paths.contains(chemin) && chemin.contains('/')) chemin.resize(chemin.rfind('/'));
    // The loop stops at a hit or at the first segment: with "lib" in the set, "lib/x.dll" is cut
    // to "lib" and found.
    return paths.contains(chemin);
}

// Names are compared in lower case, so a file that only changes case is not retired; on a disk
// that ignores case, that would take the new file away. Without a readable installed manifest the
// list is empty.
UpdateResult<std::vector<SwitchEntry>> obsolete_files(const UpdateContext& context, const UpdateManifest& manifest) {
    std::set<std::string> kept;
    for (const ManifestFile& file : manifest.fichiers) kept.insert(ascii_lower(file.chemin));
    std::vector<SwitchEntry> entries;
    const UpdateManifest installed = read_installed_envelope(context).value_or(UpdateManifest());
    for (const ManifestFile& file : installed.fichiers) {
        if (is_at_or_under(kept, ascii_lower(file.chemin))) continue;
        MARL_TRY(const Path target, context.app_folder.resolve_app_path(file.chemin));
        // An entry without content only takes its file away, so a file that is already gone needs
        // none.
        if (stands_at(target)) entries.push_back({.chemin = file.chemin, .existait = true});
    }
    return entries;
}

/// Everything that an undo will need. The application's files are not touched yet.
UpdateResult<> prepare_undo(const AppFolder& folder, const SwitchJournal& journal) {
    // One that an earlier switch left would vouch for this one, even if it stopped halfway.
    MARL_TRY(folder.remove_path(folder.trial_file()));
    MARL_TRY(folder.remove_path(folder.backup_folder()));
    MARL_TRY(folder.make_folder(folder.backup_folder()));
    // Removed even when nothing replaces it, so that its absence means there was no installed
    // envelope.
    MARL_TRY(folder.remove_path(folder.previous_file()));
    if (file_info(folder.installed_file())) {
        MARL_TRY(const std::string installed, read_update_file(folder.installed_file(), max_envelope_bytes));
        MARL_TRY(folder.write_file_atomic(folder.previous_file(), installed));
    }
    // The journal comes last: once it can be found, the backup folder is empty and ready and the
    // previous envelope is saved.
    return write_switch_journal(folder, journal);
}

/// The new file is whole on the disk before the old one moves: the target is absent only between two renames.
UpdateResult<> switch_entry(const AppFolder& folder, const SwitchEntry& entry) {
    MARL_TRY(const Path target, folder.resolve_app_path(entry.chemin));
    const Path copy = maj_tmp_path(target);
    if (entry.content) {
        MARL_TRY(folder.make_parent_folders(folder.root, entry.chemin));
        MARL_TRY(folder.copy_file(folder.staged_copy(*entry.content), copy));
        // The right to run is given to the copy, so the program never stands under its real name
        // without it.
        if (is_program(entry.chemin)) MARL_TRY(on_disk(copy, make_executable(copy)));
    }
    if (entry.existait && stands_at(target)) {
        MARL_TRY(folder.make_parent_folders(folder.backup_folder(), entry.chemin));
        MARL_TRY(folder.rename_with_retries(target, folder.backup_path(entry.chemin)));
    }
    return entry.content ? folder.rename_with_retries(copy, target) : UpdateResult<>();
}

// The installed envelope is written only after every placed file has been read back, so it does
// not name a version whose files failed that check.
UpdateResult<> switch_files(const AppFolder& folder, const SwitchJournal& journal, const UpdateEnvelope& envelope) {
    for (const SwitchEntry& entry : journal.entrees) MARL_TRY(switch_entry(folder, entry));
    for (const SwitchEntry& entry : journal.entrees) {
        if (!entry.content) continue;
        MARL_TRY(const Path target, folder.resolve_app_path(entry.chemin));
        if (!file_matches(target, *entry.content))
            return error_about("empreinte", "{} : fichier posé altéré", entry.chemin);
    }
    return folder.write_file_atomic(folder.installed_file(), envelope_to_json(envelope).text());
}

UpdateFailure combine_undo_error(const UpdateError& step, const UpdateError& undo) {
    return update_error("defaire", format("{} ; retour arrière impossible : {}", step.message, undo.message),
                        {step.message, undo.message});
}

}  // namespace

UpdateResult<SwitchJournal> plan_switch(const UpdateContext& context, const UpdateManifest& manifest) {
    const AppFolder& folder = context.app_folder;
    SwitchJournal journal{version_text(version_in_place(context)), version_text(manifest.version)};
    MARL_TRY(const auto changed, changed_files(folder, manifest.fichiers));
    for (const auto& [chemin, content] : changed) {
        // Noted before any file moves, since afterwards a placed file and one that was there
        // before look the same.
        journal.entrees.push_back({chemin, content, stands_at(folder.root / to_path(chemin))});
    }
    MARL_TRY(const auto obsolete, obsolete_files(context, manifest));
    journal.entrees.insert(journal.entrees.end(), obsolete.begin(), obsolete.end());
    // The partition is stable, so each group keeps its order: app.exe, data/a.txt, gone.dll
    // becomes app.exe, gone.dll, data/a.txt.
    std::ranges::stable_partition(journal.entrees, is_program, &SwitchEntry::chemin);
    return journal;
}

const SwitchEntry* first_bad_copy(const AppFolder& folder, const SwitchJournal& journal) {
    for (const SwitchEntry& entry : journal.entrees) {
        if (entry.content && !file_matches(folder.staged_copy(*entry.content), *entry.content)) return &entry;
    }
    return nullptr;
}

UpdateResult<> apply_switch(const AppFolder& folder, const SwitchJournal& journal, const UpdateEnvelope& envelope) {
    if (const SwitchEntry* entry = first_bad_copy(folder, journal)) {
        return error_about("empreinte", "{} : copie absente ou altérée", entry->chemin);
    }
    // A failure up to here returns without an undo, because no application file has moved.
    MARL_TRY(prepare_undo(folder, journal));
    const auto switched = switch_files(folder, journal, envelope);
    if (switched) return {};

    if (const auto undone = undo_switch_journal(folder); !undone)
        return combine_undo_error(switched.error(), undone.error());
    // The previous envelope goes only once the journal is gone; a journal that could not be
    // removed may still lead to an undo that needs it.
    if (folder.remove_path(folder.journal_file())) folder.discard({folder.previous_file()});
    return switched;
}

}  // namespace brix::update
