/*
 * Prints one asset of a container as text on standard output. The parsed line chooses a usmap
 * file, which gives the schema, and a folder, which gives the index where the asset's container is
 * found or added. The asset's bytes are then dumped against the schema and the whole index, and a
 * failure on the way ends the run before anything is printed.
 */
#include "marl-uasset/asset/dump.hpp"

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"
#include "marl-base/number.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix {
namespace {

struct DumpArguments {
    Path container;
    std::string asset;
    std::optional<std::string> usmap;
    std::optional<std::string> game_folder;
    uasset::DumpOptions options;
};

constexpr ArgumentRules rules{.with_value = dump_options_with_value, .switches = dump_switches};

Result<size_t> number_value(std::string_view option, const std::string& text) {
    const auto number = parse_u64(text);
    if (!number) return invalid(option, "{}", text);
    return *number;
}

/// Later options replace earlier ones, "--full" and "--max-array" each other too.
Result<> set_option(DumpArguments& parsed, std::string_view option, const std::string& value) {
    if (option == "--usmap") {
        parsed.usmap = value;
    } else if (option == "--game") {
        parsed.game_folder = value;
    } else if (option == "--export") {
        parsed.options.export_filter = value;
    } else if (option == "--max-array") {
        MARL_TRY(parsed.options.max_array, number_value(option, value));
    } else if (option == "--hex") {
        MARL_TRY(parsed.options.hex, number_value(option, value));
    } else {
        // Reached by "--full", the one word of `rules` without a branch of its own; an option
        // added there needs a branch above, or it would lift the array limit here.
        parsed.options.max_array = SIZE_MAX;
    }
    return {};
}

// Options are applied before `split.end` is checked, so a bad value, as in "--hex abc", is
// reported ahead of the error that the split ended on.
Result<DumpArguments> parse_arguments(Arguments arguments, std::string_view usage) {
    const SplitArguments split = split_arguments(arguments, rules, usage);
    DumpArguments parsed;
    for (const auto& [option, value] : split.options) MARL_TRY(set_option(parsed, option, value));
    MARL_TRY(split.end);
    if (split.positionals.size() != 2) return usage_error(usage);
    parsed.container = to_path(split.positionals[0]);
    parsed.asset = split.positionals[1];
    return parsed;
}

// Without "--game", "Paks/a.utoc" gives "Paks", and a bare "a.utoc", whose parent path is empty,
// the current folder.
Path game_folder(const DumpArguments& arguments) {
    if (arguments.game_folder) return to_path(*arguments.game_folder);
    return arguments.container.has_parent_path() ? arguments.container.parent_path() : ".";
}

/// Its position in the index, to which it is added when it is not one of the game's.
Result<size_t> find_or_add_container(uasset::GameIndex& game, const Path& utoc) {
    // The index is compared by .ucas path; the change is made on a copy, as `replace_extension`
    // works in place.
    const Path ucas = Path(utoc).replace_extension(".ucas");
    for (size_t position = 0; position < game.containers.size(); ++position) {
        if (same_file(game.containers[position].ucas_path, ucas)) return position;
    }
    MARL_TRY(auto container, iostore::Container::open(utoc));
    return game.add_container(std::move(container));
}

// "Town" is looked up as "Town.uasset", then as "Town.umap"; when both fail, the error returned is
// that of the .umap.
Result<size_t> find_asset(const iostore::Container& container, const std::string& asset) {
    if (asset.ends_with(".uasset") || asset.ends_with(".umap")) return container.find_file(asset);
    if (auto entry = container.find_file(asset + ".uasset")) return entry;
    return container.find_file(asset + ".umap");
}

}  // namespace

Result<> cmd_dump(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto parsed, parse_arguments(arguments, usage));
    MARL_TRY(const auto usmap, find_usmap(parsed.usmap));
    MARL_TRY(auto schema, uasset::read_schema_file(usmap));
    MARL_TRY(auto game, uasset::GameIndex::load(game_folder(parsed)));
    MARL_TRY(const auto position, find_or_add_container(game, parsed.container));

    // Taken after the container has its place in the index, as adding one could move the others
    // and leave a reference dangling.
    const iostore::Container& container = game.containers[position];
    MARL_TRY(const auto entry, find_asset(container, parsed.asset));
    MARL_TRY(const auto bytes, container.read_chunk(entry));
    MARL_TRY(const auto dump, uasset::dump_package(game, schema, bytes, parsed.options));

    // A reader may stop early and close the pipe (the command's row says so), but a full disk must not pass for
    // success: the dispatcher fails the run on it.
    write_output(dump.pretty_text() + '\n');
    return {};
}

}  // namespace brix
