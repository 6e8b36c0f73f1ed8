// The generated world: a square of 24 km whose ground and forest are functions of a `Monde` and a position.
#pragma once

#include <array>
#include <optional>

#include "marl-geo/data/raster.hpp"
#include "marl-geo/plan/document.hpp"
#include "marl-geo/plan/noise.hpp"

namespace marl::geo {

/// World coordinates: metres east and north of 45° N, 4° E.
inline constexpr LocalFrame world_coordinates{{45, 4}, 78714.7668181572, metres_per_degree};
inline constexpr double world_half_side_m = 12000;

/// Maps the local coordinates of a route to world coordinates.
struct WorldFrame {
    double kx = 1;
    double offx = 0;
    double offy = 0;

    [[nodiscard]] Vec2 to_world(Vec2 local) const { return {kx * local.x + offx, local.y + offy}; }
};

[[nodiscard]] WorldFrame world_frame(const LocalFrame& frame);

/// Ground height at a world point, from 400 to 400 + `hauteur` metres. Detail of a wavelength below `fine_limit_m`
/// (and always below 4 m) is left out.
[[nodiscard]] double terrain_height(const Monde& monde, Vec2 world, double fine_limit_m = 0);

/// The ground that a road is designed on.
struct WorldTerrain {
    Monde monde;
    WorldFrame frame;
    std::optional<HeightRaster> correction;  ///< What the relief edits add, in local coordinates; 2 × 2 at least.
};

/// Ground height at a local point, the correction included.
[[nodiscard]] double world_height(const WorldTerrain& terrain, Vec2 local);

/// A point is forest where `forest_noise` is strictly above this. Infinite for a share of 0 or 1.
[[nodiscard]] double forest_threshold(std::optional<double> share);

[[nodiscard]] double forest_noise(const Monde& monde, Vec2 world);

/// `forest_noise` along one line of constant world y.
class ForestNoiseRow {
public:
    ForestNoiseRow(const Monde& monde, double world_y);
    [[nodiscard]] double at(double world_x);

private:
    std::array<NoiseRow, 4> octaves_;
};

}  // namespace marl::geo
