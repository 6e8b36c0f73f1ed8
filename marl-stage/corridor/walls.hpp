#pragma once

#include <optional>
#include <span>
#include <vector>

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {

/// One wall segment of the host level: a cubic Hermite curve in game centimetres.
struct SplineParams {
    Vec3 start_pos;
    Vec3 start_tangent;
    Vec3 end_pos;
    Vec3 end_tangent;
};

/// A straight stretch beside the road, in stage metres.
struct WallPiece {
    Vec2 start;
    Vec2 end;
};

/// Moves a point `q` of a segment to `rotate(scale * q, turn) + translation`, which lays its chord on `piece`.
struct WallPlacement {
    WallPiece piece;
    double ground = 0;        ///< Lowest ground along the piece, in stage metres.
    Vec2 translation;         ///< Game centimetres.
    double height_shift = 0;  ///< Game centimetres; sinks the segment's start 1 m into that ground.
    double turn = 0;          ///< Radians.
    double scale = 1;
};

/// Lines both sides of the main road with the host's long, straight segments. One entry a segment, empty for those
/// left unused or that would come too close to a road.
[[nodiscard]] std::vector<std::optional<WallPlacement>> build_walls(const Axis& axis,
                                                                    std::span<const SplineParams> segments,
                                                                    const GroundFunction& ground,
                                                                    const GamePlacement& placement);

}  // namespace marl::stage
