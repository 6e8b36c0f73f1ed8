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

BindMount::~BindMount() {
#ifdef __linux__
    // Detached even while a test still holds a file open there, so that removing the test's folder never reaches the
    // mounted one.
    if (!point_.empty()) ::umount2(point_.c_str(), MNT_DETACH);
#endif
}

}  // namespace marl::test
