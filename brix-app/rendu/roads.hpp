#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "brix-app/rendu/route_rasters.hpp"
#include "marl-base/vec.hpp"

// The roads as the 3D preview draws them, and the search for those that pass near a point.

namespace brix::app {

inline constexpr double shoulder_width_m = 1.5;

/// The page knows these numbers.
enum class RoadSurface : uint8_t { Asphalt = 1, Gravel, Earth, Paving, Snow };

struct RoadPoint {
    Vec3 position;
    double width = 0;
    double bank = 0;  ///< Rise per metre towards the left.
    RoadSurface surface = RoadSurface::Gravel;
    double station = 0;  ///< Horizontal distance from the first point.
};

using PreviewRoad = std::vector<RoadPoint>;

/// The nearest place of one road, seen from a point.
struct RoadHit {
    size_t road = 0;
    Vec2 foot;
    Vec2 normal;        ///< Unit vector to the left of travel.
    double offset = 0;  ///< Distance from the foot, negative on the right.
    double station = 0;
    double height = 0;
    double half_width = 0;
    double bank = 0;
    RoadSurface surface = RoadSurface::Gravel;

    /// Negative on the road.
    [[nodiscard]] double edge_distance() const { return std::abs(offset) - half_width; }
    /// `distance` from the foot, on the side where the point lies.
    [[nodiscard]] Vec2 outwards(double distance) const { return foot + normal * (offset >= 0 ? distance : -distance); }
};

using RoadHits = std::vector<RoadHit>;

/// The hit of least edge distance, the first of equals; null without any.
[[nodiscard]] const RoadHit* nearest_edge(std::span<const RoadHit> hits);

/// The stage's road, then its arms. Once built, any number of threads may search it.
class RoadNetwork {
public:
    /// Drops the roads of fewer than two points, bounds the widths and measures the stations. Refuses roads whose
    /// index would not fit in memory.
    [[nodiscard]] static TextResult<RoadNetwork> build(std::vector<PreviewRoad> roads);

    [[nodiscard]] std::span<const PreviewRoad> roads() const { return roads_; }
    [[nodiscard]] double largest_half_width() const { return largest_half_width_; }

    /// Replaces `hits` by one for each road whose shoulder comes within 16 m of `point`, and perhaps a little farther.
    void road_hits(Vec2 point, RoadHits& hits) const;

private:
    /// From point `start` of a road to the next.
    struct Segment {
        uint32_t road;
        uint32_t start;
    };

    TextResult<> index_road(const PreviewRoad& road, uint64_t& entry_count);

    std::vector<PreviewRoad> roads_;
    double largest_half_width_ = 0;
    std::unordered_map<uint64_t, std::vector<Segment>> cells_;  ///< Each in the order of the roads.
};

/// From the "center" and the "arms" of a route.json.
[[nodiscard]] TextResult<RoadNetwork> read_roads(const Json& route);

}  // namespace brix::app
