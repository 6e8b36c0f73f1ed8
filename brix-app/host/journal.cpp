#include "brix-app/host/journal.hpp"

#include <array>

#include "marl-base/text.hpp"
#include "marl-stage/step_lines.hpp"

namespace brix::app {
namespace {

using namespace marl;

constexpr size_t max_line_bytes = 2000;
/// What is kept of a line until the paths of the folders that its child was handed are named back: a name shorter than
/// its path gives fewer bytes, and the line is cut where it would have been, had the child printed the names.
constexpr size_t max_read_line_bytes = 2 * max_line_bytes;

}  // namespace

void append_line(Journal& journal, std::string line) {
    if (journal.size() == max_journal_lines) journal.pop_front();
    journal.push_back(std::move(line));
}

void read_output_lines(Pipe& pipe, const Command& command, const std::function<void(std::string)>& on_line) {
    std::string line;
    const auto end_line = [&] {
        const std::string named = command.handed.empty() ? line : named_back(command, line);
        std::string text(trim_end(utf8_lossy(std::string_view(named).substr(0, max_line_bytes))));
        if (!text.empty()) on_line(std::move(text));
        line.clear();
    };
    std::array<uint8_t, 8192> block;
    while (const size_t got = pipe.read(block)) {
        for (const char c : as_text(block).substr(0, got)) {
            if (c == '\n') {
                end_line();
            } else if (line.size() < max_read_line_bytes) {
                line += c;
            }
        }
    }
    end_line();
}

std::optional<JobProgress> job_progress(const Journal& journal) {
    for (auto line = journal.rbegin(); line != journal.rend(); ++line) {
        auto step = stage::read_step_line(*line);
        if (step) return JobProgress{step->number, step->count, std::move(step->name)};
    }
    return std::nullopt;
}

}  // namespace brix::app
