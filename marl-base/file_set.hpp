#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/result.hpp"

// A set of files in one folder that must change together: a container with its side files, a route with its rasters,
// what an install places. A replacement writes the new files beside the old under temporary names and flushes them,
// records its intent in a journal, then switches: the set's keys (the files that make it valid for outside readers,
// such as tables of contents) go first, the other names move or go, the new keys come last, then the journal goes.
// `recover_file_set` finishes a switch whose journal stands and undoes a replacement that never got one, so a set is
// always the earlier one whole or the new one whole once it has run.
//
// Whoever replaces or recovers a set holds its folder's lock for the whole time (`lock_folder`): two replacements, two
// recoveries, or a recovery and a replacement of one folder never run at once. Readers take no lock; they ask
// `file_set_state` and treat a set that is not whole as not there.
//
// Each call that takes a `Folder` acts in that held folder alone, whatever its path leads to meanwhile; the one that
// takes a path opens the folder it leads to then, for that call.

namespace marl {

/// One name of a set, and the temporary name under which its new bytes wait. Both are plain file names.
struct SetMember {
    std::string name;
    std::string temporary;
};

/// Every file that a set may hold in its folder.
struct FileSet {
    std::string name;                ///< names its journal; plain, and one a set in a folder
    std::vector<SetMember> members;  ///< in the order in which they move
    std::vector<std::string> keys;   ///< the members that make the set valid to outside readers: out first, in last
};

/// Where a switch of `set` records its intent while it runs: ".{name}.bascule" in the folder.
[[nodiscard]] Path set_journal_path(const Path& folder, const FileSet& set);

/// The names that a replacement of `set` writes before its switch is done: the members' temporary names, the journal
/// and the journal's own temporary name. What a killed run may leave.
[[nodiscard]] std::vector<std::string> set_temporary_names(const FileSet& set);

/// Which members a whole set holds is what its last switch wrote.
enum class SetState {
    Absent,       ///< no key stands, and no switch is under way
    Whole,        ///< a key stands, and no switch is under way
    Interrupted,  ///< a journal stands: a switch was cut short, or is running; `recover_file_set` finishes it
};

/// What a reader may rely on. A folder that cannot be read gives `Absent`.
[[nodiscard]] SetState file_set_state(const Path& folder, const FileSet& set);
[[nodiscard]] SetState file_set_state(const Folder& folder, const FileSet& set);

/// The set as it stands: of its journal and each member, the kind, identity, size, date and count of names. A writer
/// renames each new file into place, so two looks that give the same value saw the same files, whatever a reader read
/// between them.
[[nodiscard]] uint64_t set_identity(const Path& folder, const FileSet& set);
[[nodiscard]] uint64_t set_identity(const Folder& folder, const FileSet& set);

/// Whether a journal stands that a switch of `set` wrote, so that `recover_file_set` would finish that switch. False
/// for one that cannot be read or that no switch wrote.
[[nodiscard]] bool switch_recorded(const Path& folder, const FileSet& set);
[[nodiscard]] bool switch_recorded(const Folder& folder, const FileSet& set);

/// Finishes a switch whose journal stands, every step of it being perhaps done already; otherwise removes whatever
/// temporary files of the set a replacement left, so that the earlier set stays as it was. A journal that no switch of
/// the set wrote (not a plain file, unparsable, or naming anything but the set's own members) is not acted on: it goes
/// with the temporary files, the set stays whole or absent as its keys say, and the call fails once with a message
/// that names the journal and says so. One that the system fails to read stays, and the call fails naming it. The
/// caller holds the folder's lock.
[[nodiscard]] Result<> recover_file_set(const Path& folder, const FileSet& set);
[[nodiscard]] Result<> recover_file_set(const Folder& folder, const FileSet& set);

/// The lock file of a folder that `brix` writes sets into.
inline constexpr std::string_view folder_lock_name = ".brix-verrou";

/// What a reader made of a set whose journal stands.
enum class CutSwitch {
    finished,    ///< it took the folder's lock and finished the switch, as the next writer would
    held,        ///< another process holds the lock: a writer at work there, which ends the switch itself
    locked_out,  ///< no lock can be taken there, as in a folder that this process may not write in
};

/// For a reader that finds the journal of `set` standing in the folder that `path` leads to, links followed, and held
/// from then on: the journal makes the new set the committed one, so that whoever can take the folder's lock
/// `lock_name` finishes the switch (`recover_file_set`) rather than wait for the next writer. Its failures are those of
/// the recovery.
[[nodiscard]] Result<CutSwitch> finish_cut_switch(const Path& path, const FileSet& set,
                                                  std::string_view lock_name = folder_lock_name);

/// The same for a reader that goes on only once the switch is finished: nothing when it is, else why not, after
/// `subject` ("route.json : écriture interrompue"): another process holds the lock and will finish it, or none can be
/// taken there, and `next_writer` says who will.
[[nodiscard]] Result<std::optional<std::string>> finish_cut_switch_for_reader(const Path& path, const FileSet& set,
                                                                              std::string_view lock_name,
                                                                              std::string_view subject,
                                                                              std::string_view next_writer);

/// A replacement of a set, from its first temporary file to its switch. Made by `begin_replacement`; until `switch_set`
/// the earlier set is untouched, and a replacement dropped before it removes the temporary files it made.
class SetReplacement {
public:
    SetReplacement(const SetReplacement&) = delete;
    SetReplacement& operator=(const SetReplacement&) = delete;
    SetReplacement(SetReplacement&& other) noexcept;
    SetReplacement& operator=(SetReplacement&&) = delete;
    ~SetReplacement();

