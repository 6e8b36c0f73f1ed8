#include "brix-app/host/journal.hpp"

#include <algorithm>
#include <array>

#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

using namespace marl;

constexpr size_t max_line_bytes = 2000;
constexpr uint32_t max_step_count = 50;
constexpr size_t max_step_name_size = 20;

std::optional<JobProgress> parse_step_line(std::string_view line) {
    const auto words = split(strip_prefix(line, "étape ").value_or(""), ' ');
    const auto fraction = split_once(words.front(), "/");
    if (!fraction || words.size() < 2) return std::nullopt;
    const JobProgress step{parse_u32(fraction->first).value_or(0), parse_u32(fraction->second).value_or(0),
                           std::string(words[1])};
    const bool counted = step.n >= 1 && step.n <= step.de && step.de <= max_step_count;
    const bool named =
        !step.nom.empty() && step.nom.size() <= max_step_name_size && std::ranges::all_of(step.nom, is_lower);
    return counted && named ? std::optional(step) : std::nullopt;
}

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
        if (auto step = parse_step_line(*line)) return step;
    }
    return std::nullopt;
}

}  // namespace brix::app
