/*
 * Sets each respawn plane of the game cell along the new road, or sinks it when no wall is found
 * for it. The shapes of all planes are read first, since the walls are built from the whole set,
 * and the transforms are written afterwards. Planes, shapes and walls share one index throughout.
 * The planes keep their own spline shape: only location, rotation and scale change.
 */
#include "marl-stage/level/respawn_planes.hpp"

#include "marl-base/math.hpp"
#include "marl-stage/packages/exports.hpp"

namespace marl::stage {
namespace {

constexpr ExportPattern respawn_plane{.contains = "RespawnPlanes_", .class_name = "SplineMeshComponent"};
constexpr double parking_height_cm = -100'000;

struct PlaneTransform {
    Vec3 location;
    double yaw_deg = 0;
    double stretch = 1;  ///< horizontal
};

// All four vectors are needed to know the shape, so a single unreadable one gives nothing.
std::optional<SplineParams> read_spline_params(const Json& properties) {
    const auto vector = [&](std::string_view key) { return uasset::vector_from_json(properties["SplineParams"][key]); };
    const auto start = vector("StartPos");
    const auto start_tangent = vector("StartTangent");
    const auto end = vector("EndPos");
    const auto end_tangent = vector("EndTangent");
    if (!start || !start_tangent || !end || !end_tangent) return std::nullopt;
    return SplineParams{*start, *start_tangent, *end, *end_tangent};
}

// The turn comes in radians and the component stores degrees. The wall's scale acts on the
// horizontal axes alone, which leaves the plane's height as it was.
PlaneTransform placed_plane_transform(const WallPlacement& wall) {
    return {{wall.translation.x, wall.translation.y, wall.height_shift}, to_degrees(wall.turn), wall.scale};
}

// Takes off the height of the shape's own start, so that this point lands on the parking height: a
// start at 250 gives the location -100250, and -100250 + 250 = -100000. Yaw and stretch keep their
// defaults.
PlaneTransform parked_plane_transform(const SplineParams& shape) {
    return {.location = {0, 0, parking_height_cm - shape.start_pos.z}};
}

}  // namespace

Result<PlaneCounts> place_respawn_planes(uasset::Asset& cell, const uasset::Schema& schema, const Axis& axis,
                                         const GroundFunction& ground, const GamePlacement& placement) {
    const auto planes = all_exports(cell, respawn_plane);
    std::vector<SplineParams> shapes;
    for (const size_t plane : planes) {
        MARL_TRY(const auto props, cell.read_properties(schema, plane));
        const auto shape = read_spline_params(props.properties);
        // Returns before any plane has been edited, since skipping the plane would put the shapes
        // out of step with `planes`.
        if (!shape) return invalid("cellule de jeu", "{} : SplineParams illisibles", cell.export_paths[plane]);
        shapes.push_back(*shape);
    }

    const auto walls = build_walls(axis, shapes, ground, placement);
    PlaneCounts counts;
    for (size_t i = 0; i < planes.size(); ++i) {
        const PlaneTransform to = walls[i] ? placed_plane_transform(*walls[i]) : parked_plane_transform(shapes[i]);
        // All three values are set in both cases, so nothing of the host's transform remains on a
        // parked plane either.
        MARL_TRY(edit_properties(cell, schema, planes[i], [&](Json& properties) {
            properties.set("RelativeLocation", uasset::vector_to_json(to.location));
            properties.set("RelativeRotation", uasset::rotator_to_json(0, to.yaw_deg, 0));
            properties.set("RelativeScale3D", uasset::vector_to_json({to.stretch, to.stretch, 1}));
        }));
        ++(walls[i] ? counts.placed : counts.parked);
    }
    return counts;
}

}  // namespace marl::stage
