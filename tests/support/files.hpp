#pragma once

#include <map>
#include <optional>
#include <string>

#include "marl-base/file.hpp"
#include "marl-base/platform/process.hpp"

namespace marl {

/// Creates or truncates the file, in place. The programs write none so, since a link left at the name would take the
/// bytes elsewhere; a test may, in its own folder.
[[nodiscard]] IoResult<> write_file(const Path& path, ByteView bytes);
[[nodiscard]] inline IoResult<> write_file(const Path& path, std::string_view text) {
    return write_file(path, as_bytes(text));
}

}  // namespace marl

namespace marl::test {

/// A new empty folder, removed with all that it holds. Its name has an accent and a space.
class TempFolder {
public:
    TempFolder();
    /// One whose name is `name_start` and a random end, for words that part at spaces.
    explicit TempFolder(std::string_view name_start);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    [[nodiscard]] const Path& path() const { return path_; }
    [[nodiscard]] Path operator/(std::string_view name) const { return (path_ / to_path(name)).make_preferred(); }

    /// Writes a file under the folder, with its missing parents.
    Path write(std::string_view name, std::string_view contents) const;

private:
    Path path_;
};

/// Gives `file` the name `at` too, as a hard link, for a sweep whose points start from files that its writers only ever
/// rename over or remove; a copy where the two lie on different volumes (a test folder on a tmpfs, a build elsewhere).
void give_second_name(const Path& file, const Path& at);

/// A hash of each file of a folder, by name, as a sweep writes them down for its shards.
using FileHashes = std::map<std::string, uint64_t>;
/// Those of the plain files of a folder, leaving out its sub-folders, each read in turn: what `folder_contents` holds,
/// in the memory of one file. None for a folder that is not there.
[[nodiscard]] FileHashes folder_hashes(const Path& folder);
/// Writes them as lines "HASH NAME".
void write_file_hashes(const Path& path, const FileHashes& hashes);
/// Reads them back; throws on a line of another form.
[[nodiscard]] FileHashes read_file_hashes(const Path& path);

/// What somebody may leave at a name that a program is about to write, to make it write elsewhere.
enum class Trap { SymbolicLink, HardLink };
inline constexpr Trap traps[] = {Trap::SymbolicLink, Trap::HardLink};
[[nodiscard]] std::string_view trap_name(Trap trap);

/// Makes `at`, and its missing parents, lead to `victim`. A hard link needs a victim that exists.
void set_trap(Trap trap, const Path& at, const Path& victim);

/// What may stand at the name of a file that a reader takes for its own, where one of ours stood.
enum class Standing { SymbolicLink, HardLink, Pipe, Folder };
inline constexpr Standing standings[] = {Standing::SymbolicLink, Standing::HardLink, Standing::Pipe, Standing::Folder};
[[nodiscard]] std::string_view standing_name(Standing standing);

/// Puts it at `at`, with its missing parents; a link leads to `victim`. False where the system has none (Windows
/// has no pipes in folders, and Wine follows its host's symbolic links as plain files).
[[nodiscard]] bool stand(Standing standing, const Path& at, const Path& victim);

/// Every name under the folder, at any depth and links unfollowed, with what stands there: a file's size and the
/// FNV-1a of its bytes, a link's target, or a folder. So a test tells that nothing in a tree was made, changed or
/// removed.
[[nodiscard]] std::map<std::string, std::string> folder_tree(const Path& folder);

/// The bytes of every plain file of the folder, by name, leaving out its sub-folders; none for a folder that is not
/// there.
[[nodiscard]] std::map<std::string, Bytes> folder_contents(const Path& folder);

/// A file of the repository, such as "examples/plan-2km.json".
[[nodiscard]] Path source_file(std::string_view name);

/// A file of the folder that BRIX_REAL_DATA names; none without that variable.
[[nodiscard]] std::optional<Path> real_data(std::string_view name);

/// One of the programs built beside the running test, such as "brix".
[[nodiscard]] Path program(std::string_view name);

/// Runs such a program to its end.
[[nodiscard]] Finished run(std::string_view name, std::vector<std::string> arguments,
                           std::vector<std::pair<std::string, std::string>> environment = {});

}  // namespace marl::test
