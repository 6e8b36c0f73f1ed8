#pragma once

// What the 3D view takes from the installed game: ground textures and a plant kit, prepared once for each build of
// the game, then served as files.

#include <span>

#include "brix-app/host/app_state.hpp"
#include "brix-app/host/http.hpp"

namespace brix::app {

/// Holds what was prepared from this build of the game. It may not exist.
[[nodiscard]] Path game_layers_dir(const AppState& app);

/// {"jeu", "pret", "couches", "plantes"}: whether the game is there, and what is prepared.
[[nodiscard]] Json game_render_state(const AppState& app);

/// Prepares everything anew on the calling thread, and returns the state. Refused while another preparation runs.
[[nodiscard]] ApiResult<Json> extract_game_textures(const AppState& app);

/// `segments` are those after "rendu/jeu".
[[nodiscard]] ApiResult<Response> game_render_route(const AppState& app, const Request& request,
                                                    std::span<const std::string_view> segments);

}  // namespace brix::app
