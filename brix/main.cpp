#include <algorithm>
#include <new>

#include "brix/commands.hpp"
#include "marl-base/platform/system.hpp"

namespace brix {
namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

constexpr std::string_view usage_line =
    "usage : brix toc <f.utoc> | brix ls <f.utoc> [filtre] | brix paks <dossier> | brix cat <f.utoc> <chemin> | "
    "brix check <f.utoc> | brix dump <f.utoc> <asset> [--usmap f] [--export texte] [--full] | "
    "brix repack <f.utoc> <dossier>";

struct CommandRow {
    std::string_view word;
    Result<> (*run)(Arguments);
    size_t min_arguments = 0;
    size_t max_arguments = SIZE_MAX;
    bool (*accepts)(Arguments) = nullptr;  ///< A rule that the counts cannot tell.
};

// clang-format off
const std::initializer_list<CommandRow> commands = {
    {"toc", cmd_toc, 1, 1},
    {"ls", cmd_ls, 1, 2},
    {"cat", cmd_cat, 2, 2},
    {"paks", cmd_paks, 1, 1},
    {"check", cmd_check, 1, 1},
    {"dump", cmd_dump},
    {"schema", cmd_schema},
    {"roundtrip", cmd_roundtrip, 1, 3, roundtrip_has_folder},
    {"repack", cmd_repack, 2, 2},
    {"route", cmd_route},
    {"stage", cmd_stage},
    {"clone", cmd_clone},
    {"registry", cmd_registry},
    {"mappings", cmd_mappings},
};
// clang-format on

const CommandRow* find_command(Arguments line) {
    if (line.empty()) return nullptr;
    const auto* row = std::ranges::find(commands, line.front(), &CommandRow::word);
    const size_t count = line.size() - 1;
    if (row == commands.end() || count < row->min_arguments || count > row->max_arguments) return nullptr;
    return !row->accepts || row->accepts(line.subspan(1)) ? row : nullptr;
}

int report(std::string_view error) {
    eprintln("erreur : {}", error);
    return exit_failure;
}

int run_cli(int argc, char** argv) try {
    const auto line = start_program(argc, argv);
    end_with_parent();  // Stagewright's jobs: a build must not outlive the app that will start the next one
    if (!line) return report(invalid("argument", "texte Unicode attendu").error().text());
    const CommandRow* command = find_command(*line);
    if (!command) {
        eprintln("{}", usage_line);
        return exit_usage;
    }
    const Result<> result = command->run(Arguments(*line).subspan(1));
    return result ? exit_success : report(result.error().text());
} catch (const std::bad_alloc&) {
    return report("mémoire insuffisante");
}

}  // namespace
}  // namespace brix

int main(int argc, char** argv) { return brix::run_cli(argc, argv); }
