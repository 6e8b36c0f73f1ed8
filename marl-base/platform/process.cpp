#include "marl-base/platform/process.hpp"

#include <array>
#include <chrono>
#include <thread>

#include "marl-base/format.hpp"
#include "marl-base/platform/folder.hpp"

namespace marl {

std::string named_back(const Command& command, std::string_view text) {
    const auto handed_at = [&](size_t at) -> const HandedFolder* {
        for (const HandedFolder& handed : command.handed) {
            if (!text.substr(at).starts_with(handed.path)) continue;
            const size_t end = at + handed.path.size();
            // One descriptor's path is the start of another's: "/proc/self/fd/4" of "/proc/self/fd/45".
            if (end == text.size() || text[end] < '0' || text[end] > '9') return &handed;
        }
        return nullptr;
    };
    constexpr std::string_view opening = "«";
    constexpr std::string_view closing = "»";
    std::string named;
    named.reserve(text.size());
    // A text that the child was given, such as a name, which no path is. No quote goes on past the end of its line, so
    // a « that no » closes on its line is a character of some name, and quotes nothing.
    bool quoted = false;
    const auto closed_on_its_line = [&](size_t at) {
        const std::string_view rest = text.substr(at + opening.size());
        return rest.substr(0, rest.find('\n')).contains(closing);
    };
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '\n') {
            quoted = false;
        } else if (quoted ? text.substr(at).starts_with(closing)
                          : text.substr(at).starts_with(opening) && closed_on_its_line(at)) {
            quoted = !quoted;
        }
        if (const HandedFolder* handed = quoted ? nullptr : handed_at(at)) {
            named += path_text(handed->folder->path());
            at += handed->path.size();
        } else {
            named += text[at++];
        }
    }
    return named;
}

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
