/*
 * Carries out a folder's operations by handing its open descriptor to the system's
 * descriptor-relative calls, so that each lookup starts at the open folder and path_ serves
 * messages and checks but never the lookup. Entry names pass plain_name before they reach the
 * system, while "." and ".." are opened directly where the code itself needs them. Calls that
 * make, move or remove an entry go through file_operation_point first, then refuse_change_in, and
 * only then the system call, so that a refused change has touched nothing.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "marl-base/own_errors.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-base/platform/posix.hpp"

namespace marl {
namespace {

// Handle also carries Windows handles, so its value is narrowed back to the int that system calls
// take.
int descriptor(const Handle& handle) { return static_cast<int>(handle.get()); }

/// A name with a separator would reach beyond the held folder; a NUL would cut it short.
IoResult<std::string> plain_name(std::string_view name) {
    // Only the whole names "." and ".." are refused: "a..b" passes, while "a/b" gives EINVAL
    // before any system call.
    if (name.empty() || name == "." || name == ".." || name.contains('/') || name.contains('\0'))
        return last_error(EINVAL);
    // A string_view need not end in a NUL, which the system calls need, hence the copy.
    return std::string(name);
}

// The mode 0666 counts only when the flags hold O_CREAT, and the umask then narrows it. Failures
// carry no path here; callers add it.
IoResult<Handle> open_at(int folder, std::string_view name, int flags) {
    MARL_TRY(const std::string plain, plain_name(name));
    Handle handle(uninterrupted([&] { return ::openat(folder, plain.c_str(), flags | O_CLOEXEC, 0666); }));
    if (!handle) return last_error();
    return handle;
}

// Link can come out only of a status taken without following links. Pipes, sockets and devices all
// become Other.
FileKind kind_of(mode_t mode) {
    return S_ISREG(mode)   ? FileKind::File
           : S_ISDIR(mode) ? FileKind::Folder
           : S_ISLNK(mode) ? FileKind::Link
                           : FileKind::Other;
}

// The time is joined into nanoseconds: 2 s and 5 ns give 2000000005. The identity is the same
// device and inode pair that Folder::identity gives, so the two can be compared.
FileInfo info_of(const struct stat& status) {
    return FileInfo{
        .kind = kind_of(status.st_mode),
        .size = static_cast<uint64_t>(status.st_size),
        .modified_ns = status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec,
        .identity = {status.st_dev, status.st_ino},
        .names = static_cast<uint64_t>(status.st_nlink),
    };
}

std::unexpected<IoError> not_a_plain_file() { return std::unexpected(not_a_plain_file_error()); }

}  // namespace

IoResult<Folder> Folder::open(const Path& path) {
    // c_str() would end at the NUL and open a shorter path than the one given.
    if (path.native().contains('\0')) return last_error(EINVAL);
    // An empty path stands for the current folder; the system would refuse an empty name.
    const char* name = path.empty() ? "." : path.c_str();
    Handle handle(uninterrupted([&] { return ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!handle) return naming<Folder>(path, last_error());
    return Folder(std::move(handle), path);
}

IoResult<Folder> Folder::duplicate() const {
    // The copy shares the open description, and with it the read position and any flock lock,
    // which is why list and try_lock_itself open "." anew instead.
    Handle handle(::fcntl(descriptor(handle_), F_DUPFD_CLOEXEC, 0));
    if (!handle) return last_error();
    return Folder(std::move(handle), path_);
}

Path Folder::reach(std::string_view name) const {
    // The system leads the descriptor's name to the open folder itself, wherever it was moved.
    return to_path(format("/proc/self/fd/{}", descriptor(handle_))) / to_path(name);
}

IoResult<Path> Folder::canonical() const {
    // The system keeps the folder's present path under its descriptor's name, as text: for a folder removed since, or
    // held from another mount namespace, that text leads to another folder, or to none.
    MARL_TRY(const Path path, canonical_path(to_path(format("/proc/self/fd/{}", descriptor(handle_)))));
    MARL_TRY(const auto held, identity());
    const auto standing = file_info(path);
    // The path is given only when what stands there is the held folder: with (7, 42) held and (7,
    // 99) found at the path, the call fails.
    if (!standing || standing->identity != held) {
        return std::unexpected(IoError{std::make_error_code(std::errc::no_such_file_or_directory),
                                       format("{} est un autre dossier", path_text(path))});
    }
    return path;
}

IoResult<std::array<uint64_t, 2>> Folder::identity() const {
    struct stat status {};
    MARL_TRY(checked(::fstat(descriptor(handle_), &status)));
    return std::array<uint64_t, 2>{status.st_dev, status.st_ino};
}

IoResult<FileInfo> Folder::info(std::string_view name, Links links) const {
    MARL_TRY(const std::string plain, plain_name(name));
    struct stat status {};
    const int flags = links == Links::Refuse ? AT_SYMLINK_NOFOLLOW : 0;
    MARL_TRY(naming(*this / name, checked(::fstatat(descriptor(handle_), plain.c_str(), &status, flags))));
    return info_of(status);
}

IoResult<Folder> Folder::open_folder(std::string_view name, Links links) const {
    const int not_followed = links == Links::Refuse ? O_NOFOLLOW : 0;
    MARL_TRY(Handle handle,
             naming(*this / name, open_at(descriptor(handle_), name, O_RDONLY | O_DIRECTORY | not_followed)));
    return Folder(std::move(handle), *this / name);
}

IoResult<std::optional<Handle>> Folder::try_lock_itself() const {
    // Inside a guarded game this gives an error, not the empty result that means another holder,
    // unless this thread has a permit for the folder.
    MARL_TRY(in_writing_to(path_, refuse_change_in(*this)));
    // A description of its own, which the lock goes with: another hold on this folder's would keep it.
    Handle own(uninterrupted([&] { return ::openat(descriptor(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!own) return naming<std::optional<Handle>>(path_, last_error());
    if (uninterrupted([&] { return ::flock(descriptor(own), LOCK_EX | LOCK_NB); }) == 0)
        return std::optional(std::move(own));
    // Another open description holds the lock, possibly one of this same process: an expected
    // answer, not a failure.
    if (errno == EWOULDBLOCK) return std::nullopt;
    return naming<std::optional<Handle>>(path_, last_error());
}

IoResult<Folder> Folder::parent() const {
    // The system resolves ".." from the open folder, so a move since it was opened is taken into
    // account. At the root this gives the root again, which ends the upward walk in
    // game_guard.cpp.
    Handle handle(
        uninterrupted([&] { return ::openat(descriptor(handle_), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!handle) return last_error();
    return Folder(std::move(handle), path_ / "..");
}

IoResult<File> Folder::open_plain(std::string_view name) const {
    const Path path = *this / name;
    // Without O_NONBLOCK, opening a pipe that has no writer would wait; O_NOCTTY keeps a terminal
    // from becoming the process's controlling one.
    auto handle = open_at(descriptor(handle_), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // The system's words for a link at the name speak of a loop of links.
    if (!handle && handle.error().code == std::errc::too_many_symbolic_link_levels)
        return naming<File>(path, not_a_plain_file());
    if (!handle) return naming<File>(path, std::unexpected(handle.error()));
    struct stat status {};
    // The kind is asked of the open descriptor, so the file checked is the one read, even if the
    // name is given to another meanwhile.
    MARL_TRY(naming(path, checked(::fstat(descriptor(*handle), &status))));
    // A folder opens for reading without error, so it has to be turned away here.
    if (S_ISDIR(status.st_mode)) return naming<File>(path, last_error(EISDIR));
    if (!S_ISREG(status.st_mode)) return naming<File>(path, not_a_plain_file());
    // Clears the O_NONBLOCK that only the opening needed; F_SETFL leaves the access mode alone.
    MARL_TRY(naming(path, checked(::fcntl(descriptor(*handle), F_SETFL, O_RDONLY))));
    return File(*std::move(handle), path);
}

IoResult<File> Folder::create_new(std::string_view name) const {
    const Path path = *this / name;
    MARL_TRY(file_operation_point(FileChange::Kind::Create, path));
    MARL_TRY(in_writing_to(path, refuse_change_in(*this)));
    // O_EXCL makes the check for an existing entry and the making one step, so of two callers
    // racing for a name only one succeeds.
    MARL_TRY(Handle handle,
             in_writing_to(path, open_at(descriptor(handle_), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW)));
    return File(std::move(handle), path);
}

IoResult<> Folder::rename(std::string_view from, std::string_view to) const {
    MARL_TRY(file_operation_point(FileChange::Kind::Rename, *this / from, *this / to));
    const Path named = renaming(*this / from, *this / to);
    MARL_TRY(const std::string old_name, in_writing_to(named, plain_name(from)));
    MARL_TRY(const std::string new_name, in_writing_to(named, plain_name(to)));
    // Both names are checked, since either may be a guarded folder itself, which lies in a folder
    // that is not guarded.
    MARL_TRY(in_writing_to(named, refuse_change_in(*this, from)));
    MARL_TRY(in_writing_to(named, refuse_change_in(*this, to)));
    const int folder = descriptor(handle_);
    return in_writing_to(named, checked(::renameat(folder, old_name.c_str(), folder, new_name.c_str())));
}

IoResult<> Folder::remove(std::string_view name) const {
    MARL_TRY(file_operation_point(FileChange::Kind::Remove, *this / name));
    MARL_TRY(const std::string plain, in_writing_to(*this / name, plain_name(name)));
    MARL_TRY(in_writing_to(*this / name, refuse_change_in(*this, name)));
    return in_writing_to(*this / name, checked(::unlinkat(descriptor(handle_), plain.c_str(), 0)));
}

IoResult<> Folder::remove_empty_folder(std::string_view name) const {
    MARL_TRY(file_operation_point(FileChange::Kind::RemoveFolder, *this / name));
    MARL_TRY(const std::string plain, in_writing_to(*this / name, plain_name(name)));
    MARL_TRY(in_writing_to(*this / name, refuse_change_in(*this, name)));
    // AT_REMOVEDIR takes only a folder, and the system refuses one that still holds entries.
    return in_writing_to(*this / name, checked(::unlinkat(descriptor(handle_), plain.c_str(), AT_REMOVEDIR)));
}

IoResult<bool> Folder::create_folder(std::string_view name) const {
    MARL_TRY(file_operation_point(FileChange::Kind::CreateFolder, *this / name));
    MARL_TRY(const std::string plain, in_writing_to(*this / name, plain_name(name)));
    // A folder that stands is no change, as the make itself would say: the game's own are walked through so.
    if (auto refused = refuse_change_in(*this); !refused) {
        // A file or a dangling link at the name counts too, as it does for EEXIST below.
        if (info(name)) return false;
        return in_writing_to<bool>(*this / name, std::unexpected(refused.error()));
    }
    // True only for the caller whose own call made the folder, even when several race.
    if (::mkdirat(descriptor(handle_), plain.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return in_writing_to<bool>(*this / name, last_error());
}

IoResult<> Folder::flush() const {
    MARL_TRY(file_operation_point(FileChange::Kind::FlushFolder, path_));
    return in_writing_to(path_, checked(::fsync(descriptor(handle_))));
}

IoResult<std::vector<std::string>> Folder::list() const {
    // The stream closes the descriptor it reads: it is given one of its own.
    const int own =
        uninterrupted([&] { return ::openat(descriptor(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (own < 0) return naming<std::vector<std::string>>(path_, last_error());
    DIR* stream = ::fdopendir(own);
    if (!stream) {
        // Saved first, as close may overwrite errno.
        const int failure = errno;
        ::close(own);
        return naming<std::vector<std::string>>(path_, last_error(failure));
    }
    std::vector<std::string> names;
    // readdir gives null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each read.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int failure = errno;
    ::closedir(stream);
    // A read that fails midway gives the error, never a partial list.
    if (failure != 0) return naming<std::vector<std::string>>(path_, last_error(failure));
    std::ranges::sort(names);
    return names;
}

}  // namespace marl
