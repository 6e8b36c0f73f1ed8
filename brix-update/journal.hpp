#pragma once

#include "brix-update/app_folder.hpp"

// The journal of a switch is written before the first file moves and lists every path that may change, so that the
// switch can be undone from it alone, wherever it stopped.

namespace brix::update {

struct SwitchEntry {
    std::string chemin;
    std::optional<Content> content;  ///< none when the switch removes the file
    bool existait = false;           ///< something stood there, and goes to the backups first
};

struct SwitchJournal {
    std::string de;
    std::string vers;
    std::vector<SwitchEntry> entrees;  ///< in the order of the switch
};

[[nodiscard]] UpdateResult<> write_switch_journal(const AppFolder& folder, const SwitchJournal& journal);
[[nodiscard]] UpdateResult<SwitchJournal> read_switch_journal(const AppFolder& folder);

/// Puts every path of the journal back, last first, and the installed envelope with them. The journal stays, and
/// running this again, after a failure or a success, is safe.
[[nodiscard]] UpdateResult<SwitchJournal> undo_switch_journal(const AppFolder& folder);

/// Undoes the switch and clears its files, leaving `reason` for the page. It is done once the journal is gone.
[[nodiscard]] UpdateResult<> roll_back_switch(const AppFolder& folder, std::string_view reason);

/// Leaves word for the page of why the switch did not hold.
void record_failure(const AppFolder& folder, const SwitchJournal& journal, std::string_view reason);

}  // namespace brix::update
