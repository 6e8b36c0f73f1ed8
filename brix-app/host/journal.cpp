#include "brix-app/host/journal.hpp"

#include <array>

#include "marl-base/text.hpp"
#include "marl-stage/step_lines.hpp"

namespace brix::app {
namespace {

using namespace marl;

constexpr size_t max_line_bytes = 2000;

}  // namespace

void append_line(Journal& journal, std::string line) {
    if (journal.size() == max_journal_lines) journal.pop_front();
    journal.push_back(std::move(line));
}

void read_output_lines(Pipe& pipe, const std::function<void(std::string)>& on_line) {
    std::string line;
    const auto end_line = [&] {
        std::string text(trim_end(utf8_lossy(line)));
        if (!text.empty()) on_line(std::move(text));
        line.clear();
    };
    std::array<uint8_t, 8192> block;
    while (const size_t got = pipe.read(block)) {
        for (const char c : as_text(block).substr(0, got)) {
            if (c == '\n') {
                end_line();
            } else if (line.size() < max_line_bytes) {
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
