#pragma once

#include "marl-base/image.hpp"
#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {

/// What the game's menus show of a stage, as RGBA on a transparent ground.
struct MenuPictures {
    Image route_map;  ///< The whole road, north up.
    Image stage_map;  ///< The same with the timed part, its start and its finish marked.
    Image elevation;  ///< The heights of the timed part.
};

/// `splits` are distances along the main line, from the start to the finish; they must lie on it.
[[nodiscard]] Result<MenuPictures> draw_menu_pictures(const Axis& axis, std::span<const double> splits);

}  // namespace marl::stage
