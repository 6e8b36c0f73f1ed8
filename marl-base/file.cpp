/*
 * Reads, writes, compares and removes whole files and folder trees over the platform's `File` and
 * `Folder`. Writers never touch the destination directly: they fill a temporary file beside it,
 * flush it, and rename it into place, so a reader finds the old contents or the new. Writers that
 * may run at the same time also hold a lock on their temporary, which is how the sweep tells a
 * file in use from one left behind. Results carry an `IoResult`, except for the yes-or-no
 * questions, where a failure counts as no.
 */
#include "marl-base/file.hpp"

#include <algorithm>
#include <atomic>

#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-base/platform/mounts.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace marl {
namespace {

namespace fs = std::filesystem;

IoResult<> outcome(std::error_code code) {
    if (code) return std::unexpected(io_error(code));
    return {};
}

template <class Buffer>
IoResult<Buffer> read_whole(const Path& path, uint64_t max_bytes) {
    MARL_TRY(const File file, File::open(path));
    MARL_TRY(const uint64_t size, file.size());
    // Refused before the buffer is allocated, so the limit also bounds the memory.
    if (size > max_bytes) return naming<Buffer>(path, std::unexpected(io_error(std::errc::file_too_large)));
    Buffer buffer(size, 0);
    MARL_TRY(const size_t got, file.read_at(0, {reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()}));
    // A file that shrank since its size was taken comes back shorter, without an error. One that
    // grew is cut at the size first announced.
    buffer.resize(got);
    return buffer;
}

}  // namespace

IoResult<> File::read_exactly_at(uint64_t offset, std::span<uint8_t> into) const {
    MARL_TRY(const size_t got, read_at(offset, into));
    // A short read means that the file ended early, which is an error here, unlike in `read_at`.
    if (got == into.size()) return {};
    return naming<void>(
        path_, std::unexpected(IoError{std::make_error_code(std::errc::io_error), "fin de fichier inattendue"}));
}

IoResult<Bytes> read_file(const Path& path, uint64_t max_bytes) { return read_whole<Bytes>(path, max_bytes); }

IoResult<std::string> read_text_file(const Path& path, uint64_t max_bytes) {
    return read_whole<std::string>(path, max_bytes);
}

namespace {

IoResult<std::string> read_capped(const File& file, const Path& path, uint64_t max_bytes) {
    const auto refused = [&](std::errc code, std::string_view why) {
        return std::unexpected(IoError{std::make_error_code(code), format("{} : {}", path_text(path), why)});
    };
    MARL_TRY(const uint64_t size, file.size());
    if (size > max_bytes) return refused(std::errc::file_too_large, format("{} octets, {} au plus", size, max_bytes));
    // One byte more than announced tells a file that is still being written.
    Bytes bytes(size + 1);
    MARL_TRY(const size_t got, file.read_at(0, bytes));
    if (got > size) return refused(std::errc::io_error, "a grossi pendant la lecture");
    // Fewer bytes than announced are accepted, and the spare byte is cut off.
    return std::string(as_text(bytes).substr(0, got));
}

}  // namespace

IoResult<std::string> read_file_capped(const Path& path, uint64_t max_bytes) {
    MARL_TRY(const File file, File::open(path));
    return read_capped(file, path, max_bytes);
}

IoResult<std::string> read_plain_file_capped(const Path& path, uint64_t max_bytes) {
    MARL_TRY(const File file, File::open_plain(path));
    return read_capped(file, path, max_bytes);
}

IoResult<std::string> read_own_file(const Path& path, uint64_t max_bytes) {
    MARL_TRY(const File file, File::open_plain(path));
    MARL_TRY(const uint64_t names, file.names());
    // A second name means that the file can also be reached, and changed, from elsewhere; it is
    // refused before its contents are read.
    if (names > 1) {
        return naming<std::string>(
            path, std::unexpected(IoError{std::make_error_code(std::errc::too_many_links), "second nom d'un fichier"}));
    }
    return read_capped(file, path, max_bytes);
}

