#pragma once

// The level that stages are cloned from, and what describing its packages takes.

#include "marl-base/vec.hpp"
#include "marl-uasset/property/box_value.hpp"
#include "standin/game/game.hpp"

namespace standin {

using uasset::box_value;

inline constexpr const char* host_name = "WalesS4HafrenSouth";
inline constexpr const char* host_level_path = "/Game/Levels/WalesS4HafrenSouth";
inline constexpr const char* host_baked_data_path =
    "/Game/Environments/WalesS4HafrenSouth/DataAssets/DA_WalesS4HafrenSouthBakedData";
inline constexpr const char* host_pacenote_table_path = "/Game/Data/Pacenote/Tables/DT_PacenoteHafrenSouthForward";
inline constexpr const char* game_cell_name = "22VG0QIP9ATUQI633K86KWPFP";
inline constexpr const char* template_cell_name = "5U4WOBOF2XDE8GAUQK80P1O8V";

/// Where the spatial hash and the cells' runtime objects lie under the level.
inline constexpr const char* spatial_hash_name = "WorldSettings.WorldPartition_0.WorldPartitionRuntimeSpatialHash_0";

/// "Rock.Mesh" gives "WalesS4HafrenSouth:PersistentLevel.Rock.Mesh": an export's name in the level or in a cell.
[[nodiscard]] std::string in_level(std::string_view name);

/// The package path of one of the host's cells.
[[nodiscard]] std::string host_cell(std::string_view cell);

/// A cell without actors: its world and its level.
[[nodiscard]] Package empty_cell(std::string_view cell);

/// Adds an actor and its root component, the component first. Returns the object path of the root.
std::string add_actor(Package& level, const std::string& name, const std::string& type, Export root,
                      Json properties = Json::object());

/// The native data of a HierarchicalInstancedStaticMeshComponent that has one instance, at `position`.
[[nodiscard]] NativeData one_instance_tree(marl::Vec3 position);

}  // namespace standin
