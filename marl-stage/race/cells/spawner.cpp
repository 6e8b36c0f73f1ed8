/*
 * Turns a planned crowd group into the data of two actors, one that spawns the people and one that
 * gives them sound. build_spawner_group converts the group to game space and gathers its elements,
 * boxes and centroid in one pass. write_crowd_spawners then writes that result into both actors,
 * whose properties and native data are read, changed and written back before their components are
 * edited. Components are found by name under their actor, so a missing one is an error.
 */
#include "marl-stage/race/cells/spawner.hpp"

#include "marl-base/heading.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-uasset/property/box_value.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::vector_to_json;

constexpr double least_sound_half_width_cm = 100;
constexpr double voice_height_cm = 100;

Json single_precision(double value) { return uasset::float_to_json(static_cast<float>(value)); }

/// The member `key`, ready to have members set in it.
Result<Json*> struct_member(Json& parent, std::string_view key) {
    Json& member = parent.entry(key);
    // Null is let through because it can still become an object; a number, a text or an array
    // can't take members.
    if (!member.is_object() && !member.is_null()) return invalid(crowd_cell_what, "élément de la garde-robe illisible");
    return &member;
}

// Edits its own copy of a wardrobe element. Height and slope are set for everyone, but X only when
// mirrored, and Y not at all since mirroring leaves it as it was.
Result<Json> spawn_element(Json value, Vec3 local, bool mirrored, double slope_deg) {
    MARL_TRY(Json* const transform, struct_member(value, "Transform"));
    MARL_TRY(Json* const translation, struct_member(*transform, "Translation"));
    translation->set("Z", local.z);
    if (mirrored) {
        translation->set("X", local.x);
        MARL_TRY(Json* const rotation, struct_member(*transform, "Rotation"));
        // Mirroring across the plane X = 0 negates the Y and Z parts of a quaternion and keeps X
        // and W: a turn of 30 degrees about Z becomes one of -30. An absent part counts as zero.
        for (const char* key : {"Y", "Z"}) rotation->set(key, -(*rotation)[key].as_f64().value_or(0));
    }
    value.set("SlopeDegrees", single_precision(slope_deg));
    return value;
}

/// As the game's own spawners have: a prefix and 22 digits in base 36.
std::string spawner_tag(std::string_view id) {
    constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string tag = "CrowdSystemSpawnerPCG_";
    // Each hash gives 11 digits, lowest first, and what remains of it is dropped. The second hash,
    // of the id with "#" added, supplies the other 11, so the tag depends on the id alone.
    for (uint64_t hash : {iostore::package_id_from_name(id), iostore::package_id_from_name(format("{}#", id))}) {
        for (int i = 0; i < 11; ++i, hash /= digits.size()) tag += digits[hash % digits.size()];
    }
    return tag;
}

Json oriented_box(const SpawnerGroup& group) {
    const GameBox& local = group.local_box;
    const GameBox& world = group.world_box;
    // The middle of the local box is relative to the group's origin and yaw, so it is turned and
    // moved to get the centre in the world.
    const Vec2 middle = (local.min + local.max).xy() / 2;
    const Vec2 along = direction_at(group.yaw);
    const Vec2 centre = group.origin.xy() + along * middle.x + left_of(along) * middle.y;
    const Vec2 half = (local.max - local.min).xy() / 2;
    // A thin group still gets a box of some width: a local box of 120 by 900 cm has halves of 60
    // and 450, which become 100 and 450.
    const Vec3 extents = {max_of(half.x, least_sound_half_width_cm), max_of(half.y, least_sound_half_width_cm),
                          (world.max.z - world.min.z) / 2};
    // A turn about the vertical has the sine and cosine of half its angle as Z and W. Heights come
    // from the world box, as such a turn doesn't change them.
    return Json::object({
        {"Center", vector_to_json(at_height(centre, (world.min.z + world.max.z) / 2))},
        {"Rotation",
         Json::object({{"X", 0.0}, {"Y", 0.0}, {"Z", std::sin(group.yaw / 2)}, {"W", std::cos(group.yaw / 2)}})},
        {"Extents", vector_to_json(extents)},
    });
}

Result<> set_component_property(Asset& asset, const uasset::Schema& schema, size_t actor, std::string_view name,
                                std::string_view key, const Json& value) {
    MARL_TRY(const size_t component, find_component(asset, actor, name));
    return edit_properties(asset, schema, component, [&](Json& properties) { properties.set(key, value); });
}