    /// The member's temporary file, made afresh by `create_temporary_file`. The caller writes it and flushes it to the
    /// disk before `switch_set`.
    [[nodiscard]] IoResult<File> create(std::string_view name);
    /// Writes the member's temporary file whole and flushes it.
    [[nodiscard]] IoResult<> write(std::string_view name, ByteView bytes);
    [[nodiscard]] IoResult<> write(std::string_view name, std::string_view text) { return write(name, as_bytes(text)); }

    /// Copies the file `from` into the member's temporary file and flushes it.
    [[nodiscard]] IoResult<> copy(std::string_view name, const Path& from);

    /// The member's file as it stands before the switch, opened for reading; a link at its name is refused.
    [[nodiscard]] IoResult<File> open_current(std::string_view name) const;

    /// The switch takes the member, which is not a key, away, whatever it does with the other members not written.
    void remove(std::string_view name);

    /// What the switch does with the members that were not written.
    enum class UnwrittenMembers {
        Remove,  ///< they are removed: with none written, the set goes
        Keep,    ///< they are left as they stand
    };

    /// Makes the written members current. Once the journal is on the disk, a failure leaves the switch for
    /// `recover_file_set` to finish, and the temporary files stay for it.
    [[nodiscard]] Result<> switch_set(UnwrittenMembers unwritten = UnwrittenMembers::Remove) &&;

private:
    friend Result<SetReplacement> begin_replacement(const Folder& folder, FileSet set);
    SetReplacement(Folder folder, FileSet set);
    [[nodiscard]] const SetMember* member(std::string_view name) const;

    Folder folder_;  ///< its own hold
    FileSet set_;
    std::vector<std::string> written_;  ///< the names of the members written
    std::vector<std::string> removed_;  ///< and of those that go
    bool keep_temporaries_ = false;
};

/// Recovers the set (`recover_file_set`), then starts replacing it. The caller holds the folder's lock until the
/// replacement is switched or dropped.
[[nodiscard]] Result<SetReplacement> begin_replacement(const Path& folder, FileSet set);
[[nodiscard]] Result<SetReplacement> begin_replacement(const Folder& folder, FileSet set);

/// Takes the lock file `name` in `folder`, which must exist, until the file is closed. None when another process, or
/// another open file of this one, holds it. A link at that name is removed first rather than followed; the lock file
/// itself stays for the next holder. A lock file with a second name, which another folder's lock may be, is replaced
/// under its lock by one of this folder's own.
[[nodiscard]] IoResult<std::optional<File>> lock_folder(const Path& folder, std::string_view name);
[[nodiscard]] IoResult<std::optional<File>> lock_folder(const Folder& folder, std::string_view name);

/// As `lock_folder`, waiting up to `max_wait_s` on `system_clock` for another holder to let it go.
[[nodiscard]] IoResult<std::optional<File>> wait_for_folder_lock(const Folder& folder, std::string_view name,
                                                                 double max_wait_s);

/// Lets the lock go and takes its file away first, while it is held, so that no other process takes a lock file that
/// is on its way out: for a folder where no lock file of ours should be left behind.
void let_go_of_folder_lock(const Folder& folder, std::string_view name, File lock);

/// How long a writer of one file waits for the folder's lock: another writer of a file holds it only while it writes.
inline constexpr double file_writer_wait_s = 10;

/// Replaces the file `name` in `folder` as `replace_file` does, under the folder's lock (`folder_lock_name`), waited
/// for as `wait_for_folder_lock` waits and let go as `let_go_of_folder_lock` does. Every writer into the folder takes
/// that lock, so the temporary file is this writer's alone: no other writer moves it into place half-written, nor takes
/// it away. False, with nothing written, when another still holds the lock.
[[nodiscard]] IoResult<bool> replace_file_alone(const Folder& folder, std::string_view name, ByteView bytes,
                                                std::string_view temporary_suffix = ".tmp");

/// What `replace_file_alone` writes or removes in the folder: the file, its temporary file and the folder's lock.
[[nodiscard]] std::vector<std::string> file_alone_names(std::string_view name,
                                                        std::string_view temporary_suffix = ".tmp");

}  // namespace marl
