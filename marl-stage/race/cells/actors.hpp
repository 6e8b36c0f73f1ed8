#pragma once

// Multiplying the actors of a cell's package, so that each group or marshal has its own.

#include <span>
#include <string>
#include <vector>

#include "marl-stage/packages/cell_template.hpp"

namespace marl::stage {

/// The domain word of every fault found in a cell of people.
inline constexpr std::string_view crowd_cell_what = "cellule de foule";

/// Positions in the export table.
struct ActorSet {
    size_t actor = 0;
    std::vector<size_t> components{};
};

/// Fails unless the package has exactly one export of that class.
[[nodiscard]] Result<ActorSet> find_single_actor(const uasset::Asset& asset, std::string_view class_name);

[[nodiscard]] Result<size_t> find_component(const uasset::Asset& asset, size_t actor, std::string_view name);

/// Appends `count` copies of an actor and of its components to `package`. Their properties still refer to the
/// components of the original: see `adopt_components`.
[[nodiscard]] Result<std::vector<ActorSet>> duplicate_actor(Bytes& package, const ActorSet& original,
                                                            std::string_view class_name, size_t count);

/// In every text of `value` that names an object under `from`, puts `to` in place of `from`.
void retarget_paths(Json& value, std::string_view from, std::string_view to);

/// Makes a copied actor and its components refer to each other, rather than to those of the actor at `original_path`.
[[nodiscard]] Result<> adopt_components(uasset::Asset& asset, const uasset::Schema& schema, const ActorSet& copy,
                                        std::string_view original_path);

/// Writes the Guid that `name` hashes to in the native data of an actor. The game takes two actors that have the same
/// for one.
[[nodiscard]] Result<> set_actor_identifier(Bytes& trailing, std::string_view name);

/// Adds actors to the list of the cell's level, without which they would never be spawned, and ties the cell, a copy
/// of `model`, to the stage's level.
[[nodiscard]] Result<> register_cell_actors(uasset::Asset& asset, const uasset::Schema& schema,
                                            const CellTemplate& model, std::string_view cell_name,
                                            std::span<const size_t> actors);

}  // namespace marl::stage
