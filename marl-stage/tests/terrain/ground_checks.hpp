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

/// The longest edge of the earthworks that has terrain on one side only and is not under the road.
/// A gap, a T-junction, an overlap and a stitching that stops short of the road all leave one.
[[nodiscard]] Worst longest_open_edge(const StageGround& ground, const Axis& axis);

/// Triangles of the road, and of the terrain next to it, that do not face up.
[[nodiscard]] size_t count_flat_or_flipped(const StageGround& ground, const Axis& axis);

[[nodiscard]] Worst terrain_above_carriageway(const StageGround& ground);
[[nodiscard]] Worst collision_off_carriageway(const StageGround& ground);

/// How far, in centimetres, a vertex on a tile's border lies from the nearest one of the tile next to it, whatever
/// the levels of detail of the two.
[[nodiscard]] Worst tile_border_mismatch(std::span<const Tile> tiles);

}  // namespace marl::stage
