#pragma once

#include <optional>
#include <span>

#include "marl-geo/data/elevation.hpp"

namespace marl::geo {

/// How far a ring of scenery reaches around the road, and how finely it is sampled.
struct RingLayout {
    double margin_m;
    double terrain_step_m;
    double photo_step_m;
};

inline constexpr RingLayout near_ring{200, 2, 0.5};
inline constexpr RingLayout far_ring{2000, 20, 2};
inline constexpr RingLayout horizon_ring{15000, 100, 10};

/// The rasters around a road. Only the near terrain is always there.
struct RouteRasters {
    HeightRaster terrain;
    std::optional<HeightRaster> vegetation;  ///< Canopy height above the ground.
    std::optional<ForestRaster> forest;
    std::optional<PhotoRaster> ortho;
    std::optional<HeightRaster> far_terrain;
    std::optional<PhotoRaster> far_ortho;
    std::optional<ForestRaster> far_forest;
    std::optional<HeightRaster> horizon_terrain;
    std::optional<PhotoRaster> horizon_ortho;
};

struct IgnLayers {
    RouteRasters rasters;
    ElevationSources terrain_sources;
    ElevationSources far_sources;  ///< Of both rings, even one that was dropped for want of its photo.
};

/// Everything that is drawn around the road through `points`. A layer other than the near terrain that cannot be
/// fetched is left out, with a notice.
[[nodiscard]] GeoResult<IgnLayers> fetch_ign_layers(const GeoContext& context, const LocalFrame& frame,
                                                    std::span<const Vec2> points);

}  // namespace marl::geo
