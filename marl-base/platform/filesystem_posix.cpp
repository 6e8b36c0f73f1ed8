/*
 * Carries out the calls declared in filesystem.hpp with POSIX system calls. Paths are opened
 * through `open_handle`, directly or by way of `open_file_handle`, which also refuses what is not
 * a regular file; the descriptor then goes into a `File`, which keeps the path for its messages.
 * Creating, renaming and removing go in a fixed order: `file_operation_point`, so that a test can
 * count or fail the step before anything is touched, then `refuse_change_at`, and only then the
 * system call.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "marl-base/own_errors.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-base/platform/posix.hpp"

namespace marl {
namespace {

/// A NUL would cut the name short and make it another file's.
IoResult<const char*> c_path(const Path& path) {
    if (path.native().contains('\0')) return last_error(EINVAL);
    // The pointer is into `path` itself, so it holds only while `path` lives unchanged.
    return path.c_str();
}

IoResult<Handle> open_handle(const Path& path, int flags) {
    MARL_TRY(const char* name, c_path(path));
    // O_CLOEXEC goes with the open itself, so no program started from another thread meanwhile can
    // inherit the descriptor. The mode counts only when the file is made, and the umask cuts it:
    // 0666 under a umask of 022 gives 0644.
    Handle handle(uninterrupted([&] { return ::open(name, flags | O_CLOEXEC, 0666); }));
    if (!handle) return last_error();
    return handle;
}

int descriptor(const Handle& handle) { return static_cast<int>(handle.get()); }

// Left as a bare `unexpected`, so that it converts to the result of an opened handle as well as to
// that of a `File`.
std::unexpected<IoError> not_a_plain_file() { return std::unexpected(not_a_plain_file_error()); }

/// Opens a file to read or write its bytes. A named pipe or a device would hold the open, or each read, until
/// somebody else comes: it is refused, opened without waiting so that the refusal comes at once.
IoResult<Handle> open_file_handle(const Path& path, int flags) {
    // With O_NONBLOCK a pipe without a writer opens at once for reading, and one without a reader
    // fails at once for writing. O_NOCTTY keeps a terminal at the name from becoming the process's
    // own.
    MARL_TRY(Handle handle, open_handle(path, flags | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    // Asked of the descriptor rather than of the name, which could lead to another file by now.
    MARL_TRY(checked(::fstat(descriptor(handle), &status)));
    if (S_ISDIR(status.st_mode)) return last_error(EISDIR);
    if (!S_ISREG(status.st_mode)) return not_a_plain_file();
    // F_SETFL replaces the status flags as a whole, so the caller's are given again: without them
    // O_APPEND would be lost along with O_NONBLOCK.
    MARL_TRY(checked(::fcntl(descriptor(handle), F_SETFL, flags & ~O_NONBLOCK)));
    return handle;
}

// `flags` decides whether a link is followed; `FileKind::Link` can come out only with
// AT_SYMLINK_NOFOLLOW.
IoResult<FileInfo> info_at(const Path& path, int flags) {
    MARL_TRY(const char* name, c_path(path));
    struct stat status {};
    MARL_TRY(checked(::fstatat(AT_FDCWD, name, &status, flags)));
    // The nanoseconds count forward from the whole second, before 1970 too: half a second before
    // it is -1 s and 500,000,000 ns, which gives -500,000,000.
    return FileInfo{
        .kind = S_ISREG(status.st_mode)   ? FileKind::File
                : S_ISDIR(status.st_mode) ? FileKind::Folder
                : S_ISLNK(status.st_mode) ? FileKind::Link
                                          : FileKind::Other,
        .size = static_cast<uint64_t>(status.st_size),
        .modified_ns = status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec,
        .identity = {status.st_dev, status.st_ino},
        .names = static_cast<uint64_t>(status.st_nlink),
    };
}

}  // namespace

// A failure of close goes unreported, so a writer that must know its bytes arrived calls
// `flush_to_disk` first.
void close_handle(intptr_t handle) { ::close(static_cast<int>(handle)); }

IoResult<File> File::open(const Path& path) {
    MARL_TRY(Handle handle, naming(path, open_file_handle(path, O_RDONLY)));
    return File(std::move(handle), path);
}

IoResult<File> File::open_plain(const Path& path) {
    // O_NOFOLLOW concerns the last name only; links among the folders before it are followed. Too
    // many of those give the same error code, hence the second look at the name below.
    auto handle = open_file_handle(path, O_RDONLY | O_NOFOLLOW);
    // The system's words for a link at the name speak of a loop of links.
    if (!handle && handle.error().code == std::errc::too_many_symbolic_link_levels &&
        link_info(path).value_or(FileInfo()).kind == FileKind::Link) {
        return naming<File>(path, not_a_plain_file());
    }
    // Also reached when `link_info` fails: the default `FileInfo` is of kind `Other`, so the first
    // error is kept.
    if (!handle) return naming<File>(path, std::unexpected(handle.error()));
    return File(*std::move(handle), path);
}

IoResult<File> File::create(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Create, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    // O_TRUNC empties a standing file during the open, so the refusal has to come before it.
    MARL_TRY(Handle handle, in_writing_to(path, open_file_handle(path, O_WRONLY | O_CREAT | O_TRUNC)));
    return File(std::move(handle), path);
}

IoResult<File> File::append(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Create, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    // A link at the name is refused rather than followed, a pipe or a device rather than waited on, and a second
    // name of another file rather than written through.
    MARL_TRY(Handle handle, in_writing_to(path, open_file_handle(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW)));
    struct stat status {};
    MARL_TRY(in_writing_to(path, checked(::fstat(descriptor(handle), &status))));
    // A file just made has one name. The count is checked before any byte is written.
    if (status.st_nlink > 1) return in_writing_to<File>(path, last_error(EMLINK));
    return File(std::move(handle), path);
}

IoResult<File> File::create_new(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Create, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    // O_EXCL fails on whatever stands at the name, so the file opened was made here and its kind
    // needs no check.
    MARL_TRY(Handle handle, in_writing_to(path, open_handle(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW)));
    return File(std::move(handle), path);
}

IoResult<uint64_t> File::size() const {
    struct stat status {};
    MARL_TRY(naming(path_, checked(::fstat(descriptor(handle_), &status))));
    if (S_ISDIR(status.st_mode)) return naming<uint64_t>(path_, last_error(EISDIR));
    return static_cast<uint64_t>(status.st_size);
}

// Inode numbers repeat from one volume to another, so only the pair tells files apart.
IoResult<std::array<uint64_t, 2>> File::identity() const {
    struct stat status {};
    MARL_TRY(checked(::fstat(descriptor(handle_), &status)));
    return std::array<uint64_t, 2>{status.st_dev, status.st_ino};
}

IoResult<uint64_t> File::names() const {
    struct stat status {};
    MARL_TRY(checked(::fstat(descriptor(handle_), &status)));
    return static_cast<uint64_t>(status.st_nlink);
}

IoResult<size_t> File::read_at(uint64_t offset, std::span<uint8_t> into) const {
    size_t done = 0;
    // One pread may give less than asked: of 10 bytes wanted at 100, a first 6 leave 4 to ask for
    // at 106. Zero bytes mean the end of the file. pread leaves the shared file position alone,
    // which lets threads read at once.
    while (done < into.size()) {
        const ssize_t got = uninterrupted([&] {
            return ::pread(descriptor(handle_), &into[done], into.size() - done, static_cast<off_t>(offset + done));
        });
        if (got < 0) return naming<size_t>(path_, last_error());
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

IoResult<> File::write(ByteView bytes) {
    // Counts once per call, however many system writes follow, and for empty `bytes` too.
    MARL_TRY(file_operation_point(FileChange::Kind::Write, path_));
    while (!bytes.empty()) {
        const ssize_t written = uninterrupted([&] { return ::write(descriptor(handle_), bytes.data(), bytes.size()); });
        // What earlier rounds wrote stays in the file.
        if (written < 0) return in_writing_to<void>(path_, last_error());
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return {};
}

// Covers the file's content, not its name: after a creation or a rename, `flush_folder` does that.
IoResult<> File::flush_to_disk() {
    MARL_TRY(file_operation_point(FileChange::Kind::Flush, path_));
    return in_writing_to(path_, checked(::fsync(descriptor(handle_))));
}

// Promises nothing about what is on the disk, so it never replaces `flush_to_disk`. On Linux a
// `length` of 0 reaches to the end of the file.
void File::start_flush(uint64_t offset, uint64_t length) const {
#ifdef __linux__
    // Linux keeps a file's written pages in memory for as long as half a minute, or more as the system is set, and
    // only then, or at fsync, writes them.
    std::ignore = ::sync_file_range(descriptor(handle_), static_cast<off_t>(offset), static_cast<off_t>(length),
                                    SYNC_FILE_RANGE_WRITE);
#else
    std::ignore = offset;
    std::ignore = length;
#endif
}

void File::drop_cached_pages() const {
#ifdef __linux__
    // The length of 0 means up to the end. Pages not yet written out are not dropped, so this
    // comes after a flush.
    std::ignore = ::posix_fadvise(descriptor(handle_), 0, 0, POSIX_FADV_DONTNEED);
#endif
}

IoResult<bool> File::try_lock() {
    // The lock belongs to this opening of the file, so a second opening in the same process gets
    // false too.
    if (::flock(descriptor(handle_), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    return last_error();
}

// A lock of the whole file, which keeps nobody from its bytes here.
IoResult<bool> File::try_lock_past_end() { return try_lock(); }

IoResult<FileInfo> file_info(const Path& path) { return naming(path, info_at(path, 0)); }
IoResult<FileInfo> link_info(const Path& path) { return naming(path, info_at(path, AT_SYMLINK_NOFOLLOW)); }

IoResult<Path> canonical_path(const Path& path) {
    std::error_code code;
    Path canonical = std::filesystem::canonical(path, code);
    if (code) return naming<Path>(path, std::unexpected(io_error(code)));
    return canonical;
}

IoResult<> rename_file(const Path& from, const Path& to) {
    MARL_TRY(file_operation_point(FileChange::Kind::Rename, from, to));
    MARL_TRY(in_writing_to(renaming(from, to), refuse_change_at(from)));
    // A rename takes away one name and may replace what stands at the other, so both must pass.
    MARL_TRY(in_writing_to(renaming(from, to), refuse_change_at(to)));
    MARL_TRY(const char* old_name, c_path(from));
    MARL_TRY(const char* new_name, c_path(to));
    // Nothing is copied: a rename from one file system to another fails.
    return in_writing_to(renaming(from, to), checked(::rename(old_name, new_name)));
}

IoResult<> remove_file(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Remove, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    MARL_TRY(const char* name, c_path(path));
    // Takes away the name alone: a link goes and its target stays, and an open file keeps its
    // bytes until it is closed.
    return in_writing_to(path, checked(::unlink(name)));
}

IoResult<> flush_folder(const Path& folder) {
    MARL_TRY(file_operation_point(FileChange::Kind::FlushFolder, folder));
    // A folder opens for reading only, which is enough for fsync; O_DIRECTORY makes anything else
    // at the name fail.
    MARL_TRY(const Handle handle, naming(folder, open_handle(folder, O_RDONLY | O_DIRECTORY)));
    return in_writing_to(folder, checked(::fsync(descriptor(handle))));
}

IoResult<> remove_empty_folder(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::RemoveFolder, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    MARL_TRY(const char* name, c_path(path));
    // rmdir itself refuses a folder that still holds something, so no check comes before it.
    return in_writing_to(path, checked(::rmdir(name)));
}

IoResult<> make_executable(const Path& path) {
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    MARL_TRY(const char* name, c_path(path));
    // Sets the whole mode rather than adding to it, and follows a link. This change has no fault
    // point, so tests do not see it counted.
    return in_writing_to(path, checked(::chmod(name, 0755)));
}

}  // namespace marl
