#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/result.hpp"

// Whole files and folders. Open files and the single calls to the system are in platform/filesystem.hpp.

namespace marl {

class Folder;

inline constexpr uint64_t no_size_limit = UINT64_MAX;

/// A file larger than `max_bytes` gives `std::errc::file_too_large` and is not read.
[[nodiscard]] IoResult<Bytes> read_file(const Path& path, uint64_t max_bytes = no_size_limit);
[[nodiscard]] IoResult<std::string> read_text_file(const Path& path, uint64_t max_bytes = no_size_limit);

/// The whole text of a file that holds at most `max_bytes` and does not grow while it is read. A larger file is not
/// read and gives `std::errc::file_too_large` with "{path} : {size} octets, {max_bytes} au plus"; one that grows gives
/// `std::errc::io_error` with "{path} : a grossi pendant la lecture".
[[nodiscard]] IoResult<std::string> read_file_capped(const Path& path, uint64_t max_bytes);

/// The same, of a plain file that stands at `path` itself, as `File::open_plain` opens it: a link at the name is
/// refused rather than followed, as are a folder, a pipe and a device, with "pas un fichier ordinaire".
[[nodiscard]] IoResult<std::string> read_plain_file_capped(const Path& path, uint64_t max_bytes);

/// The same, of a file that either program wrote for itself, a cache or a kept answer: each was written under a
/// temporary name of its own and moved into place, so it has one name. A second name, which gives the bytes of a file
/// that may be anybody's, is refused too.
[[nodiscard]] IoResult<std::string> read_own_file(const Path& path, uint64_t max_bytes);

/// Removes whatever stands at `path`, a link itself and never what it leads to, and creates the file anew with
/// `File::create_new`. Every file written under a temporary name is made so: a link or a second name that somebody
/// left at that name cannot take the bytes into another file, nor be moved into place instead of ours.
[[nodiscard]] IoResult<File> create_temporary_file(const Path& path);

/// Writes `path` + `temporary_suffix` as `create_temporary_file` makes it, flushes it to the disk and moves it into
/// place: `path` is whole at every moment. A failure leaves no temporary file.
[[nodiscard]] IoResult<> replace_file(const Path& path, ByteView bytes, std::string_view temporary_suffix = ".tmp");
[[nodiscard]] inline IoResult<> replace_file(const Path& path, std::string_view text,
                                             std::string_view temporary_suffix = ".tmp") {
    return replace_file(path, as_bytes(text), temporary_suffix);
}

/// As `create_temporary_file`, and held for as long as it is open (`File::try_lock_past_end`), so that a sweep
/// (`remove_unheld_temporaries`) tells it from one that a writer killed before its move left. Its writer moves it into
/// place before it closes it. Fails where another holds it already: a sweep that came between its making and its lock,
/// and takes it away.
[[nodiscard]] IoResult<File> create_held_temporary_file(const Path& path);

/// Takes away the temporary files in `folder`, at the names that `is_temporary` accepts, that nobody holds as
/// `create_held_temporary_file` holds them: those that writers killed before their move left, which nothing else would
/// ever remove. Only plain files go: a link, never followed, a folder and whatever stands at another name stay, and so
/// does a file that the name no longer leads to once its lock is taken. Best effort: what cannot be listed, opened or
/// removed stays for the next sweep.
void remove_unheld_temporaries(const Folder& folder, const std::function<bool(std::string_view)>& is_temporary);

/// As `replace_file`, of a file that other writers, in this process or another, may replace at the same time, as a
/// cache entry: each write has a temporary name of its own, "{name}.{process}-{write}.tmp", so that no writer moves
/// another's half-written file into place. The last move wins. Each write holds its temporary file until it is moved,
/// so that a sweep of the folder (`sweep_shared_temporaries`) takes away only those that writers killed meanwhile left.
/// No write sweeps: a cache's folder may hold many thousands of entries, which each write would list.
[[nodiscard]] IoResult<> replace_shared_file(const Path& path, ByteView bytes);
[[nodiscard]] inline IoResult<> replace_shared_file(const Path& path, std::string_view text) {
    return replace_shared_file(path, as_bytes(text));
}

/// Whether `name` is one that `replace_shared_file` gives a temporary file, of `file` or, without it, of any file.
[[nodiscard]] bool is_shared_temporary(std::string_view name, std::optional<std::string_view> file = std::nullopt);

/// Takes away the temporary files of `replace_shared_file` in the folder, of any file, that no writer holds
/// (`remove_unheld_temporaries`): those of a file that is never written again stay until such a sweep.
void sweep_shared_temporaries(const Folder& folder);

/// Whether the two files hold the same bytes, read in pieces of a bounded size whatever theirs: the sizes first, then
/// the last piece, where files of one writer tend to differ, then the rest from the start. A file that cannot be read
/// gives its error.
[[nodiscard]] IoResult<bool> same_contents(const Path& a, const Path& b);

/// Copies the bytes into `to`, made as `create_temporary_file` makes it, and flushes them to the disk.
[[nodiscard]] IoResult<> copy_contents(const Path& from, const Path& to);

/// These follow links, and are false on any error.
[[nodiscard]] bool is_file(const Path& path);
[[nodiscard]] bool is_folder(const Path& path);
/// Whether both names lead to one file or folder.
[[nodiscard]] bool same_file(const Path& a, const Path& b);

/// With its missing parents.
[[nodiscard]] IoResult<> create_folders(const Path& path);
/// The first folder that `create_folders(path)` makes, nearest the root; none when `path` is a folder already.
[[nodiscard]] std::optional<Path> first_missing_folder(const Path& path);
/// What a folder holds, as full paths sorted by the bytes of their names.
[[nodiscard]] IoResult<std::vector<Path>> list_folder(const Path& folder);
/// A missing file or folder is a success.
[[nodiscard]] IoResult<> remove_file_if_present(const Path& path);
[[nodiscard]] IoResult<> remove_tree(const Path& path);

/// The canonical form of a path that need not exist: its longest existing part resolved, the rest normalised.
[[nodiscard]] IoResult<Path> resolve_path(const Path& path);
/// Whether `path` is `folder` or lies under it, links followed. Neither need exist.
[[nodiscard]] IoResult<bool> is_inside(const Path& path, const Path& folder);

}  // namespace marl
