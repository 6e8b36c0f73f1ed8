// The raw line of a plan: its routed and drawn runs, joined end to end.
#pragma once

#include <cstddef>
#include <vector>

#include "marl-geo/data/context.hpp"
#include "marl-geo/plan/document.hpp"
#include "marl-geo/route/graph.hpp"

namespace marl::geo {

/// The most centre points that a route folder may hold; the stage build refuses a longer road.
inline constexpr size_t max_route_points = 200'000;
/// The longest road, its centre points being about a metre apart.
inline constexpr double max_road_length_m = static_cast<double>(max_route_points);

/// Consecutive troncons of one mode, from plan point `start` to plan point `end`.
struct TronconRun {
    size_t start = 0;
    size_t end = 0;
    TronconMode mode = TronconMode::Route;
};

struct Track {
    /// Its roads are those of the routed runs, and one pseudo-road (way id 0) for each drawn troncon.
    RoadPath path;
    std::vector<size_t> segment_troncon;  ///< For each segment of the path.
    std::vector<bool> road_drawn;         ///< For each road of the path.
    std::vector<Element> osm_ways;        ///< Every way around the routed runs, each once.
    bool has_route = false;               ///< Some run follows real roads.
};

/// Asks the router once for each routed run, and draws the other runs so that they ease into those roads.
[[nodiscard]] GeoResult<Track> join_track(const GeoContext& context, const PlanDocument& plan);

}  // namespace marl::geo