IoResult<File> create_temporary_file(const Path& path) {
    // Clears a leftover of an earlier run, so that the creation finds the name free.
    MARL_TRY(remove_file_if_present(path));
    return File::create_new(path);
}

IoResult<> write_and_flush(const Path& path, ByteView bytes) {
    MARL_TRY(File file, create_temporary_file(path));
    MARL_TRY(file.write(bytes));
    return file.flush_to_disk();
}

// Calls with the same path and suffix share one temporary, so they must not overlap;
// `replace_shared_file` is for those that may.
IoResult<> replace_file(const Path& path, ByteView bytes, std::string_view temporary_suffix) {
    const Path temporary = with_suffix(path, temporary_suffix);
    auto result = write_and_flush(temporary, bytes);
    // Renamed after the flush, so the new name never stands for contents still on their way to the
    // disk.
    if (result) result = rename_file(temporary, path);
    // The result of this removal is ignored, to report the failure that led to it.
    if (!result) std::ignore = remove_file(temporary);
    return result;
}

IoResult<File> create_held_temporary_file(const Path& path) {
    MARL_TRY(File file, create_temporary_file(path));
    MARL_TRY(const bool held, in_writing_to(path, file.try_lock_past_end()));
    // Someone else, such as a sweep, locked the file between its creation and this attempt.
    if (!held) return in_writing_to<File>(path, std::unexpected(io_error(std::errc::device_or_resource_busy)));
    return file;
}

namespace {

/// Removes the plain file `name` once it holds its lock, where the name still leads to the file that it holds: a writer
/// may have put a file of its own there meanwhile, as a process of a reused id does.
IoResult<> remove_if_unheld(const Folder& folder, std::string_view name) {
    MARL_TRY(File file, folder.open_plain(name));
    MARL_TRY(const bool taken, file.try_lock_past_end());
    // A lock held elsewhere means that a writer is still at work: the file stays, and this is no
    // failure.
    if (!taken) return {};
    // The identities are compared once the lock is held. Before that, the writer could still
    // finish and rename its file, leaving the name to another.
    MARL_TRY(const auto held, file.identity());
    MARL_TRY(const FileInfo standing, folder.info(name));
    if (standing.kind != FileKind::File || standing.identity != held) return {};
    // Windows lets a file that is open go, since ours are open for deletion too: it leaves once closed.
    return folder.remove(name);
}

}  // namespace

void remove_unheld_temporaries(const Folder& folder, const std::function<bool(std::string_view)>& is_temporary) {
    // A folder that cannot be listed counts as empty, and a file that cannot be removed does not
    // stop the others from being tried.
    for (const std::string& name : folder.list().value_or(std::vector<std::string>())) {
        if (is_temporary(name)) std::ignore = remove_if_unheld(folder, name);
    }
}

IoResult<> replace_shared_file(const Path& path, ByteView bytes) {
    // The process id tells processes apart and this counter tells calls apart within one, threads
    // included. Write 3 of process 812 to "map.bin" goes through "map.bin.812-3.tmp".
    static std::atomic<uint64_t> writes = 0;
    const Path temporary = with_suffix(path, format(".{}-{}.tmp", own_process_id(), writes++));
    // The lambda lets each step leave early and still reach the removal below, by which time
    // `file` is destroyed.
    auto result = [&]() -> IoResult<> {
        MARL_TRY(File file, create_held_temporary_file(temporary));
        MARL_TRY(file.write(bytes));
        MARL_TRY(file.flush_to_disk());
        // Moved while it is held, so that no sweep takes it first.
        return rename_file(temporary, path);
    }();
    if (!result) std::ignore = remove_file(temporary);
    return result;
}

