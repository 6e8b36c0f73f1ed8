#pragma once

#include <span>
#include <string>

#include "marl-stage/terrain/stage_ground.hpp"

// Measures of what a driver would see go wrong in a stage's ground.

namespace marl::stage {

/// The largest value met, and where.
struct Worst {
    double value = 0;
    Vec2 at;

    void note(double candidate, Vec2 place) {
        if (candidate > value) *this = {candidate, place};
    }
    [[nodiscard]] std::string where() const { return format("at ({:.3f}, {:.3f})", at.x, at.y); }
};

/// The longest edge that has terrain on one side only, and is neither under the road nor on the terrain's rim. A gap,
/// an overlap, a stitching that stops short of the road and a T-junction in the earthworks all leave one.
[[nodiscard]] Worst longest_open_edge(const StageGround& ground, const Axis& axis);

/// Triangles of the road and of the terrain that do not face up. Simplified terrain may have upright ones.
[[nodiscard]] size_t count_flat_or_flipped(const StageGround& ground, const Axis& axis);

[[nodiscard]] Worst terrain_above_carriageway(const StageGround& ground);
[[nodiscard]] Worst collision_off_carriageway(const StageGround& ground);

/// How far, in centimetres, a vertex on a tile's border lies from the nearest one of the tile next to it, whatever
/// the levels of detail of the two.
[[nodiscard]] Worst tile_border_mismatch(std::span<const Tile> tiles);

}  // namespace marl::stage
