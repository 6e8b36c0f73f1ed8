#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/data/frame.hpp"
#include "marl-geo/data/raster.hpp"

namespace marl::geo {

inline constexpr std::string_view lidar_terrain_layer = "IGNF_LIDAR-HD_MNT_ELEVATION.ELEVATIONGRIDCOVERAGE.WGS84G";
inline constexpr std::string_view rge_alti_layer = "ELEVATION.ELEVATIONGRIDCOVERAGE.HIGHRES";
inline constexpr std::string_view canopy_layer = "IGNF_LIDAR-HD_MNH_ELEVATION.ELEVATIONGRIDCOVERAGE.WGS84G";

/// Which terrain models some heights come from.
struct ElevationSources {
    bool used_lidar = false;
    bool used_rge_alti = false;

    friend ElevationSources operator|(ElevationSources a, ElevationSources b) {
        return {a.used_lidar || b.used_lidar, a.used_rge_alti || b.used_rge_alti};
    }
    friend bool operator==(const ElevationSources&, const ElevationSources&) = default;
};

/// The names of the layers used, joined by " + ".
[[nodiscard]] std::string elevation_source(ElevationSources sources);

struct Elevation {
    HeightRaster heights;
    ElevationSources sources;
};

/// Terrain heights on `area`: LiDAR HD, and RGE ALTI in its holes or in its place.
[[nodiscard]] GeoResult<Elevation> fetch_elevation(const GeoContext& context, const LocalFrame& frame,
                                                   const GridArea& area);

/// One height layer, resampled onto `area`.
[[nodiscard]] TextResult<HeightRaster> fetch_elevation_wms(const GeoContext& context, const LocalFrame& frame,
                                                           std::string_view layer, const GridArea& area);

/// The heights of a BIL answer, northern row first; implausible values become NaN.
[[nodiscard]] TextResult<std::vector<float>> bil_to_grid(ByteView body, size_t width, size_t height);

}  // namespace marl::geo
