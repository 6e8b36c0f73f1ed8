#pragma once

#include <span>

#include "brix-app/library/marker.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/platform/game_guard.hpp"

// Stagewright's share of ~mods changes as one set of files (marl-base/file_set.hpp): the container files that the
// marker claims, whose tables of contents are the keys, and the marker itself, which moves after every container's
// data and before any table of contents. A marker that a switch writes claims every member of that switch, and the
// claim narrows to the files that stand only once the switch is done: so the marker always names everything that a
// journal left in ~mods may name, and a recovery can finish it.

namespace brix::app {

/// The most that a table of contents of ours holds, and so the most that is read of one: a stage of tens of kilometres
/// has one of a few megabytes, beside gigabytes of data.
inline constexpr uint64_t max_toc_bytes = 64 << 20;

/// Whether the marker claims the three files of `container` ("zz_brix_registry_9999_P") and they stand as plain files.
[[nodiscard]] bool container_in_place(const Path& mods, const InstallMarker& marker, std::string_view container);
/// The same of the registry: its stages are then in the game's menus.
[[nodiscard]] bool registry_in_place(const Path& mods, const InstallMarker& marker);

/// What is said of a set whose switch is under way, or was cut short.
[[nodiscard]] LibraryFailure interrupted_switch_error();

/// The game reads mods from ~mods in its Paks folder; anywhere else in the game, what Stagewright places or removes
/// would lie among the game's own files, as `brix` refuses to write there. Checked against `paks`, the game's Paks
/// folder when it is known, and against the game that lies around ~mods itself, which need not exist yet.
[[nodiscard]] LibraryResult<> check_mods_place(const Path& mods, const std::optional<Path>& paks);

// Every change to ~mods goes through the folder that was checked, held open from its check to the change's end, so
// that whatever its name leads to meanwhile (a link into the game, a folder mounted there, another folder), nothing of
// ours is written, moved or removed anywhere else.

/// The folder that `mods` leads to, held, and `check_mods_place` of it.
[[nodiscard]] LibraryResult<Folder> hold_mods(const Path& mods, const std::optional<Path>& paks);
/// Lets this thread change Stagewright's own files in the held ~mods for the life of the value, though ~mods lies in
/// the game's Paks folder: the one exception to the guard of the game's folders, which every install and uninstall
/// takes once it holds ~mods. None where the folder cannot be told, which the guard then refuses to change.
[[nodiscard]] std::optional<marl::GameChangesPermit> permit_mods_changes(const Folder& mods);

/// That `mods` still leads to the held folder, so that checks made by the name were of it.
[[nodiscard]] LibraryResult<> confirm_mods(const Path& mods, const Folder& held);

/// As `brix` names the lock of a folder that it writes containers into.
inline constexpr std::string_view mods_lock_name = ".brix-verrou";

/// Where a container file of ~mods waits for its switch.
[[nodiscard]] std::string temporary_of(std::string_view name);

/// The names at which a marker waits: for its move into place once written whole, and for a switch.
[[nodiscard]] std::vector<std::string> marker_temporaries();
/// A folder at one of those names, which no recovery, install or uninstall removes, as the user's: refused, naming it,
/// with its reason ("un dossier, pas un fichier").
[[nodiscard]] LibraryResult<> refuse_folder_at_marker_temporaries(const Path& mods);

/// The named container files and the marker, as one set.
[[nodiscard]] marl::FileSet mods_file_set(std::span<const std::string> names);

/// Which no switch can place nor remove: a folder at its name.
[[nodiscard]] bool stands_as_folder(const Path& path);
[[nodiscard]] bool stands_as_folder(const Folder& folder, std::string_view name);
/// The names that a switch can handle: neither the file nor its temporary file is held by a folder. The others stay
/// claimed, or they would be taken for a stranger's for good.
[[nodiscard]] std::vector<std::string> movable_claims(const Folder& mods, std::span<const std::string> names);

/// Held by every install and uninstall, of this process or another, for as long as it changes ~mods, which must
/// exist. `busy` is the message when somebody holds it.
[[nodiscard]] LibraryResult<File> lock_mods(const Folder& mods, std::string busy);

/// Whether another install or uninstall holds the lock of ~mods at `mods`, asked without making anything there: false
/// where no lock file stands, or ~mods lies where none of ours may.
[[nodiscard]] bool mods_lock_held(const Path& mods, const std::optional<Path>& paks);

enum class Recovery { nothing, finished, undone };

/// Under the lock: finishes the switch that an install or uninstall left under way, or removes what one left before
/// its switch, then narrows the marker's claim to the files that stand.
[[nodiscard]] LibraryResult<Recovery> recover_mods(const Folder& mods);

/// Whether no marker stands but an install or uninstall killed at its start or end left its lock file or the marker's
/// temporary file.
[[nodiscard]] bool left_unmarked(const Folder& mods);

/// Whether no marker stands and `mods` holds nothing but what an install killed before its first marker stood, or an
/// uninstall killed at its end, left there: its lock file, and the marker's temporary file. That install made ~mods,
/// most likely, and nothing of another's lies there: it is taken for a ~mods that Stagewright made. Asked before the
/// lock is taken, whose file would then stand there.
[[nodiscard]] bool holds_only_leftovers(const Folder& mods);

/// Under the lock, once nothing of Stagewright's is left: removes the marker, the lock file, and ~mods itself when
/// Stagewright made it and nothing else lies there: the held folder itself, never another put at its name. The lock
/// and the hold are released on the way.
[[nodiscard]] IoResult<> leave_mods(Folder mods, File lock, bool made_by_us);
/// The same, where the marker stays: it still records files that may be ours (`inconnus`).
[[nodiscard]] IoResult<> release_mods(const Folder& mods, File lock);

/// Under the lock, after an install that failed: finishes or undoes what it left, and when nothing of ours stands in
/// ~mods any more, leaves it as the install found it (`leave_mods`), at once rather than at the next start. On a full
/// disk the marker may not narrow, but what stands is looked at, not what it claims. A recovery that fails leaves all
/// as it stands, for the next.
void settle_failed_install(Folder mods, File lock, bool made_now);

/// At start: finishes or undoes what a killed install or uninstall left, and says so; nothing when there was nothing
/// to do, or when another Stagewright is changing ~mods. A ~mods in the game's own files is left alone, and said.
[[nodiscard]] std::optional<std::string> recover_mods_at_start(const std::optional<Path>& mods,
                                                               const std::optional<Path>& paks);

}  // namespace brix::app
