#pragma once

// To the game, a group of spectators is two actors: a spawner that lists them, and the sound that they make.

#include "marl-stage/corridor/box.hpp"
#include "marl-stage/race/cells/actors.hpp"
#include "marl-stage/race/crowd/plan.hpp"

namespace marl::stage {

inline constexpr std::string_view crowd_sound_class = "BC_CrowdManagedAmbientSound_C";

/// A group in game centimetres.
struct SpawnerGroup {
    std::string setup_tag;
    Json::Array elements{};  ///< one for each member, relative to the spawner
    Vec3 origin{};
    double yaw = 0;                 ///< radians
    GameBox local_box = empty_box;  ///< of the elements
    GameBox world_box = empty_box;
    Vec3 centroid{};
};

/// `setup` is the one that the group was laid from.
[[nodiscard]] Result<SpawnerGroup> build_spawner_group(const CrowdGroup& group, const WardrobeSetup& setup,
                                                       const GamePlacement& placement);

/// Fills one pair of actors, by their export indexes. `id` must be unique in the stage.
[[nodiscard]] Result<> write_crowd_spawners(uasset::Asset& asset, const uasset::Schema& schema, size_t spawner,
                                            size_t sound, const SpawnerGroup& group, std::string_view id);

/// The game's yaw, in radians, for a heading in the stage's frame.
[[nodiscard]] double game_yaw_of(const GamePlacement& placement, double heading);

/// Sets where the component `name` of an actor stands, upright.
[[nodiscard]] Result<> place_component(uasset::Asset& asset, const uasset::Schema& schema, size_t actor,
                                       std::string_view name, Vec3 location, double yaw);

}  // namespace marl::stage
