#pragma once

// What the 3D view takes from the installed game: ground textures and a plant kit, prepared once for each build of
// the game, then served as files.

#include <mutex>
#include <span>

#include "brix-app/host/http.hpp"
#include "brix-app/library/game.hpp"

namespace brix::app {

/// Holds what was prepared from this build of the game, inside the preview's cache. It may not exist.
[[nodiscard]] Path game_layers_dir(const std::optional<std::string>& game_build, const Path& cache_dir);

/// {"jeu", "pret", "couches", "plantes"}: whether the game is there, and what is prepared.
[[nodiscard]] Json game_render_state(const InstalledGame& game, const Path& cache_dir);

/// Prepares everything anew on the calling thread, and returns the state. Refused while another preparation holds
/// `preparing`.
[[nodiscard]] ApiResult<Json> extract_game_textures(const InstalledGame& game, const Path& cache_dir,
                                                    std::mutex& preparing);

/// `segments` are those after "rendu/jeu".
[[nodiscard]] ApiResult<Response> game_render_route(const InstalledGame& game, const Path& cache_dir,
                                                    std::mutex& preparing, const Request& request,
                                                    std::span<const std::string_view> segments);

}  // namespace brix::app
