#include "tests/support/mounts.hpp"

#include <tuple>

#ifdef __linux__
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

namespace marl::test {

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

std::optional<BindMount> BindMount::small_disk(const Path& to, uint64_t bytes, std::string& why_not) {
#ifdef __linux__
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
    return ::mount(nullptr, point_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
#else
    return false;
#endif
}

BindMount::~BindMount() {
#ifdef __linux__
    // Detached even while a test still holds a file open there, so that removing the test's folder never reaches the
    // mounted one.
    if (!point_.empty()) ::umount2(point_.c_str(), MNT_DETACH);
#endif
}

}  // namespace marl::test
