/*
 * Moves the race markers of a game cell from the host's road to the new one. Each export is
 * matched against a table of rules, projected on the host's spline, carried to a new distance by
 * the rule's mapping, and placed there on the new axis. Distances are centimetres on the host's
 * side and in the mapping, and metres on the axis.
 */
#include "marl-stage/level/race_markers.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/text.hpp"
#include "marl-stage/corridor/road_side.hpp"
#include "marl-stage/level/polyline.hpp"

namespace marl::stage {
namespace {

// Ties an export pattern to the `MarkerMap` method that carries its distance over. The role goes
// into the notes and also tells which distances are collected as sectors.
struct MarkerRule {
    ExportPattern pattern;
    std::string_view role;
    double (MarkerMap::*map)(double) const;
};

constexpr std::string_view sector_role = "sector";

// The search takes the first rule that matches, so a pattern that overlaps another must stand
// before it to win.
constexpr MarkerRule marker_rules[] = {
    {start_trigger_marker, "start", &MarkerMap::map_start}, {start_target_marker, "start", &MarkerMap::map_start},
    {end_trigger_marker, "end", &MarkerMap::map_end},       {end_camera_marker, "end", &MarkerMap::map_end},
    {sector_marker, sector_role, &MarkerMap::map_between},
};

/// Gives the marker's new distance along the main line, in metres.
Result<double> relocate_marker(uasset::Asset& cell, const uasset::Schema& schema, size_t component,
                               const MarkerRule& rule, const MarkerMove& move) {
    MARL_TRY(auto props, cell.read_properties(schema, component));
    Json& properties = props.properties;
    const auto location = uasset::vector_from_json(properties["RelativeLocation"]);
    if (!location) return invalid("cellule de jeu", "{} sans position", cell.export_paths[component]);

    const SplineProjection on_host = project_on_polyline(move.spline.points, *location);
    const double distance = (move.map.*rule.map)(on_host.distance) / cm_per_m;
    const AxisSample road = move.axis.sample(distance);
    // The lateral offset is positive to the right, so a marker on the left comes in as a negative
    // distance from the right side.
    const Vec2 point = beside(road, RoadSide::Right, on_host.lateral / cm_per_m);
    // The rise is in game centimetres and is therefore added after the conversion to game space.
    const Vec3 moved = move.placement.to_game_point({point.x, point.y, road.z}) + Vec3{0, 0, on_host.rise};
    properties.set("RelativeLocation", uasset::vector_to_json(moved));

    // A marker without a stored rotation gets a full one of zeros first, so that setting the yaw
    // below doesn't leave a rotator that lacks its other angles.
    if (!properties.contains("RelativeRotation")) properties.set("RelativeRotation", uasset::rotator_to_json(0, 0, 0));
    Json& rotation = properties.entry("RelativeRotation");
    // A marker with yaw 120 on a host segment heading 30 stands at 90 to the road; where the new
    // road heads -10, it gets yaw 80.
    const double angle_to_road = rotation["Yaw"].as_f64().value_or(0) - on_host.heading;
    // The direction is converted to game space before its angle is taken, because the yaw is an
    // angle in the game's frame and not in the axis's.
    const Vec3 ahead = move.placement.to_game_direction({road.tangent.x, road.tangent.y, 0});
    rotation.set("Yaw", to_degrees(std::atan2(ahead.y, ahead.x)) + angle_to_road);

    MARL_TRY(cell.write_properties(schema, component, props));
    return distance;
}

}  // namespace

Result<MovedMarkers> relocate_markers(uasset::Asset& cell, const uasset::Schema& schema, const MarkerMove& move) {
    MovedMarkers moved;
    for (size_t i = 0; i < cell.export_paths.size(); ++i) {
        const auto* rule =
            std::ranges::find_if(marker_rules, [&](const MarkerRule& tried) { return tried.pattern.matches(cell, i); });
        if (rule == std::end(marker_rules)) continue;
        MARL_TRY(const double distance, relocate_marker(cell, schema, i, *rule, move));
        if (rule->role == sector_role) moved.sectors.push_back(distance);
        const std::string_view actor = after_last(owner_path(cell.export_paths[i]), '.');
        moved.notes.push_back(format("{} ({}) → {:.0f} m", actor, rule->role, distance));
    }
    // Export order need not follow the road, so the sectors are sorted by distance, while the
    // notes stay as they came.
    std::ranges::stable_sort(moved.sectors, total_less);
    return moved;
}

}  // namespace marl::stage
