/*
 * Reads the main road and the arms of a route.json as lines of points, and finds the nearest place
 * of each road around a point. `read_roads` puts the main road first and hands the lines to
 * `RoadNetwork::build`, which completes their points and lists each segment in the 8 m cells
 * around it. `road_hits` then looks in the single cell of the point. This works because the index
 * was widened by the search distance beforehand, and because each cell lists its segments road by
 * road.
 */
#include "brix-app/rendu/roads.hpp"

#include <algorithm>

#include "marl-apercu/route_document.hpp"
#include "marl-base/math.hpp"
#include "marl-base/rect.hpp"
#include "marl-stage/corridor/route.hpp"

namespace brix::app {
namespace {

constexpr size_t max_arms = 400;
constexpr size_t max_road_points = 400'000;
constexpr double max_coordinate_m = 10'000'000;
constexpr double default_arm_width_m = 4;
constexpr double min_width_m = 2;
constexpr double max_width_m = 30;
constexpr double max_bank = 0.3;
// Shorter segments, under about 0.03 mm, are passed over in the search: the foot and the normal
// are both found by dividing by the length.
constexpr double min_squared_length = 1e-9;

constexpr double cell_side_m = 8;
constexpr double reach_past_shoulder_m = 16;
constexpr uint64_t max_index_entries = 1 << 26;
constexpr uint64_t max_index_cells = 1 << 22;

// The look of a road whose class the build decides (`stage::is_paved`): sealed is asphalt or paving, anything else
// gravel, earth or snow.
constexpr std::pair<std::string_view, RoadSurface> sealed_looks[] = {
    {"sett", RoadSurface::Paving},           {"concrete", RoadSurface::Paving},
    {"concrete:lanes", RoadSurface::Paving}, {"concrete:plates", RoadSurface::Paving},
    {"paving_stones", RoadSurface::Paving},  {"cobblestone", RoadSurface::Paving},
};
constexpr std::pair<std::string_view, RoadSurface> unsealed_looks[] = {
    {"dirt", RoadSurface::Earth},  {"mud", RoadSurface::Earth},    {"earth", RoadSurface::Earth},
    {"grass", RoadSurface::Earth}, {"ground", RoadSurface::Earth}, {"snow", RoadSurface::Snow},
    {"ice", RoadSurface::Snow},
};

auto too_many_points() { return refuse("route.json : trop de points"); }

// Rounded down rather than towards zero, so that -1 m falls in cell -1 and cell 0 is no wider than
// the others.
int64_t cell_of(double coordinate) { return floor_to<int32_t>(coordinate / cell_side_m); }

// The row takes the high half and the column the low half. The column is cut to 32 bits first, or
// the sign of a negative one would fill the row's half: column -1 of row 2 gives
// 0x00000002FFFFFFFF.
uint64_t cell_key(int64_t column, int64_t row) {
    return (static_cast<uint64_t>(row) << 32) | static_cast<uint32_t>(column);
}

/// Cells of the index, its four sides included.
struct CellRange {
    int64_t west, east, south, north;

