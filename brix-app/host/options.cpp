/*
 * Fills an Options from the command line by way of one table, which pairs each option that takes a
 * value with the member it sets. The same table tells with_absolute_paths which arguments are
 * followed by a value. Parsing stops at the first argument it refuses, while the rewriting refuses
 * nothing and passes on what it does not know.
 */
#include "brix-app/host/options.hpp"

#include <algorithm>

#include "marl-base/path.hpp"

namespace brix::app {
namespace {

constexpr std::string_view usage =
    "stagewright [--bibliotheque <dossier>] [--jeu <dossier Paks>] [--ecoute <ip:port>] [--ui <dossier>] "
    "[--mods <dossier ~mods>] [--sans-fenetre]";

struct ValueOption {
    std::string_view name;
    std::optional<std::string> Options::*value;
};

constexpr ValueOption value_options[] = {
    {"--bibliotheque", &Options::bibliotheque},
    {"--jeu", &Options::jeu},
    {"--ecoute", &Options::ecoute},
    {"--ui", &Options::ui},
    {"--mods", &Options::mods},
};

}  // namespace

marl::Result<Options, std::string> parse_options(std::span<const std::string> arguments) {
    Options options;
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        const auto* option = std::ranges::find(value_options, argument, &ValueOption::name);
        if (argument == "--sans-fenetre") {
            options.window = false;
        } else if (option == std::end(value_options)) {
            return marl::refuse("option inconnue « {} »\n  {}", argument, usage);
        } else if (at + 1 == arguments.size()) {
            // The next argument is taken as the value whatever it looks like: "--ui --mods" sets
            // ui to "--mods". Only an option that comes last is refused here.
            return marl::refuse("{} sans valeur\n  {}", argument, usage);
        } else {
            // Steps over the value, so that it is not read as an option; a repeated option keeps
            // its last value.
            options.*option->value = arguments[++at];
        }
    }
    return options;
}

std::vector<std::string> with_absolute_paths(std::span<const std::string> arguments) {
    std::vector<std::string> result(arguments.begin(), arguments.end());
    for (size_t at = 0; at + 1 < result.size(); ++at) {
        const auto* option = std::ranges::find(value_options, result[at], &ValueOption::name);
        if (option == std::end(value_options)) continue;
        std::string& value = result[++at];
        std::error_code failed;
        const marl::Path absolute = std::filesystem::absolute(marl::to_path(value), failed);
        // The value of --ecoute is an address, not a path, and stays as typed, as does a path that
        // cannot be made absolute.
        if (option->value != &Options::ecoute && !failed) value = marl::path_text(absolute);
    }
    return result;
}

}  // namespace brix::app
