#pragma once

#include "marl-base/heading.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {

/// `GamePlacement::to_stage_point` for millions of points: the sine and the cosine are taken once.
struct StagePoints {
    explicit StagePoints(const GamePlacement& placement)
        : origin_cm{placement.origin_x, placement.origin_y},
          game_y{direction_at(placement.yaw)},
          game_x{left_of(game_y)} {}

    [[nodiscard]] Vec2 operator()(Vec2 game_point) const {
        const Vec2 offset = game_point - origin_cm;
        return (game_x * offset.x + game_y * offset.y) / cm_per_m;
    }

    Vec2 origin_cm;
    Vec2 game_y;  ///< The game's axes, as directions of the stage.
    Vec2 game_x;
};

}  // namespace marl::stage
