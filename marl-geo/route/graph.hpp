#pragma once

#include <span>
#include <string>
#include <vector>

#include "marl-geo/data/error.hpp"
#include "marl-geo/data/osm.hpp"

namespace marl::geo {

/// A path along OpenStreetMap roads.
struct RoadPath {
    std::vector<LatLon> points;
    std::vector<size_t> segment_roads;  ///< For each segment, an index into `roads`.
    std::vector<OsmRoad> roads;         ///< In order of first use.
};

/// The shortest path through `points` (A, the via points, B), each snapped onto the nearest way within 300 m.
/// One-way rules are ignored: a stage runs on closed roads.
[[nodiscard]] GeoResult<RoadPath> shortest_path(std::span<const Element> ways, std::span<const LatLon> points);

/// The "highway" value that covers the most length. `points` are in metres, one more than `segment_roads`.
[[nodiscard]] std::string dominant_highway(std::span<const size_t> segment_roads, std::span<const OsmRoad> roads,
                                           std::span<const Vec2> points);

}  // namespace marl::geo
