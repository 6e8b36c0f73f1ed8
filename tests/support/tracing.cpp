#include "tests/support/tracing.hpp"

#ifdef __linux__
#include <sched.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// The tracer of a thread, as the system tells it: "TracerPid:\t1234", 0 for none.
std::optional<uint64_t> tracer_of(const std::filesystem::path& task) {
    std::ifstream file(task / "status");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("TracerPid:")) return parse_u64(trim(std::string_view(line).substr(10)));
    }
    return std::nullopt;
}

bool all_threads_traced_by(uint32_t id, uint32_t tracer) {
    std::error_code failed;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(format("/proc/{}/task", id), failed)) {
        if (tracer_of(task.path()) != tracer) return false;
        any = true;
    }
    return any && !failed;
}

}  // namespace

Process attach_tracer(uint32_t id, std::vector<std::string> options) {
    options.insert(options.end(), {"-p", format("{}", id)});
    Process tracer = must(Process::start({"strace", options}));
    // What it prints of its attach may come late or not at all: the system tells when each thread is traced.
    if (!eventually([&] { return all_threads_traced_by(id, tracer.id()); }, 120)) {
        tracer.kill_tree();
        std::ignore = tracer.wait();
        throw std::runtime_error(format("strace never traced every thread of {}", id));
    }
    return tracer;
}

Command on_one_processor(Command command) {
    std::vector<int> processors;
#ifdef __linux__
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
            if (CPU_ISSET(processor, &set)) processors.push_back(processor);
        }
    }
#endif
    if (processors.empty()) return command;
    // From this process's own id, so that the shards of a sweep, which start together, spread over the processors.
    static std::atomic<size_t> turn = own_process_id();
    const int processor = processors[turn++ % processors.size()];
    command.arguments.insert(command.arguments.begin(), {"-c", format("{}", processor), path_text(command.program)});
    command.program = "taskset";
    return command;
}

uint64_t most_calls_of_one_thread(std::string_view log, std::string_view call) {
    // "1234  rename(\"a\", \"b\") = 0", or "1234  rename(\"a\" <unfinished ...>", which is resumed on a line of its
    // own.
    std::map<std::string, uint64_t> calls;
    uint64_t most = 0;
    for (const std::string_view line : split(log, '\n')) {
        const auto sides = split_once(line, " ");
        if (!sides || !trim(sides->second).starts_with(format("{}(", call))) continue;
        most = std::max(most, ++calls[std::string(sides->first)]);
    }
    return most;
}

}  // namespace marl::test
