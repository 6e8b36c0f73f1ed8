#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/geodata/landscape.hpp"

// The roads of the valley: as they were built, and as the map shows them, which is up to two metres off.

namespace standin::valley {

enum class Works { None, Bridge, Tunnel };

struct RoadSample {
    Vec2 point;
    Vec2 left;  ///< Unit normal.
    double height = 0;
    double bank = 0;
    double half_width = 0;
    bool paved = true;
    Works works = Works::None;
};

inline constexpr double sample_spacing_m = 4;

/// The road up the valley: over 10 km, with a bridge, a tunnel, six hairpins and a stretch of gravel.
[[nodiscard]] const std::vector<RoadSample>& main_road();

/// The true middle of the main road, `distance_m` from its western end.
[[nodiscard]] Place main_road_place(double distance_m);

/// Where a point is in relation to the nearest road.
struct Roadside {
    double beyond_edge_m = 0;  ///< Negative on the carriageway.
    double level = 0;          ///< Of the carriageway there, or of its nearer edge.
    bool paved = true;
    Works works = Works::None;
};

/// None beyond the reach of any earthwork.
[[nodiscard]] std::optional<Roadside> roadside(Vec2 point);

/// The ground with the roads cut into it. Bridges and tunnels leave it as it was.
[[nodiscard]] double ground_height(Vec2 point);

struct MappedWay {
    int64_t id = 0;
    std::vector<int64_t> nodes;
    std::vector<Vec2> points;
    std::vector<std::pair<std::string, std::string>> tags;
};

/// The ways of the main road in driving order, numbered from `first_way_id`, then the side roads.
[[nodiscard]] const std::vector<MappedWay>& mapped_ways();
inline constexpr int64_t first_way_id = 101;

}  // namespace standin::valley