// Must accept the names that `replace_shared_file` makes. "map.bin.812-3.tmp" loses its suffix,
// then splits at the last dot into "map.bin" and the stamp "812-3", whose two halves must be plain
// numbers. A name with nothing before that dot is refused. When `file` is given, the part before
// the stamp must equal it.
bool is_shared_temporary(std::string_view name, std::optional<std::string_view> file) {
    constexpr std::string_view suffix = ".tmp";
    if (!name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    const size_t dot = name.rfind('.');
    if (dot == 0 || dot == name.npos) return false;
    // "{process}-{write}"
    const std::string_view stamp = name.substr(dot + 1);
    const size_t dash = stamp.find('-');
    if (dash == stamp.npos || !is_written_unsigned(stamp.substr(0, dash)) ||
        !is_written_unsigned(stamp.substr(dash + 1)))
        return false;
    return !file || name.substr(0, dot) == *file;
}

void sweep_shared_temporaries(const Folder& folder) {
    remove_unheld_temporaries(folder, [](std::string_view name) { return is_shared_temporary(name); });
}

IoResult<> copy_contents(const Path& from, const Path& to) {
    MARL_TRY(const File source, File::open(from));
    MARL_TRY(File target, create_temporary_file(to));
    Bytes block(1 << 20);
    for (uint64_t offset = 0;; offset += block.size()) {
        MARL_TRY(const size_t got, source.read_at(offset, block));
        MARL_TRY(target.write(ByteView(block).first(got)));
        // A block that is not filled marks the end. A file of exactly 2 MiB takes a third read, of
        // 0 bytes, to get here.
        if (got < block.size()) return target.flush_to_disk();
    }
}

namespace {

constexpr size_t compared_piece_bytes = 1 << 20;

/// Whether both files hold the same bytes from `offset` for `length`, a piece at a time.
IoResult<bool> same_range(const File& a, const File& b, uint64_t offset, uint64_t length, Bytes& first, Bytes& second) {
    // The buffers must not be empty unless `length` is 0, or the loop would not advance.
    for (uint64_t done = 0; done < length;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(first.size(), length - done));
        const std::span<uint8_t> into_first(first.data(), piece);
        const std::span<uint8_t> into_second(second.data(), piece);
        MARL_TRY(a.read_exactly_at(offset + done, into_first));
        MARL_TRY(b.read_exactly_at(offset + done, into_second));
        if (!std::ranges::equal(into_first, into_second)) return false;
        done += piece;
    }
    return true;
}

}  // namespace

IoResult<bool> same_contents(const Path& a, const Path& b) {
    MARL_TRY(const File first, File::open(a));
    MARL_TRY(const File second, File::open(b));
    MARL_TRY(const uint64_t size, first.size());
    MARL_TRY(const uint64_t other_size, second.size());
    if (size != other_size) return false;
    Bytes first_piece(static_cast<size_t>(std::min<uint64_t>(size, compared_piece_bytes)));
    Bytes second_piece(first_piece.size());
    // The last piece is compared first, then the rest from the start. For 2.5 MiB that is 1.5 to
    // 2.5, then 0 to 1, then 1 to 1.5, so files that differ near the end part after one read.
    // Empty files give a length of 0 both times and are equal.
    const uint64_t last = size - first_piece.size();
    MARL_TRY(const bool same_end, same_range(first, second, last, size - last, first_piece, second_piece));
    if (!same_end) return false;
    return same_range(first, second, 0, last, first_piece, second_piece);
}

bool is_file(const Path& path) {
    const auto info = file_info(path);
    return info && info->kind == FileKind::File;
}

bool is_folder(const Path& path) {
    const auto info = file_info(path);
    return info && info->kind == FileKind::Folder;
}

bool same_file(const Path& a, const Path& b) {
    const auto first = file_info(a);
    const auto second = file_info(b);
    // Two names of one file match even when the paths differ; if either cannot be looked up, the
    // answer is no.
    return first && second && first->identity == second->identity;
}

IoResult<> create_folders(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::CreateFolder, path));
    // Permission is asked only where a folder is still to be made, so one that already stands
    // passes.
    if (!is_folder(path)) MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    std::error_code code;
    // An empty path, such as the parent of a bare file name, leaves nothing to create.
    if (!path.empty()) fs::create_directories(path, code);
    return in_writing_to(path, outcome(code));
}

