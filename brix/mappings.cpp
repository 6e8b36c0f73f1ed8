#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"
#include "marl-base/naming.hpp"
#include "marl-mappings/compare.hpp"
#include "marl-mappings/scan.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix {
namespace {

using namespace marl::mappings;

struct MappingsOptions {
    std::string executable;
    std::optional<std::string> output;
    std::optional<std::string> compared;
};

constexpr ArgumentRules rules{.with_value = mappings_options_with_value, .max_positionals = 1};

Result<MappingsOptions> parse_mappings_options(Arguments arguments, std::string_view usage) {
    SplitArguments split = split_arguments(arguments, rules, usage);
    MARL_TRY(split.end);
    if (split.positionals.empty()) return usage_error(usage);
    MappingsOptions options{.executable = std::move(split.positionals.front())};
    for (auto& [option, value] : split.options) (option == "-o" ? options.output : options.compared) = std::move(value);
    return options;
}

/// The executable's scan, whose refusal names it.
Result<ReflectionScan> scan_file(const Path& executable) {
    return reading("exe", executable, scan_executable_file(executable));
}

constexpr std::string_view inside_game = "les correspondances s'écrivent hors du dossier du jeu {}";

/// `output`, as the folder `folder` that holds it stands now, lies outside any game.
Result<> check_output(const Path& output, const Folder& folder) {
    MARL_TRY(const Path canonical, naming(folder.path(), folder.canonical()));
    return check_output_outside_game(canonical / output.filename(), std::nullopt, inside_game, output);
}

/// Scans the executable and writes its mappings at `output`: never into a game, whose executable or containers that
/// would replace. Checked by the path first, then as the folder made and held is. The dispatcher has made sure that
/// none of the files written is one that the command reads.
Result<ReflectionScan> scan_and_write(const Path& executable, const Path& output) {
    MARL_TRY(check_output_outside_game(output, std::nullopt, inside_game));
    MARL_TRY(auto scan, scan_file(executable));
    const Path folder = output.has_parent_path() ? output.parent_path() : to_path(".");
    MARL_TRY(MadeFolders made, naming(folder, create_and_hold_folders(folder)));
    if (auto checked = check_output(output, made.folder); !checked) {
        std::ignore = remove_made_folders(std::move(made));
        return std::unexpected(checked.error());
    }
    MARL_TRY(write_usmap(made.folder, path_text(output.filename()), scan.schema));
    return scan;
}

}  // namespace

Result<> cmd_mappings(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto options, parse_mappings_options(arguments, usage));
    const Path executable = to_path(options.executable);
    MARL_TRY(auto scan, options.output ? scan_and_write(executable, to_path(*options.output)) : scan_file(executable));
    println("{}", to_string(scan));
    if (options.output) println("écrit : {}", *options.output);
    if (!options.compared) return {};

    // What is compared is what the other commands would read.
    if (options.output) {
        MARL_TRY(scan.schema, uasset::read_schema_file(to_path(*options.output)));
    }
    MARL_TRY(const auto other, uasset::read_schema_file(to_path(*options.compared)));
    println("--- comparaison avec {}", *options.compared);
    println("{}", to_string(compare_schemas(scan.schema, other)));
    return {};
}

}  // namespace brix
