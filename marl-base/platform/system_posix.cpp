#include <sched.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/posix.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace marl {

std::optional<std::vector<std::string>> start_program(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // So that a write past the limit on a file's size fails, and says where, rather than ends the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!std::ranges::all_of(arguments, is_utf8)) return std::nullopt;
    return arguments;
}

std::optional<std::string> environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return value;
}

void set_environment(std::string_view name, std::optional<std::string_view> value) {
    if (value) {
        ::setenv(std::string(name).c_str(), std::string(*value).c_str(), 1);
    } else {
        ::unsetenv(std::string(name).c_str());
    }
}

IoResult<Path> own_executable() { return canonical_path("/proc/self/exe"); }

uint32_t own_process_id() { return static_cast<uint32_t>(::getpid()); }

std::optional<size_t> usable_processor_count() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
    const int count = CPU_COUNT(&set);
    return count > 0 ? std::optional<size_t>(count) : std::nullopt;
}

IoResult<Bytes> random_bytes(size_t count) {
    Bytes bytes(count);
    for (size_t done = 0; done < count;) {
        const ssize_t got = uninterrupted([&] { return ::getrandom(&bytes[done], count - done, 0); });
        if (got < 0) return last_error();
        done += static_cast<size_t>(got);
    }
    return bytes;
}

void end_with_parent() {
#ifdef __linux__
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request: the signal would then never come.
    if (::getppid() != parent) ::_exit(128 + SIGKILL);
#endif
}

}  // namespace marl
