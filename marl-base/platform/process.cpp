#include "marl-base/platform/process.hpp"

#include <array>
#include <chrono>
#include <thread>

#include "marl-base/format.hpp"

namespace marl {

std::string Pipe::read_to_end() {
    std::string text;
    std::array<uint8_t, 8192> block;
    while (const size_t got = read(block)) text += as_text(ByteView(block).first(got));
    return text;
}

IoResult<Finished> run_process(const Command& command) {
    MARL_TRY(Process process, Process::start(command, Process::Mode::Attached));
    Finished finished;
    {
        const std::jthread error_reader([&] { finished.errors = process.errors.read_to_end(); });
        finished.output = process.output.read_to_end();
    }
    MARL_TRY(finished.code, process.wait());
    return finished;
}

IoResult<Finished> run_process(const Command& command, double limit_s) {
    constexpr auto poll_interval = std::chrono::milliseconds(20);
    // A process group of its own, so that the whole tree can be ended once the time is up.
    MARL_TRY(Process process, Process::start(command, Process::Mode::Piped));
    Finished finished;
    std::optional<int> code;
    {
        const std::jthread output_reader([&] { finished.output = process.output.read_to_end(); });
        const std::jthread error_reader([&] { finished.errors = process.errors.read_to_end(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        while (!code && std::chrono::steady_clock::now() < deadline) {
            const auto ended = process.try_wait();
            if (!ended) {
                process.kill_tree();
                std::ignore = process.wait();
                return std::unexpected(ended.error());
            }
            code = *ended;
            if (!code) std::this_thread::sleep_for(poll_interval);
        }
        // The readers end once nothing of the tree holds the pipes any more.
        if (!code) process.kill_tree();
    }
    if (!code) {
        std::ignore = process.wait();
        return std::unexpected(
            IoError{std::make_error_code(std::errc::timed_out), format("pas fini au bout de {} s : arrêté", limit_s)});
    }
    finished.code = *code;
    return finished;
}

}  // namespace marl