Result<> write_spawner(Asset& asset, const uasset::Schema& schema, size_t actor, const SpawnerGroup& group,
                       std::string_view id) {
    MARL_TRY(auto props, asset.read_properties(schema, actor));
    props.properties.set("BakedSpawnData", Json::object({{"SetupTag", group.setup_tag}, {"Elements", group.elements}}));
    props.properties.set("Tags", Json::array({spawner_tag(id)}));
    // The Guid lies in the native data, so it must be set before the properties are written back
    // with it.
    MARL_TRY(set_actor_identifier(props.trailing, id));
    MARL_TRY(asset.write_properties(schema, actor, props));

    MARL_TRY(place_component(asset, schema, actor, "Root", group.origin, group.yaw));
    // Half the diagonal of the local box: 600 by 800 cm on level ground gives 500. The box
    // encloses positions, not bodies.
    const double radius = length((group.local_box.max - group.local_box.min) / 2);
    return set_component_property(asset, schema, actor, "Crowd Runtime", "BoundsRadius", single_precision(radius));
}

Result<> write_sound(Asset& asset, const uasset::Schema& schema, size_t actor, const SpawnerGroup& group,
                     std::string_view id) {
    MARL_TRY(auto props, asset.read_properties(schema, actor));
    props.properties.set("Box", uasset::box_value(group.world_box.min, group.world_box.max));
    props.properties.set("bUseOrientedBox", true);
    props.properties.set("OrientedBox", oriented_box(group));
    props.properties.set("GroupSize", group.elements.size());
    // The suffix gives the sound actor another Guid than the spawner, which uses the bare id.
    MARL_TRY(set_actor_identifier(props.trailing, format("{}/son", id)));
    MARL_TRY(asset.write_properties(schema, actor, props));

    return set_component_property(asset, schema, actor, "AudioComponent", "RelativeLocation",
                                  vector_to_json(group.centroid + Vec3{0, 0, voice_height_cm}));
}

}  // namespace

Result<SpawnerGroup> build_spawner_group(const CrowdGroup& group, const WardrobeSetup& setup,
                                         const GamePlacement& placement) {
    SpawnerGroup spawner{.setup_tag = setup.tag,
                         .origin = placement.to_game_point(group.origin),
                         .yaw = game_yaw_of(placement, group.yaw)};
    for (const CrowdMember& member : group.members) {
        // `member.element` is a position in `setup.elements`, so the setup must be the one that
        // the group was planned with.
        const WardrobeElement& element = setup.elements[member.element];
        const Vec3 world = placement.to_game_point(member.position);
        const Vec2 slot = element.position * cm_per_m;
        // The slot is in metres and becomes centimetres: 1.5 gives 150, or -150 when mirrored. The
        // height is the member's own, relative to the origin, so that people follow the ground.
        const Vec3 local = {group.mirrored ? -slot.x : slot.x, slot.y, world.z - spawner.origin.z};
        MARL_TRY(Json value, spawn_element(element.value, local, group.mirrored, member.slope_deg));
        spawner.elements.push_back(std::move(value));
        enclose(spawner.local_box, local);
        enclose(spawner.world_box, world);
        // Each member adds its share, so the sum ends as the mean position. An empty group never
        // divides by zero, because the loop doesn't run.
        spawner.centroid += world / static_cast<double>(group.members.size());
    }
    return spawner;
}

// Both actors get the same id, from which their different Guids are made; it should differ from
// one group to the next.
Result<> write_crowd_spawners(Asset& asset, const uasset::Schema& schema, size_t spawner, size_t sound,
                              const SpawnerGroup& group, std::string_view id) {
    MARL_TRY(write_spawner(asset, schema, spawner, group, id));
    return write_sound(asset, schema, sound, group, id);
}

double game_yaw_of(const GamePlacement& placement, double heading) {
    // Sending a direction through the placement, rather than adding an angle, also takes care of
    // axes that are turned or flipped.
    return heading_of(placement.to_game_direction(at_height(direction_at(heading), 0)).xy());
}

Result<> place_component(Asset& asset, const uasset::Schema& schema, size_t actor, std::string_view name, Vec3 location,
                         double yaw) {
    MARL_TRY(const size_t component, find_component(asset, actor, name));
    return edit_properties(asset, schema, component, [&](Json& properties) {
        properties.set("RelativeLocation", vector_to_json(location));
        // `yaw` is in radians and is stored in degrees; the zeros leave the component upright,
        // whatever rotation it had before.
        properties.set("RelativeRotation", uasset::rotator_to_json(0, to_degrees(yaw), 0));
    });
}

}  // namespace marl::stage
