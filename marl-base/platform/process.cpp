#include "marl-base/platform/process.hpp"

#include <array>
#include <thread>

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

}  // namespace marl
