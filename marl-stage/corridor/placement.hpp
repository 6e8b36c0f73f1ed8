#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "marl-base/vec.hpp"
#include "marl-stage/corridor/layer_mesh.hpp"

namespace marl::stage {

inline constexpr double cm_per_m = 100;

/// Where the stage lies in the level: takes stage-local metres to game centimetres. It mirrors as well as turns
/// (at yaw 0, north is the game's x and east its y), since the game's frame is left-handed.
struct GamePlacement {
    double origin_x = 0;  ///< Game position of the stage's origin, cm.
    double origin_y = 0;
    double yaw = 0;       ///< Radians.
    double z_ref = 0;     ///< This height of the stage, in metres,
    double z_offset = 0;  ///< lands on this height of the game, in metres.
    double margin = 0;    ///< Metres between the stage's box and the physics box, on the tighter axis.

    [[nodiscard]] Vec3 to_game_point(Vec3 point) const;
    [[nodiscard]] Vec3 to_game_direction(Vec3 direction) const;
    /// The inverse of the horizontal part of `to_game_point`.
    [[nodiscard]] Vec2 to_stage_point(Vec2 game_point) const;
};

/// An axis-aligned box in game centimetres.
struct GameBox {
    Vec3 min;
    Vec3 max;
};

struct GameVertex {
    Vec3 position;
    Vec3 normal;
    Vec3 tangent;
    uint32_t colour = 0;
    std::array<Vec2, 4> uv{};
};

/// A vertex of `mesh` in game space, with defaults for what the mesh lacks.
[[nodiscard]] GameVertex to_game_vertex(const GamePlacement& placement, const LayerMesh& mesh, size_t index,
                                        uint32_t default_colour);

/// The box, in game centimetres and of no height, of stage points turned by `yaw` about the origin.
[[nodiscard]] GameBox turned_bounds(std::span<const Vec2> points, double yaw);

struct Fitted {
    GamePlacement placement;  ///< `z_ref` and `z_offset` are left at 0.
    GameBox box;
};

/// The most compact size met, in metres, margins included.
struct TooLarge {
    double size_x = 0;
    double size_y = 0;
};

using YawFit = std::variant<Fitted, TooLarge>;

/// Finds the whole-degree yaw for which `host` grows least to hold the points with 100 m to spare all round, no side
/// passing `limit_m`, and centres the points in it.
[[nodiscard]] YawFit fit_yaw(std::span<const Vec2> points, const GameBox& host, double limit_m);

}  // namespace marl::stage
