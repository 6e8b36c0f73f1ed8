#include <algorithm>
#include <new>

#include "brix/commands.hpp"
#include "brix/game_guard.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace brix {
namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

struct CommandRow {
    std::string_view word;
    Result<> (*run)(Arguments, std::string_view usage);
    std::string_view usage;  ///< what the command's usage errors say, for those that have any
    /// Whether the general usage line names the command, and in which words when not in those of `usage`.
    bool listed = false;
    std::string_view listed_as = {};
    size_t min_arguments = 0;
    size_t max_arguments = SIZE_MAX;
    bool (*accepts)(Arguments) = nullptr;  ///< A rule that the counts cannot tell.
};

// The general usage line names the listed commands in the order of their rows.
// clang-format off
const std::initializer_list<CommandRow> commands = {
    {"toc", cmd_toc, "brix toc <f.utoc>", true, {}, 1, 1},
    {"ls", cmd_ls, "brix ls <f.utoc> [filtre]", true, {}, 1, 2},
    {"paks", cmd_paks, "brix paks <dossier>", true, {}, 1, 1},
    {"cat", cmd_cat, "brix cat <f.utoc> <chemin>", true, {}, 2, 2},
    {"check", cmd_check, "brix check <f.utoc>", true, {}, 1, 1},
    {"dump", cmd_dump, "brix dump <conteneur.utoc> <asset> [options]",
     true, "brix dump <f.utoc> <asset> [--usmap f] [--export texte] [--full]"},
    {"repack", cmd_repack, "brix repack <f.utoc> <dossier>", true, {}, 2, 2},
    {"schema", cmd_schema, "brix schema <Structure>"},
    {"roundtrip", cmd_roundtrip, {}, false, {}, 1, 3, roundtrip_has_folder},
    {"route", cmd_route,
     R"(brix route (--way <id>[,<id>…] | --from <lat,lon> [--via "<lat,lon> …"] --to <lat,lon> | )"
     "--plan <plan.json> [--retouches <retouches.json>]) --out <dossier> [--name <texte>]"},
    {"stage", cmd_stage,
     "brix stage <dossier Paks> <dossier route> <dossier de sortie> [--id <Id>] [--retouches <retouches.json>]"},
    {"clone", cmd_clone, "brix clone <dossier Paks> <dossier de sortie> [--id <Id>] [--cells all|none|<préfixe>]"},
    {"registry", cmd_registry,
     "brix registry <dossier Paks> <dossier de sortie> [--mods <dossier>] [--stages <fichier.json>] "
     "[--hors-mods <fichier.json>] [--test-stage]"},
    {"mappings", cmd_mappings, "brix mappings <marl.exe> [-o sortie.usmap] [--compare autre.usmap]"},
};
// clang-format on

/// What the listed rows say of their commands, in the table's order.
std::string usage_line() {
    std::vector<std::string> listed;
    for (const CommandRow& row : commands) {
        if (row.listed) listed.emplace_back(row.listed_as.empty() ? row.usage : row.listed_as);
    }
    return "usage : " + join(listed, " | ");
}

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
    if (const auto guarded = guard_known_games(command->word, arguments); !guarded)
        return report(guarded.error().text());
    const Result<> result = command->run(arguments, command->usage);
    return result ? exit_success : report(result.error().text());
} catch (const std::bad_alloc&) {
    return report("mémoire insuffisante");
}

}  // namespace
}  // namespace brix

int main(int argc, char** argv) { return brix::run_cli(argc, argv); }
