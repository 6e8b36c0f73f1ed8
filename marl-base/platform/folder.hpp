#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/path.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/handle.hpp"
#include "marl-base/result.hpp"

namespace marl {

/// A folder held open while files are made, moved and removed in it. Whatever its name, or a parent's, leads to once
/// it is open, every call lands in this very folder: on POSIX through its descriptor, on Windows because the folder is
/// held without leave to delete it, which keeps it and every parent from being moved or renamed meanwhile, and the
/// calls go by its final path, which no link leads astray.
///
/// Names are plain file names of the folder: no separator, no "." or "..". A link at a name is never followed, except
/// by `open`. Failures name `path() / name` as the path functions of filesystem.hpp name theirs.
class Folder {
public:
    /// The folder that `path` leads to now, links on the way followed.
    [[nodiscard]] static IoResult<Folder> open(const Path& path);
    /// Another hold on the same folder.
    [[nodiscard]] IoResult<Folder> duplicate() const;

    /// The path it was opened by, for messages: it may lead elsewhere by now.
    [[nodiscard]] const Path& path() const { return path_; }
    [[nodiscard]] Path operator/(std::string_view name) const { return path_ / to_path(name); }
    /// A path by which a reader that takes paths reaches `name` in this very folder for as long as it is held, whatever
    /// its own path leads to meanwhile. Not for messages: `operator/` names the file there.
    [[nodiscard]] Path reach(std::string_view name) const;
    /// The absolute path that leads to the folder now, links resolved: the one to check it by.
    [[nodiscard]] IoResult<Path> canonical() const;
    /// The system's own hold, for the calls that give the folder to a child process.
    [[nodiscard]] const Handle& handle() const { return handle_; }
    /// The volume and the folder in it, as `FileInfo::identity` gives them.
    [[nodiscard]] IoResult<std::array<uint64_t, 2>> identity() const;

    enum class Links { Refuse, Follow };
    /// Of what stands at the name itself, a link included; with `Links::Follow`, of what a link there leads to.
    [[nodiscard]] IoResult<FileInfo> info(std::string_view name, Links links = Links::Refuse) const;
    /// A folder in this one. With `Links::Refuse`, it must be a folder at the name itself, not a link to one.
    [[nodiscard]] IoResult<Folder> open_folder(std::string_view name, Links links = Links::Refuse) const;
    /// The folder that holds this one now.
    [[nodiscard]] IoResult<Folder> parent() const;
    /// The same hold, named `path` in messages.
    [[nodiscard]] Folder named(Path path) && { return Folder(std::move(handle_), std::move(path), std::move(real_)); }
    /// As `File::open_plain`.
    [[nodiscard]] IoResult<File> open_plain(std::string_view name) const;
    /// As `File::create_new`: fails when anything stands at the name.
    [[nodiscard]] IoResult<File> create_new(std::string_view name) const;
    /// Replaces `to` in one step when it stands.
    [[nodiscard]] IoResult<> rename(std::string_view from, std::string_view to) const;
    /// A file or a link.
    [[nodiscard]] IoResult<> remove(std::string_view name) const;
    [[nodiscard]] IoResult<> remove_empty_folder(std::string_view name) const;
    /// Makes the folder `name`; false when something stood there already, which is left as it is.
    [[nodiscard]] IoResult<bool> create_folder(std::string_view name) const;
    /// As `flush_folder`.
    [[nodiscard]] IoResult<> flush() const;
    /// The names it holds, sorted.
    [[nodiscard]] IoResult<std::vector<std::string>> list() const;
    /// Takes the folder's own lock, where nobody holds it, and keeps it until the hold is let go, which keeps every
    /// other taker out meanwhile, in any process: for the few steps that must not interleave with another's same steps.
    /// None where another holds it. Windows locks no folder; there the hold keeps nobody out.
    [[nodiscard]] IoResult<std::optional<Handle>> try_lock_itself() const;

private:
    Folder(Handle handle, Path path, Path real = {})
        : handle_(std::move(handle)), path_(std::move(path)), real_(std::move(real)) {}
    Handle handle_;
    Path path_;
    /// Where the calls go on Windows, which has no calls relative to a folder: its final path when it was opened, links
    /// resolved, which keeps leading to it while it is held, whatever a link on the way to `path_` is pointed at since.
    Path real_;
};

/// The folder that stands at `path` itself, held: a link there is refused rather than followed, as `open_folder` does,
/// while links on the way to it are followed.
[[nodiscard]] IoResult<Folder> open_folder_itself(const Path& path);

/// As `read_plain_file_capped`, of the file `name` in the folder.
[[nodiscard]] IoResult<std::string> read_plain_file_capped(const Folder& folder, std::string_view name,
                                                           uint64_t max_bytes);

/// The name under which `replace_file` writes the file `name` before it moves it into place.
[[nodiscard]] std::string replacement_temporary_name(std::string_view name, std::string_view temporary_suffix);

/// As `replace_file`, of the file `name` in the folder: written whole under `replacement_temporary_name`, flushed and
/// moved into place; a failure leaves no temporary file.
[[nodiscard]] IoResult<> replace_file(const Folder& folder, std::string_view name, std::string_view text,
                                      std::string_view temporary_suffix = ".tmp");

/// A folder that `create_and_hold_folders` made: the folder it was made in, its name there, and its identity, so that
/// another put at that name later is told from it.
struct MadeFolder {
    Folder parent;
    std::string name;
    std::array<uint64_t, 2> identity{};
};

/// Where `path` starts, taken whole, and the names after it: on POSIX the root "/"; on Windows a drive ("C:\"), a
/// share ("\\server\share\"), or either after the "\\?\" or "\\.\" prefix ("\\?\C:\", "\\?\UNC\server\share\"),
/// none of whose parts is a folder to make. The start is empty for a relative path.
struct PathStart {
    Path root;
    Path rest;
    bool absolute = false;  ///< the start names a root folder: of a drive, of a share, or "/"
};
[[nodiscard]] PathStart split_path_start(const Path& path);

/// The folders on the way to `path`, made where missing, and `path` held: each made by a call that this process
/// succeeded in, so that what stood before is told from what it made whatever ".." or links the path holds.
struct MadeFolders {
    Folder folder;                 ///< `path` itself
    std::vector<MadeFolder> made;  ///< nearest the root first
};
[[nodiscard]] IoResult<MadeFolders> create_and_hold_folders(const Path& path);

/// Lets the folders go and removes those that `create_and_hold_folders` made, deepest first, where they are empty
/// again and still stand at their names: a folder that stood before, or that another put at the name, is never
/// touched. Gives those that could not be removed yet, for another try: Windows takes a file away only once nobody
/// holds it open.
[[nodiscard]] std::vector<MadeFolder> remove_made_folders(MadeFolders folders);
[[nodiscard]] std::vector<MadeFolder> remove_made_folders(std::vector<MadeFolder> made);

}  // namespace marl
