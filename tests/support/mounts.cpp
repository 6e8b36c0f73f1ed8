/*
 * Mounts a folder, or a small tmpfs, at a point and takes it down when the value dies. A factory
 * that fails returns nothing and says why in `why_not`; it builds a value only once the mount
 * stands, so a value with a point has something to detach. Linux makes the system calls itself,
 * while under Wine the Unix side's programs do the work and polling waits until their effect shows
 * through Wine's paths.
 */
#include "tests/support/mounts.hpp"

#include <filesystem>
#include <tuple>

#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "tests/support/must.hpp"

#ifdef __linux__
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

#ifdef _WIN32
#include <windows.h>

#include "tests/support/eventually.hpp"
#include "tests/support/unix_side.hpp"
#endif

namespace marl::test {

namespace {

#ifdef _WIN32
/// Whether `point` leads to the file that `from` does, by its number on the volume: Wine tells the volume's serial of
/// the drive that names a path, which differs between two paths to one folder named by two drives.
bool leads_to_same(const Path& point, const Path& from) {
    const auto here = file_info(point);
    const auto there = file_info(from);
    // A path that cannot be read counts as leading elsewhere, so the wait in `make_under_wine`
    // goes on, while the destructor's wait ends.
    return here && there && here->identity[1] == there->identity[1];
}

#endif

}  // namespace

std::optional<BindMount> BindMount::make(const Path& from, const Path& to, std::string& why_not) {
#ifdef __linux__
    if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0) return BindMount(to);
    why_not = std::string("no bind mount here, which takes the right to mount: ") + std::strerror(errno);
#else
    std::ignore = from;
    std::ignore = to;
    why_not = "no bind mounts on this system";
#endif
    return std::nullopt;
}

#ifdef _WIN32
std::optional<BindMount> BindMount::make_under_wine(const Path& from, const Path& to, std::string& why_not) {
    const auto unix_from = unix_name_of(from);
    const auto unix_to = unix_name_of(to);
    if (!unix_from || !unix_to) {
        why_not = "no bind mounts on this system";
        return std::nullopt;
    }
    // The mount counts as made only once `to` shows the identity of `from`, which may come some
    // time after the program was started.
    if (start_unix_program("/bin/mount", {"--bind", *unix_from, *unix_to}) &&
        eventually([&] { return leads_to_same(to, from); }, unix_side_limit_s)) {
        BindMount mount(to);
        mount.from_ = from;
        return mount;
    }
    why_not = "no bind mount here, which takes the right to mount";
    return std::nullopt;
}
#endif

std::optional<BindMount> BindMount::at_new_folder(const Path& from, std::string& why_not) {
    const std::string name = "brix-montage-" + to_hex(must(random_bytes(6)));
#ifdef _WIN32
    const auto unix_temp = unix_name_of(from) ? dos_name_of("/tmp/" + name) : std::nullopt;
    if (!unix_temp) {
        why_not = "no bind mounts on this system";
        return std::nullopt;
    }
    const Path point = *unix_temp;
#else
    const Path point = std::filesystem::temp_directory_path() / name;
#endif
    std::error_code failed;
    // This gives false for a folder that already exists too, so one made by somebody else is never
    // taken over and later removed.
    if (!std::filesystem::create_directory(point, failed)) {
        why_not = "no folder for the mount: " + failed.message();
        return std::nullopt;
    }
#ifdef _WIN32
    auto mount = make_under_wine(from, point, why_not);
#else
    auto mount = make(from, point, why_not);
#endif
    if (!mount) {
        // No value exists yet whose destructor would remove the folder.
        std::filesystem::remove(point, failed);
        return std::nullopt;
    }
    mount->owns_point_ = true;
    return mount;
}

std::optional<BindMount> BindMount::small_disk(const Path& to, uint64_t bytes, std::string& why_not) {
#ifdef __linux__
    // For 1048576 bytes this is "size=1048576", which tmpfs reads as a limit in bytes.
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", to.c_str(), "tmpfs", 0, options.c_str()) == 0) return BindMount(to);
    why_not = std::string("no mount here, which takes the right to mount: ") + std::strerror(errno);
#else
    std::ignore = to;
    std::ignore = bytes;
    why_not = "no mounts on this system";
#endif
    return std::nullopt;
}

bool BindMount::make_read_only() const {
#ifdef __linux__
    // MS_BIND with MS_REMOUNT changes the flags of this mount point alone, so the source stays
    // writable by its own path.
    return ::mount(nullptr, point_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
#else
    return false;
#endif
}

BindMount::~BindMount() {
    // Detached even while a test still holds a file open there, so that removing the test's folder never reaches the
    // mounted one.
    if (point_.empty()) return;
#ifdef __linux__
    ::umount2(point_.c_str(), MNT_DETACH);
#elif defined(_WIN32)
    if (const auto unix_point = unix_name_of(point_);
        unix_point && start_unix_program("/bin/umount", {"--lazy", *unix_point}))
        std::ignore = eventually([&] { return !leads_to_same(point_, from_); }, unix_side_limit_s);
#endif
    std::error_code failed;
    // This comes after the detaching, since a folder still mounted on cannot be removed. It takes
    // an empty folder only, and the error code keeps the destructor from throwing.
    if (owns_point_) std::filesystem::remove(point_, failed);
}

}  // namespace marl::test
