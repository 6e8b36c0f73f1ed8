/*
 * Samples the new road's axis into point lists in game space and writes them over the curves of
 * the route's splines. The centre points set the count that the borders, each side of the contour
 * and the metadata of the ideal line all use. The length returned is that of the centre curve; the
 * lengths of the other four are dropped.
 */
#include "marl-stage/level/route_splines.hpp"

#include "marl-stage/corridor/road_side.hpp"
#include "marl-stage/corridor/splines.hpp"
#include "marl-stage/corridor/statistics.hpp"
#include "marl-stage/level/host_markers.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::Schema;

constexpr double contour_offset_m = 20;

/// `count` evenly spaced points, `offset_m` beyond one edge of the road, in game space.
std::vector<Vec3> edge_line(const Axis& axis, const GamePlacement& placement, size_t count, RoadSide side,
                            double offset_m) {
    // The last point is taken at the exact length of the road, free of rounding. This also spares
    // a single point the division by count - 1, which would be zero. With 5 points on 1000 m, the
    // samples fall at 0, 250, 500, 750 and 1000.
    std::vector<Vec3> line;
    for (size_t i = 0; i < count; ++i) {
        const bool is_last = i + 1 == count;
        const AxisSample road = axis.sample(
            is_last ? axis.main_length : static_cast<double>(i) * axis.main_length / static_cast<double>(count - 1));
        const Vec2 point = beside(road, side, road.width / 2 + offset_m);
        // The height is the one sampled on the axis, so both edges lie level with the centre of
        // the road.
        line.push_back(placement.to_game_point({point.x, point.y, road.z}));
    }
    return line;
}

/// Forwards along the left of the road, and back along its right.
std::vector<Vec3> contour_line(const Axis& axis, const GamePlacement& placement, size_t side_count) {
    auto line = edge_line(axis, placement, side_count, RoadSide::Left, contour_offset_m);
    const auto back = edge_line(axis, placement, side_count, RoadSide::Right, contour_offset_m);
    // The right side is reversed so that the outline runs round the road; appended forwards, it
    // would jump back to the start and cross the road. The result has twice `side_count` points.
    line.insert(line.end(), back.rbegin(), back.rend());
    return line;
}

// Whether the curve closes from its last point back to its first.
enum class Ends { Open, Looped };

/// Gives the curve's length in centimetres.
Result<double> write_spline(Asset& cell, const Schema& schema, std::string_view suffix, std::span<const Vec3> points,
                            Ends ends) {
    MARL_TRY(const size_t component, cell.find_export(suffix));
    MARL_TRY(auto props, cell.read_properties(schema, component, spline_blob_threshold));
    Json& value = props.properties.entry("SplineCurves");
    // The old value is passed in and must stay intact until the new curves are built from it; it
    // is replaced on the next line.
    SplineCurves curves = build_spline_curves(value, points, ends == Ends::Looped);
    value = std::move(curves.value);
    MARL_TRY(cell.write_properties(schema, component, props));
    return curves.length;
}

/// The game wants a value of each of the ideal line's curves at each of its points: they all get the first.
Result<> resize_metadata(Asset& cell, const Schema& schema, size_t count) {
    MARL_TRY(const size_t metadata, cell.find_export(".IdealSpline.Metadata"));
    MARL_TRY(auto props, cell.read_properties(schema, metadata, spline_blob_threshold));
    for (auto& [name, curve] : props.properties.members()) {
        const auto points = curve["Points"].items();
        // A curve without points has no first one to copy and stays empty.
        if (points.empty()) continue;
        if (!points.front().is_object()) return invalid("cellule de jeu", "{} : point de métadonnées illisible", name);
        Json::Array copies(count, points.front());
        // The input keys run 0, 1, 2 and so on, one for each point, as copies of the first would
        // otherwise all share its key.
        for (size_t i = 0; i < count; ++i) copies[i].set("InVal", static_cast<double>(i));
        curve.set("Points", std::move(copies));
    }
    return cell.write_properties(schema, metadata, props);
}

}  // namespace

Result<CentreSpline> write_route_splines(Asset& cell, const Schema& schema, const Axis& axis,
                                         const GamePlacement& placement) {
    const auto centre = axis_polyline_game(axis, placement);
    const size_t count = centre.size();
    const auto border = [&](RoadSide side) { return edge_line(axis, placement, count, side, 0); };

    MARL_TRY(const double length, write_spline(cell, schema, ".CenterSpline", centre, Ends::Open));
    MARL_TRY(write_spline(cell, schema, ".IdealSpline", centre, Ends::Open));
    MARL_TRY(write_spline(cell, schema, ".LeftBorderSpline", border(RoadSide::Left), Ends::Open));
    MARL_TRY(write_spline(cell, schema, ".RightBorderSpline", border(RoadSide::Right), Ends::Open));
    MARL_TRY(write_spline(cell, schema, ".ContourSpline", contour_line(axis, placement, count), Ends::Looped));
    // Must get the same count as the points written to the ideal spline, or the two would no
    // longer match point for point.
    MARL_TRY(resize_metadata(cell, schema, count));
    return CentreSpline{count, length / cm_per_m};
}

}  // namespace marl::stage
