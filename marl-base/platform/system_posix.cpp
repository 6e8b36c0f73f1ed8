#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "marl-base/number.hpp"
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

void give_back_large_blocks() {
#ifdef __GLIBC__
    // Blocks of this size and more are mapped apart and unmapped when freed, whatever was freed before.
    constexpr int own_mapping_bytes = 512 * 1024;
    mallopt(M_MMAP_THRESHOLD, own_mapping_bytes);
#endif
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
    const auto given = environment(lifeline_variable);
    if (!given) return;
    set_environment(lifeline_variable, std::nullopt);  // our own children have lifelines of their own
    const auto number = parse_u32(*given);
    if (!number || *number > INT_MAX) return;
    const int lifeline = static_cast<int>(*number);
    // Anything but a pipe there was not given by a parent of ours.
    struct stat status {};
    if (::fstat(lifeline, &status) != 0 || !S_ISFIFO(status.st_mode) || ::fcntl(lifeline, F_SETFD, FD_CLOEXEC) != 0) {
        return;
    }
    // Nothing is ever written to it: its end is the parent's, whether the parent ended or was killed.
    std::thread([lifeline] {
        uint8_t byte = 0;
        while (uninterrupted([&] { return ::read(lifeline, &byte, 1); }) > 0) {
        }
        ::kill(::getpid(), SIGKILL);
    }).detach();
}

}  // namespace marl
