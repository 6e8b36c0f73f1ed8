/*
 * Gives tree trunks collision by copying a collider that the host level already has. The first
 * collider with the trunk material and exactly one capsule serves as the model; each trunk appends
 * a copy with its own geometry, and the appended run is then registered in the baked data.
 */
#include "marl-stage/vegetation/trunk_colliders.hpp"

#include <algorithm>

#include "marl-stage/level/baked.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view trunk_material = "PM_WallWoodTreeTrunks";
/// The physics engine's capsules lie along Y.
constexpr double upright_roll_deg = 90;

bool is_single_trunk(const Json& collider) {
    return collider["PhysMaterial"].as_string().value_or("").ends_with(trunk_material) &&
           collider["Capsules"].items().size() == 1;
}

// `model` is taken by value: the edits below touch a copy, never the host's own trunk.
Json trunk_collider(Json model, const TrunkCapsule& trunk) {
    Json& capsule = model.entry("Capsules").items().front();
    capsule.set("Center", uasset::vector_to_json(trunk.centre));
    capsule.set("Rotation", uasset::rotator_to_json(0, 0, upright_roll_deg));
    capsule.set("Radius", trunk.radius);
    capsule.set("Length", trunk.length);
    model.remove(uasset::unmasked_key);
    return model;
}

}  // namespace

Result<> add_trunk_colliders(Json& baked_data, std::span<const TrunkCapsule> trunks) {
    if (trunks.empty()) return {};
    Json* colliders = baked_data.find("BakedSimpleCollisionData");
    if (!colliders || !colliders->is_array()) return invalid("BakedData", "BakedSimpleCollisionData absent");
    const auto found = std::ranges::find_if(colliders->items(), is_single_trunk);
    if (found == colliders->items().end()) return invalid("BakedData", "aucun tronc ({}) dans l'hôte", trunk_material);

    // Kept as an index, since each push may move the array and leave `found` dangling.
    const auto model = static_cast<size_t>(found - colliders->items().begin());
    // Must be read before the pushes: it is where the new run starts.
    const size_t first = colliders->size();
    for (const TrunkCapsule& trunk : trunks) colliders->push(trunk_collider((*colliders)[model], trunk));
    return append_collider_run(baked_data, simple_strides, first, trunks.size());
}

}  // namespace marl::stage
