#pragma once

#include <array>

#include "marl-base/bytes.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/handle.hpp"
#include "marl-base/result.hpp"

namespace marl {

/// An open file, unbuffered. Others may read, replace or delete it meanwhile; no child process inherits it.
class File {
public:
    /// For reading a plain file: anything else (a FIFO, a device) is refused at once rather than waited for.
    [[nodiscard]] static IoResult<File> open(const Path& path);
    /// The same, of the file that stands at `path` itself: a link there is refused rather than followed, for it may
    /// lead to any file of the user. So are a folder, a pipe and a device.
    [[nodiscard]] static IoResult<File> open_plain(const Path& path);
    /// For writing from nothing, and for writing at the end; both create a missing file.
    [[nodiscard]] static IoResult<File> create(const Path& path);
    /// Only a plain file of one name is appended to: a link, or a second name of a file, would take the bytes into
    /// another file, and fails.
    [[nodiscard]] static IoResult<File> append(const Path& path);
    /// For writing a file that nothing stands at yet: fails when anything does, a link above all, which it never
    /// follows. So no link or second name that another placed there can take the bytes elsewhere.
    [[nodiscard]] static IoResult<File> create_new(const Path& path);

    [[nodiscard]] IoResult<uint64_t> size() const;
    /// The volume and the file in it, as `FileInfo::identity` gives them for a name that leads to this file.
    [[nodiscard]] IoResult<std::array<uint64_t, 2>> identity() const;
    /// Its hard links, the name that it was opened by included.
    [[nodiscard]] IoResult<uint64_t> names() const;

    /// Fills `into` unless the file ends first, and gives the count. Several threads may read at once.
    [[nodiscard]] IoResult<size_t> read_at(uint64_t offset, std::span<uint8_t> into) const;
    /// The same, where the end of the file is an error.
    [[nodiscard]] IoResult<> read_exactly_at(uint64_t offset, std::span<uint8_t> into) const;

    [[nodiscard]] IoResult<> write(ByteView bytes);
    [[nodiscard]] IoResult<> flush_to_disk();
    /// Starts writing to the disk the bytes from `offset` on, `length` of them, and returns without waiting for them,
    /// so that a later `flush_to_disk` of a large file finds little left to write. Only a hint: it fails never, and
    /// does nothing where the system writes dirty pages out soon by itself (Windows).
    void start_flush(uint64_t offset, uint64_t length) const;
    /// Lets the system forget the file's pages that it keeps in memory, once they are on the disk; the bytes stay as
    /// they are. Only a hint, as `start_flush` is: on Linux, removing a large file whose pages are held waits while
    /// they are let go, which this does sooner and quicker, where nobody waits for it.
    void drop_cached_pages() const;

    /// Takes the file's exclusive lock until it is closed; false when another open file holds it.
    [[nodiscard]] IoResult<bool> try_lock();
    /// The same, of another lock, which keeps nobody from the file's bytes: Windows refuses others the bytes that a
    /// lock covers, and this one covers a single byte past any end that a file reaches. For a file that others may read
    /// while it is held, as a temporary file that is moved into place before it is closed.
    [[nodiscard]] IoResult<bool> try_lock_past_end();

private:
    friend class Folder;
    File(Handle handle, Path path) : handle_(std::move(handle)), path_(std::move(path)) {}
    Handle handle_;
    Path path_;  ///< for the messages of its failures
};

/// How a failed rename names its two paths: "{from} → {to}".
[[nodiscard]] inline Path renaming(const Path& from, const Path& to) {
    return to_path(path_text(from) + " → " + path_text(to));
}

/// The result of a call that changes what `path` holds: its failure says so, and names the path first, as in
/// "{path} : {the system's words}".
template <class T>
[[nodiscard]] IoResult<T> in_writing_to(const Path& path, IoResult<T> result) {
    if (!result) {
        result.error().writing = true;
        name_path(path, result.error());
    }
    return result;
}

enum class FileKind { File, Folder, Link, Other };

struct FileInfo {
    FileKind kind = FileKind::Other;
    uint64_t size = 0;
    int64_t modified_ns = 0;             ///< since 1970
    std::array<uint64_t, 2> identity{};  ///< the volume, and the file in it
    uint64_t names = 1;                  ///< hard links to the file, its own name included

    [[nodiscard]] double modified_seconds() const { return static_cast<double>(modified_ns) / 1e9; }
};

/// Of what a link leads to, and of the link itself.
[[nodiscard]] IoResult<FileInfo> file_info(const Path& path);
[[nodiscard]] IoResult<FileInfo> link_info(const Path& path);

/// The absolute path of something that exists, links resolved. A failure names the path.
[[nodiscard]] IoResult<Path> canonical_path(const Path& path);

/// Replaces `to` in one step when it exists.
[[nodiscard]] IoResult<> rename_file(const Path& from, const Path& to);
/// A file or a link.
[[nodiscard]] IoResult<> remove_file(const Path& path);
/// Waits until the names that the folder holds, as renames and removals left them, are on the disk.
[[nodiscard]] IoResult<> flush_folder(const Path& folder);
[[nodiscard]] IoResult<> remove_empty_folder(const Path& path);

/// Lets the file be run as a program, where the system asks for that.
[[nodiscard]] IoResult<> make_executable(const Path& path);

}  // namespace marl
