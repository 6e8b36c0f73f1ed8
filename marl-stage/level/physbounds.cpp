/*
 * Reads the level's physics bounds as a box in the component's own frame plus a location and a
 * scale, and later writes a new location and scale so that the same box covers another region. The
 * box itself is never rewritten, so rescaling depends on the bounds read beforehand. Both
 * directions treat the three axes separately, which holds for an unrotated component.
 */
#include "marl-stage/level/physbounds.hpp"

#include "marl-stage/packages/exports.hpp"

namespace marl::stage {
namespace {

using uasset::vector_from_json;

constexpr double max_rotation_deg = 1e-6;
constexpr double min_thickness_cm = 1;

Result<size_t> find_physics_bounds_component(const uasset::Asset& level) {
    const auto component = first_export(level, {.contains = "PhysicsWorldBounds_", .class_name = "BrushComponent"});
    if (!component) return invalid("spéciale", "PhysicsWorldBounds absent du niveau");
    return *component;
}

bool is_rotated(const Json& rotator) {
    bool rotated = false;
    for (const std::string_view angle : {"Pitch", "Yaw", "Roll"}) {
        const auto degrees = rotator[angle].as_f64();
        if (!degrees) return false;
        rotated |= std::abs(*degrees) > max_rotation_deg;
    }
    return rotated;
}

/// The bounds without their box.
Result<PhysicsBounds> read_transform(const Json& component) {
    const auto location = vector_from_json(component["RelativeLocation"]);
    if (!location) return invalid("spéciale", "bornes sans position");
    PhysicsBounds bounds{.location = *location};
    // An absent scale leaves the default of 1 on each axis, while a stored one that can't be read
    // is an error.
    if (const Json* stored = component.find("RelativeScale3D")) {
        const auto scale = vector_from_json(*stored);
        if (!scale) return invalid("spéciale", "échelle des bornes illisible");
        bounds.scale = *scale;
    }
    // A turned box would no longer line up with the world axes, and the sums of `world_box`, axis
    // by axis, would miss its corners.
    if (is_rotated(component["RelativeRotation"])) return invalid("spéciale", "bornes physiques tournées : pas prévu");
    return bounds;
}

}  // namespace

// With location 100, scale 2 and a box from -50 to 50, an axis spans 0 to 200. A positive scale
// keeps min below max.
GameBox PhysicsBounds::world_box() const {
    GameBox box;
    for (size_t axis = 0; axis < 3; ++axis) {
        box.min[axis] = location[axis] + scale[axis] * box_min[axis];
        box.max[axis] = location[axis] + scale[axis] * box_max[axis];
    }
    return box;
}

Result<PhysicsBounds> read_physics_bounds(const uasset::Asset& level, const uasset::Schema& schema) {
    MARL_TRY(const size_t component, find_physics_bounds_component(level));
    // The dot limits the match to exports inside the component, so that one whose name merely
    // begins with the same text is left out.
    const auto body =
        first_export(level, {.starts_with = level.export_paths[component] + ".", .class_name = "BodySetup"});
    if (!body) return invalid("spéciale", "BodySetup des bornes absent");

    MARL_TRY(const auto component_props, level.read_properties(schema, component));
    MARL_TRY(auto bounds, read_transform(component_props.properties));

    MARL_TRY(const auto body_props, level.read_properties(schema, *body));
    const Json& box = body_props.properties["AggGeom"]["ConvexElems"][0]["ElemBox"];
    const auto min = vector_from_json(box["Min"]);
    const auto max = vector_from_json(box["Max"]);
    if (!min || !max) return invalid("spéciale", "boîte des bornes illisible");
    bounds.box_min = *min;
    bounds.box_max = *max;

    // `rescale_physics_bounds` divides by this thickness, so a flat or inverted box must stop
    // here.
    for (size_t axis = 0; axis < 3; ++axis) {
        if ((*max)[axis] - (*min)[axis] < min_thickness_cm || bounds.scale[axis] <= 0) {
            return invalid("spéciale", "boîte des bornes vide");
        }
    }
    return bounds;
}

// Solves `world_box` for scale and location. For a host box from -50 to 50 and a target from 1000
// to 1400, the scale is 400 / 100 = 4 and the location 1000 + 50 * 4 = 1200, which gives back 1000
// and 1400. The old location and scale of `host` play no part.
Result<> rescale_physics_bounds(uasset::Asset& level, const uasset::Schema& schema, const PhysicsBounds& host,
                                const GameBox& box) {
    MARL_TRY(const size_t component, find_physics_bounds_component(level));
    Vec3 scale;
    Vec3 location;
    for (size_t axis = 0; axis < 3; ++axis) {
        scale[axis] = (box.max[axis] - box.min[axis]) / (host.box_max[axis] - host.box_min[axis]);
        location[axis] = box.min[axis] - host.box_min[axis] * scale[axis];
    }
    return edit_properties(level, schema, component, [&](Json& properties) {
        properties.set("RelativeLocation", uasset::vector_to_json(location));
        properties.set("RelativeScale3D", uasset::vector_to_json(scale));
    });
}

}  // namespace marl::stage
