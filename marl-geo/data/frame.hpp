#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "marl-base/vec.hpp"

namespace marl::geo {

inline constexpr double metres_per_degree = 111319.49079327357;
inline constexpr double radians_per_degree = 0.017453292519943295;

/// A WGS84 position in degrees.
struct LatLon {
    double lat = 0;
    double lon = 0;

    friend bool operator==(const LatLon&, const LatLon&) = default;
};

struct LatLonBox {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    /// A point on the edge is outside, and so is NaN.
    [[nodiscard]] constexpr bool strictly_contains(LatLon point) const {
        return point.lat > south && point.lat < north && point.lon > west && point.lon < east;
    }
};

/// Mainland France and its surroundings: what the elevation data covers.
inline constexpr LatLonBox FRANCE_BOX{41.2, -5.3, 51.2, 9.7};

/// The equirectangular frame of a route: x east and y north, in metres from `origin`.
struct LocalFrame {
    LatLon origin;
    double kx = metres_per_degree;  ///< Metres per degree of longitude.
    double ky = metres_per_degree;  ///< Metres per degree of latitude.

    [[nodiscard]] static LocalFrame at(LatLon origin) {
        return {origin, std::cos(origin.lat * radians_per_degree) * metres_per_degree, metres_per_degree};
    }

    [[nodiscard]] Vec2 to_local(LatLon point) const {
        return {(point.lon - origin.lon) * kx, (point.lat - origin.lat) * ky};
    }

    [[nodiscard]] std::vector<Vec2> to_local(std::span<const LatLon> points) const {
        std::vector<Vec2> local;
        local.reserve(points.size());
        for (const LatLon point : points) local.push_back(to_local(point));
        return local;
    }

    [[nodiscard]] LatLon to_lat_lon(Vec2 point) const { return {origin.lat + point.y / ky, origin.lon + point.x / kx}; }

    /// The box between a south-west and a north-east corner.
    [[nodiscard]] LatLonBox to_box(Vec2 south_west, Vec2 north_east) const {
        const LatLon low = to_lat_lon(south_west);
        const LatLon high = to_lat_lon(north_east);
        return {low.lat, low.lon, high.lat, high.lon};
    }
};

}  // namespace marl::geo
