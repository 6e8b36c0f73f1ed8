/*
 * Stores the journal of a switch and puts the folder back from it. undo_switch_journal reads and
 * checks the whole journal, removes the trial file, undoes the entries in reverse and restores the
 * installed envelope. roll_back_switch adds the word for the page, removes the journal and only
 * then clears the backups. Until the journal is gone, a run that was cut short can be started
 * again from the top.
 */
#include "brix-update/journal.hpp"

#include "brix-update/manifest.hpp"
#include "brix-update/path_rule.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

constexpr uint64_t max_journal_bytes = 4 << 20;
constexpr size_t max_entries = 8192;
constexpr size_t max_version_chars = 48;

// An entry without content is written as a null digest and size 0, which read_entry turns back
// into no content.
Json entry_to_json(const SwitchEntry& entry) {
    return Json::object({
        {"chemin", entry.chemin},
        {"sha256", entry.content ? Json(entry.content->sha256) : Json()},
        {"taille", entry.content ? entry.content->taille : 0},
        {"existait", entry.existait},
    });
}

SwitchEntry read_entry(const Json& item) {
    SwitchEntry entry{.chemin = std::string(item["chemin"].as_string().value_or("")),
                      .existait = item["existait"] == true};
    const std::string digest(item["sha256"].as_string().value_or(""));
    if (digest.size() == 2 * sizeof(Sha256) && from_hex(digest))
        entry.content = {item["taille"].as_u64().value_or(0), digest};
    return entry;
}

// Brings one path back to what it was before the switch. If nothing stood there, a file that the
// switch was to place is removed, and an entry without content needs nothing. If something did,
// its backup is moved back; without a backup the target is left alone, which is what lets a second
// run pass over entries already undone.
UpdateResult<> undo_entry(const AppFolder& folder, const SwitchEntry& entry) {
    MARL_TRY(const Path target, folder.resolve_app_path(entry.chemin));
    folder.discard({maj_tmp_path(target)});
    if (!entry.existait) return entry.content ? folder.remove_path(target) : UpdateResult<>();

    MARL_TRY(const Path backup, folder.resolve_backup_path(entry.chemin));
    if (!stands_at(backup)) return {};  // never moved, or already back
    // One file replaces another in a single step, so that the program is not missing even for a moment.
    if (is_folder(target) || is_folder(backup)) MARL_TRY(folder.remove_path(target));
    // The rename needs the target's folders, which may no longer be there.
    MARL_TRY(folder.make_parent_folders(folder.root, entry.chemin));
    return folder.rename_with_retries(backup, target);
}

/// By a copy: the previous envelope must outlive the journal, or a second undo would take it that there was none.
UpdateResult<> restore_envelope(const AppFolder& folder) {
    // No previous envelope means that there was none before the switch, so the installed one has
    // to go.
    if (!file_info(folder.previous_file())) return folder.remove_path(folder.installed_file());
    MARL_TRY(const std::string previous, read_update_file(folder.previous_file(), max_envelope_bytes));
    return folder.write_file_atomic(folder.installed_file(), previous);
}

}  // namespace

UpdateResult<> write_switch_journal(const AppFolder& folder, const SwitchJournal& journal) {
    const Json document = Json::object(
        {{"de", journal.de}, {"vers", journal.vers}, {"entrees", Json::array_of(journal.entrees, entry_to_json)}});
    return folder.write_file_atomic(folder.journal_file(), document.text());
}

UpdateResult<SwitchJournal> read_switch_journal(const AppFolder& folder) {
    MARL_TRY(const std::string text, read_update_file(folder.journal_file(), max_journal_bytes));
    const auto document = parse_json(text);
    if (!document) return update_error("journal", "journal illisible : " + document.error().words());

    const auto version = [&](std::string_view key) {
        return std::string(first_chars((*document)[key].as_string().value_or(""), max_version_chars));
    };
    SwitchJournal journal{version("de"), version("vers")};
    const auto items = (*document)["entrees"].items();
    for (const Json& item : items.first(std::min(items.size(), max_entries))) {
        journal.entrees.push_back(read_entry(item));
        // Paths are checked while reading, so one bad path refuses the journal before the undo has
        // changed anything.
        if (!check_update_path(journal.entrees.back().chemin))
            return update_error("journal", "journal de bascule altéré");
    }
    return journal;
}

UpdateResult<SwitchJournal> undo_switch_journal(const AppFolder& folder) {
    MARL_TRY(SwitchJournal journal, read_switch_journal(folder));
    // First of all: beside a trial file, a folder that is half put back would be started and confirmed as the new
    // version.
    MARL_TRY(folder.remove_path(folder.trial_file()));
    // If one entry moved the file "a" away and a later one placed "a/b", "a/b" has to go before
    // "a" can return.
    for (auto entry = journal.entrees.rbegin(); entry != journal.entrees.rend(); ++entry) {
        MARL_TRY(undo_entry(folder, *entry));
    }
    MARL_TRY(restore_envelope(folder));
    return journal;
}

UpdateResult<> roll_back_switch(const AppFolder& folder, std::string_view reason) {
    MARL_TRY(const SwitchJournal journal, undo_switch_journal(folder));
    record_failure(folder, journal, reason);
    // From here on nothing will be undone again. Removing the backups any earlier could leave a
    // journal whose files cannot be put back.
    MARL_TRY(folder.remove_path(folder.journal_file()));
    folder.discard({folder.previous_file(), folder.backup_folder(), folder.ready_file()});
    return {};
}

void record_failure(const AppFolder& folder, const SwitchJournal& journal, std::string_view reason) {
    const Json failure =
        Json::object({{"de", journal.de}, {"vers", journal.vers}, {"raison", reason}, {"date", unix_seconds()}});
    // The outcome is dropped on purpose: a note that cannot be written must not stop the rollback.
    std::ignore = folder.write_file_atomic(folder.failure_file(), failure.text());
}

}  // namespace brix::update
