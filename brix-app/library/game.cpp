#include "brix-app/library/game.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/platform/desktop.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr std::string_view usmap_prefix = "MARL-";

}  // namespace

ApiResult<GameFiles> require_game(const AppState& app) {
    if (!app.paks_dir || !is_folder(*app.paks_dir)) {
        return api_error(409, "jeu-introuvable", "jeu introuvable : dossier Paks absent");
    }
    if (!app.usmap_path) {
        return api_error(409, "usmap-sans-version",
                         "version du jeu inconnue : impossible de savoir quel fichier .usmap employer");
    }
    if (!is_file(*app.usmap_path)) {
        const std::string expected = path_text(*app.usmap_path);
        return api_error(
            409, "usmap-absent",
            format("le fichier .usmap qui décrit ta version du jeu n'est pas encore fabriqué sur ce PC (attendu : {})",
                   expected),
            {expected});
    }
    return GameFiles{*app.paks_dir, *app.usmap_path};
}

Path derived_usmap_path(std::string_view build) {
    return app_data_dir() / "usmap" / to_path(format("{}{}.usmap", usmap_prefix, build));
}

ApiResult<> usmap_matches_build(const Path& usmap, const std::optional<std::string>& build) {
    constexpr size_t min_build_digits = 6;
    const std::string stem = path_text(usmap.stem());
    const std::string digits(std::find_if_not(stem.rbegin(), stem.rend(), is_digit).base(), stem.end());
    if (!build || digits.size() < min_build_digits || digits == *build) return {};
    return api_error(
        409, "usmap-version",
        format("le fichier .usmap est fait pour la version {} du jeu, qui est en version {} : il faut le refaire",
               digits, *build),
        {digits, *build});
}

bool is_game_running() {
    return std::ranges::any_of(running_programs(), [](std::string_view name) {
        return equals_ignoring_case(name, "marl-win64-shipping.exe") || equals_ignoring_case(name, "marl.exe");
    });
}

}  // namespace brix::app
