#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/mounts.hpp"
#include "marl-base/platform/posix.hpp"

namespace marl {

namespace {

/// The whole of a file of /proc, whose size its metadata does not give.
std::optional<std::string> read_proc_file(const char* path) {
    const int descriptor = uninterrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC); });
    if (descriptor < 0) return std::nullopt;
    std::string text;
    char block[16384];
    for (;;) {
        const ssize_t got = uninterrupted([&] { return ::read(descriptor, block, sizeof block); });
        if (got <= 0) {
            ::close(descriptor);
            if (got < 0) return std::nullopt;
            return text;
        }
        text.append(block, static_cast<size_t>(got));
    }
}

}  // namespace

std::optional<uint64_t> mount_id(const Path& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &status) != 0) return std::nullopt;
    if ((status.stx_mask & STATX_MNT_ID) == 0) return std::nullopt;
    return status.stx_mnt_id;
}

std::optional<MountTable> MountTable::read() {
    // A system that tells no path's mount keeps no table that places a folder.
    if (!mount_id(to_path("/"))) return std::nullopt;
    const auto text = read_proc_file("/proc/self/mountinfo");
    if (!text) return std::nullopt;
    return parse(*text);
}

std::optional<Path> MountTable::table_path(const Path& path) {
    auto canonical = canonical_path(path);
    return canonical ? std::optional(std::move(*canonical)) : std::nullopt;
}

std::vector<Path> MountTable::native_paths(const Path& table_path) { return {table_path}; }

bool MountTable::is_same_file(const Path& native, const std::array<uint64_t, 2>& identity, const VolumePlace&) const {
    const auto there = file_info(native);
    return there && there->identity == identity;
}

std::optional<VolumePlace> MountTable::place_of(const Path& path) const {
    const auto canonical = canonical_path(path);
    if (!canonical) return std::nullopt;
    // The mount the path lies on, also where another is mounted on top of a parent of its point.
    struct statx status {};
    if (::statx(AT_FDCWD, canonical->c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &status) != 0) return std::nullopt;
    if ((status.stx_mask & STATX_MNT_ID) == 0) return std::nullopt;
    const auto mount = std::ranges::find(mounts_, uint64_t(status.stx_mnt_id), &Mount::id);
    if (mount == mounts_.end()) return std::nullopt;
    return place_in(*mount, *canonical);
}

}  // namespace marl
