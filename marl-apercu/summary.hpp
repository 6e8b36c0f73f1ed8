#pragma once

#include "marl-apercu/error.hpp"
#include "marl-base/json.hpp"
#include "marl-geo/route/folder_reader.hpp"

namespace marl::apercu {

/// All that the page needs to show a stage without the game: its map, axis, profile, arms, relief, trees and figures.
/// Reads only the route folder, and stays small whatever the length of the route.
[[nodiscard]] TextResult<Json> build_route_preview(const Path& folder);
/// The same, of the folder's route.json as the caller read it.
[[nodiscard]] TextResult<Json> build_route_preview(const geo::RouteJson& route);

}  // namespace marl::apercu