    [[nodiscard]] uint64_t size() const { return static_cast<uint64_t>((east - west + 1) * (north - south + 1)); }
};

// Takes the box around the segment, so a slanting one is also listed in cells that it does not
// come near. A segment from (10, 0) to (30, 0) with a margin of 20.5 m covers columns -2 to 6 and
// rows -3 to 2, which makes 54 cells.
CellRange cells_around(const PreviewRoad& road, size_t segment, double margin) {
    Rect box;
    box.include(road[segment].position.xy());
    box.include(road[segment + 1].position.xy());
    return {cell_of(box.min.x - margin), cell_of(box.max.x + margin), cell_of(box.min.y - margin),
            cell_of(box.max.y + margin)};
}

/// Where the point of a segment nearest to `point` lies, from 0 at its start to 1 at its end.
double foot_fraction(Vec2 point, Vec2 start, Vec2 along) {
    // The clamp keeps the foot on the segment: along (10, 0) from the origin, the point (4, 3)
    // gives 0.4 and (-5, 3) gives 0. `along` must not be null.
    return clamp(dot(point - start, along) / dot(along, along), 0, 1);
}

// Requires a segment of some length. From (0, 0) to (10, 0), the point (4, -3) has its foot at (4,
// 0) and a negative cross product, hence an offset of -3, on the right. Past the end of a road the
// offset is the straight distance to the end point.
RoadHit hit_on_segment(size_t road, const RoadPoint& from, const RoadPoint& to, Vec2 point) {
    const Vec2 start = from.position.xy();
    const Vec2 along = to.position.xy() - start;
    const double t = foot_fraction(point, start, along);
    const Vec2 foot = start + along * t;
    const double distance = length(point - foot);
    // Numbers are blended between the two points, but a surface cannot be: it changes halfway
    // along the segment.
    return {.road = road,
            .foot = foot,
            .normal = left_of(along) / length(along),
            .offset = cross(along, point - start) >= 0 ? distance : -distance,
            .station = mix(from.station, to.station, t),
            .height = mix(from.position.z, to.position.z, t),
            .half_width = mix(from.width, to.width, t) / 2,
            .bank = clamp(mix(from.bank, to.bank, t), -max_bank, max_bank),
            .surface = t < 0.5 ? from.surface : to.surface};
}

std::optional<std::vector<Vec3>> read_center_line(const Json& line) {
    const auto in_bounds = [](Vec3 point) {
        return std::max({std::abs(point.x), std::abs(point.y), std::abs(point.z)}) < max_coordinate_m;
    };
    auto points = apercu::read_center_points(line);
    // The points are tested for presence before they are looked into. The bound on coordinates
    // also keeps the cell numbers well within 32 bits.
    if (!line["center"].is_array() || !points || !std::ranges::all_of(*points, in_bounds)) return std::nullopt;
    return *std::move(points);
}

bool has_one_item_a_point(const Json& list, size_t point_count) {
    return list.is_array() && list.size() == point_count;
}

/// The points of the main road or of an arm, with their banks.
std::optional<PreviewRoad> read_banked_line(const Json& line) {
    const auto center = read_center_line(line);
    if (!center) return std::nullopt;
    const Json& banks = line["bank"];
    // Banks are optional: a list that does not match the points is ignored as a whole, and the
    // road is flat across.
    const bool banked = has_one_item_a_point(banks, center->size());
    PreviewRoad road;
    for (const Vec3& position : *center) {
        // The size before the push is the index of the point being added.
        road.push_back({.position = position, .bank = banked ? banks[road.size()].as_f64().value_or(0) : 0});
    }
    return road;
}

using Look = std::pair<std::string_view, RoadSurface>;

RoadSurface look_of(std::string_view word, std::span<const Look> looks, RoadSurface otherwise) {
    const auto look = std::ranges::find(looks, word, &Look::first);
    return look == looks.end() ? otherwise : look->second;
}

/// Of an OpenStreetMap surface value; gravel for one that is not known.
RoadSurface surface_class(const Json& word) {
    const std::string_view name = word.as_string().value_or("");
    // `is_paved` picks the table, and the word then refines the look within it, so the picture
    // cannot show as sealed what the build holds to be unsealed.
    return stage::is_paved(name) ? look_of(name, sealed_looks, RoadSurface::Asphalt)
                                 : look_of(name, unsealed_looks, RoadSurface::Gravel);
}

TextResult<PreviewRoad> read_main_road(const Json& route) {
    auto road = read_banked_line(route);
    if (!road) return refuse("route.json : « center » faux");
    const Json& widths = route["width"];
    // Unlike the banks and surfaces, the widths are required, one a point. An entry that is not a
    // number counts as 0, which `build` raises to the least width.
    if (!has_one_item_a_point(widths, road->size())) return refuse("route.json : « width » faux");
    const Json& surfaces = route["surface"];
    const bool surfaced = has_one_item_a_point(surfaces, road->size());
    for (size_t i = 0; i < road->size(); ++i) {
        (*road)[i].width = widths[i].as_f64().value_or(0);
        if (surfaced) (*road)[i].surface = surface_class(surfaces[i]);
    }
    return *std::move(road);
}

/// Empty for an arm that cannot be read.
PreviewRoad read_arm(const Json& arm) {
    // An arm has one width and one surface for its whole length. An unreadable arm stays in the
    // list as an empty road, which `build` drops, so it does not cost the stage its other roads.
    PreviewRoad road = read_banked_line(arm).value_or(PreviewRoad());
    const double width = arm["width"].as_f64().value_or(default_arm_width_m);
    const RoadSurface surface = surface_class(arm["surface"]);
    for (RoadPoint& point : road) {
        point.width = width;
        point.surface = surface;
    }
    return road;
}

}  // namespace

// Points into `hits`, so it holds until they change. Where roads overlap, the one whose edge lies
// farthest behind the point wins: -2 comes before -0.5.
const RoadHit* nearest_edge(std::span<const RoadHit> hits) {
    return hits.empty() ? nullptr : &*std::ranges::min_element(hits, {}, &RoadHit::edge_distance);
}

TextResult<RoadNetwork> RoadNetwork::build(std::vector<PreviewRoad> roads) {
    RoadNetwork network;
    uint64_t entry_count = 0;
    for (PreviewRoad& road : roads) {
        if (road.size() < 2) continue;
        for (size_t i = 0; i < road.size(); ++i) {
            RoadPoint& point = road[i];
            // Heights are left out: from (0, 0, 0) to (3, 4, 10) the station grows by 5. Each
            // station builds on the one before, so the points are taken in order.
            point.station = i == 0 ? 0 : road[i - 1].station + hypot((point.position - road[i - 1].position).xy());
            point.width = clamp(point.width, min_width_m, max_width_m);
            network.largest_half_width_ = std::max(network.largest_half_width_, point.width / 2);
        }
        // Comes after the loop, since the margin needs this road's widths, and before the push,
        // since the index takes the present size of `roads_` as the road's number.
        MARL_TRY(network.index_road(road, entry_count));
        network.roads_.push_back(std::move(road));
    }
    return network;
}

TextResult<> RoadNetwork::index_road(const PreviewRoad& road, uint64_t& entry_count) {
    // The largest half width so far includes this road's, so the margin is wide enough for it
    // whatever roads follow.
    const double margin = largest_half_width_ + shoulder_width_m + reach_past_shoulder_m;
    const size_t segment_count = road.size() - 1;

    // Counted before any is listed: points far apart would otherwise ask for all the memory there is.
    for (size_t start = 0; start < segment_count; ++start) {
        const uint64_t cell_count = cells_around(road, start, margin).size();
        // Written as a subtraction so that the sum cannot overflow; `entry_count` runs on over the
        // roads and stays within the bound.
        if (cell_count > max_index_cells || cell_count > max_index_entries - entry_count) return too_many_points();
        entry_count += cell_count;
    }
    // Roads and segments are added in rising order, which leaves the segments of one road side by
    // side in a cell. `road_hits` relies on it.
    for (Segment segment{static_cast<uint32_t>(roads_.size()), 0}; segment.start < segment_count; ++segment.start) {
        const auto [west, east, south, north] = cells_around(road, segment.start, margin);
        for (int64_t row = south; row <= north; ++row) {
            for (int64_t column = west; column <= east; ++column) {
                cells_[cell_key(column, row)].push_back(segment);
                if (cells_.size() > max_index_cells) return too_many_points();
            }
        }
    }
    return {};
}

void RoadNetwork::road_hits(Vec2 point, RoadHits& hits) const {
    hits.clear();
    const auto cell = cells_.find(cell_key(cell_of(point.x), cell_of(point.y)));
    if (cell == cells_.end()) return;

    const std::vector<Segment>& segments = cell->second;
    // Each turn takes the run of segments of one road, which the inner loop steps through. Hits
    // therefore come out in the order of the roads, the lowest number first.
    for (size_t next = 0; next < segments.size();) {
        const uint32_t road = segments[next].road;
        const RoadPoint* nearest = nullptr;
        double least_squared = infinity;
        for (; next < segments.size() && segments[next].road == road; ++next) {
            const RoadPoint* from = &roads_[road][segments[next].start];
            const Vec2 start = from->position.xy();
            const Vec2 along = from[1].position.xy() - start;
            if (dot(along, along) < min_squared_length) continue;
            const Vec2 gap = point - (start + along * foot_fraction(point, start, along));
            // Squares are enough to compare, and the full hit is worked out for the winner alone.
            // The first of equals stays, as at a point shared by two segments.
            if (dot(gap, gap) < least_squared) {
                least_squared = dot(gap, gap);
                nearest = from;
            }
        }
        if (nearest) hits.push_back(hit_on_segment(road, nearest[0], nearest[1], point));
    }
}

// An unreadable main road refuses the whole route. Arms beyond the first 400 are ignored, whereas
// too many points in total are refused, before any index is made.
TextResult<RoadNetwork> read_roads(const Json& route) {
    std::vector<PreviewRoad> roads(1);
    MARL_TRY(roads.front(), read_main_road(route));
    const auto arms = route["arms"].items();
    for (const Json& arm : arms.first(std::min(arms.size(), max_arms))) roads.push_back(read_arm(arm));

    size_t point_count = 0;
    for (const PreviewRoad& road : roads) point_count += road.size();
    if (point_count > max_road_points) return too_many_points();
    return RoadNetwork::build(std::move(roads));
}

}  // namespace brix::app