// Climbs from `path` to the first folder that exists and returns the one just below it: for
// "/a/b/c" where only "/a" exists, "/a/b". Nothing is returned when `path` is itself a folder.
std::optional<Path> first_missing_folder(const Path& path) {
    std::optional<Path> missing;
    for (Path folder = path; !folder.empty() && !is_folder(folder); folder = folder.parent_path()) {
        missing = folder;
        // A root is its own parent, so without this a missing drive would loop forever.
        if (folder == folder.parent_path()) break;
    }
    return missing;
}

IoResult<std::vector<Path>> list_folder(const Path& folder) {
    std::vector<Path> entries;
    std::error_code code;
    // The error-code forms are used because the plain ones throw. An error midway ends the loop,
    // and the partial list is then discarded.
    for (fs::directory_iterator entry(folder, code); !code && entry != fs::directory_iterator();
         entry.increment(code)) {
        entries.push_back(entry->path());
    }
    MARL_TRY(naming(folder, outcome(code)));
    // The system lists entries in no set order; sorting makes the result repeatable.
    std::ranges::stable_sort(entries, {}, path_text);
    return entries;
}

IoResult<> remove_file_if_present(const Path& path) {
    auto result = remove_file(path);
    return !result && result.error().not_found() ? IoResult<>() : result;
}

namespace {

/// `path` and what it holds, on the mount `mount`: a folder that another mount is made on keeps what it holds, such as
/// a folder of the game mounted there, and its removal fails as the system refuses to remove a folder mounted on.
IoResult<> remove_tree_on(const Path& path, const std::optional<uint64_t>& mount) {
    const auto info = link_info(path);
    // Something already gone counts as removed, even if it vanished while the tree was being
    // walked.
    if (!info) return info.error().not_found() ? IoResult<>() : std::unexpected(info.error());
    if (info->kind != FileKind::Folder) return remove_file(path);
    // Tested before the folder is listed, so nothing on the other mount is touched.
    if (mount_id(path) != mount)
        return naming<void>(path, std::unexpected(io_error(std::errc::device_or_resource_busy)));
    MARL_TRY(const auto entries, list_folder(path));
    // The contents go first, since the folder must be empty to be removed. The first failure stops
    // the walk and leaves what remains.
    for (const Path& entry : entries) MARL_TRY(remove_tree_on(entry, mount));
    return remove_empty_folder(path);
}

}  // namespace

IoResult<> remove_tree(const Path& path) {
    // Taking the parent's mount as the expected one means that `path` is refused too when it is
    // itself a mount point.
    const Path parent = path.has_parent_path() ? path.parent_path() : to_path(".");
    return remove_tree_on(path, mount_id(parent));
}

IoResult<Path> resolve_path(const Path& path) {
    // A start that names a drive or a share is kept whole: the C++ library takes "\\?\C:\" for a folder of the
    // current drive.
    std::error_code code;
    const Path absolute = split_path_start(path).absolute ? path : fs::absolute(path.empty() ? "." : path, code);
    MARL_TRY(outcome(code));
    // Name by name, since a ".." after a missing folder leads back among existing ones, and so to their links; from
    // the path's start taken whole, whose parts are no folders.
    const PathStart start = split_path_start(absolute);
    Path resolved = start.root;
    for (const Path& name : start.rest) {
        if (name.empty() || name == ".") continue;
        // A name that cannot be resolved, as when it is missing, is kept as written. As links are
        // followed before the next name is read, ".." leaves the link's target: if "/a/l" leads to
        // "/b/c", then "/a/l/../x" gives "/b/x".
        resolved = name == ".." ? resolved.parent_path() : canonical_path(resolved / name).value_or(resolved / name);
    }
    return resolved;
}

IoResult<bool> is_inside(const Path& path, const Path& folder) {
    MARL_TRY(const Path inner, resolve_path(path));
    MARL_TRY(const Path outer, resolve_path(folder));
    // Compares name by name rather than as text, so "/a/bc" is not inside "/a/b". A folder is
    // inside itself.
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace marl
