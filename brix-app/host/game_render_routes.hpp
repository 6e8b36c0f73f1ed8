#pragma once

#include <mutex>
#include <span>

#include "brix-app/api/http.hpp"
#include "brix-app/library/game.hpp"

namespace brix::app {

/// Every request under "rendu/jeu": the state, the preparation and the prepared files of the game's build.
/// `segments` are those after "rendu/jeu".
[[nodiscard]] ApiResult<Response> game_render_route(const InstalledGame& game, const Path& cache_dir,
                                                    std::mutex& preparing, const Request& request,
                                                    std::span<const std::string_view> segments);

}  // namespace brix::app
