#include <algorithm>
#include <new>

#include "brix/command_table.hpp"
#include "brix/game_guard.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/standard_output.hpp"
#include "marl-base/text.hpp"

namespace brix {
namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

/// What the listed rows say of their commands, in the table's order.
std::string usage_line() {
    std::vector<std::string> listed;
    for (const CommandRow& row : command_table()) {
        if (row.listed) listed.emplace_back(row.listed_as.empty() ? row.usage : row.listed_as);
    }
    return "usage : " + join(listed, " | ");
}

const CommandRow* find_command(Arguments line) {
    if (line.empty()) return nullptr;
    const auto rows = command_table();
    const auto row = std::ranges::find(rows, line.front(), &CommandRow::word);
    const size_t count = line.size() - 1;
    if (row == rows.end() || count < row->min_arguments || count > row->max_arguments) return nullptr;
    return !row->accepts || row->accepts(line.subspan(1)) ? &*row : nullptr;
}

int report(std::string_view error) {
    eprintln("erreur : {}", error);
    return exit_failure;
}

int run_cli(int argc, char** argv) try {
    const auto line = start_program(argc, argv);
    give_back_large_blocks();  // a stage's steps free many large pictures and meshes that would otherwise stay
    end_with_parent();  // when asked, as Stagewright does: a build must not outlive the app that will start the next
                        // one
    if (!line) return report(invalid("argument", "texte Unicode attendu").error().text());
    const CommandRow* command = find_command(*line);
    if (!command) {
        eprintln("{}", usage_line());
        return exit_usage;
    }
    const Arguments arguments = Arguments(*line).subspan(1);
    if (const auto guarded = guard_known_games(command->word, arguments); !guarded) {
        return report(guarded.error().text());
    }
    if (auto checked = check_not_over_inputs(*command, arguments); !checked) return report(checked.error().text());
    if (auto finished = finish_cut_switches_read(*command, arguments); !finished) {
        return report(finished.error().text());
    }
    const Result<> result = command->run(arguments, command->usage);
    if (!result) return report(result.error().text());
    // The report is the result: lost on the way, it must not pass for success.
    if (const auto failure = standard_output_failure();
        failure && !(command->output_may_close && *failure == std::errc::broken_pipe)) {
        return report(format("écriture impossible : sortie standard : {}", io_error(*failure).message));
    }
    return exit_success;
} catch (const std::bad_alloc&) {
    return report("mémoire insuffisante");
}

}  // namespace
}  // namespace brix

int main(int argc, char** argv) { return brix::run_cli(argc, argv); }
