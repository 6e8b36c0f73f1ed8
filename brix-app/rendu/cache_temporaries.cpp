/*
 * Sweeps the geodata cache, then the preview's vegetation folder and the folders of each game
 * build. A folder that cannot be opened is passed over without an error, so a cache that was never
 * made costs nothing.
 */
#include "brix-app/rendu/cache_temporaries.hpp"

#include "brix-app/rendu/cache_dir.hpp"
#include "brix-app/rendu/jeu/game_render.hpp"
#include "brix-app/rendu/vegetation_cache.hpp"
#include "marl-base/file.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-geo/data/context.hpp"

namespace brix::app {
namespace {

/// The folders of the game's layers, one for each build, and the plants in each.
void sweep_game_builds(const Folder& builds) {
    // A listing that fails counts as empty, and a build that does not open does not stop the
    // others.
    for (const std::string& build : builds.list().value_or(std::vector<std::string>())) {
        const auto layers = builds.open_folder(build);
        if (!layers) continue;
        sweep_shared_temporaries(*layers);
        if (const auto plants = layers->open_folder(game_plants_name)) sweep_shared_temporaries(*plants);
    }
}

}  // namespace

void sweep_cache_temporaries(const StageLibrary& library) {
    // Stands apart from the previews, whose absence ends the function below.
    if (const auto geodata = geo::geodata_cache_folder()) {
        if (const auto folder = open_folder_itself(*geodata)) sweep_shared_temporaries(*folder);
    }
    const auto previews = open_folder_itself(render_cache_dir(library));
    if (!previews) return;
    if (const auto vegetation = previews->open_folder(vegetation_folder)) sweep_shared_temporaries(*vegetation);
    if (const auto builds = previews->open_folder(game_builds_folder)) sweep_game_builds(*builds);
}

}  // namespace brix::app
