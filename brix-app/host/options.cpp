#include "brix-app/host/options.hpp"

#include <algorithm>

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
            return marl::refuse("{} sans valeur\n  {}", argument, usage);
        } else {
            options.*option->value = arguments[++at];
        }
    }
    return options;
}

}  // namespace brix::app
