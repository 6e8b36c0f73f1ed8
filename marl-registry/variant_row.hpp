#pragma once

// The row that a player picks to drive a stage, with the figures and the pictures that the menus show of it.

#include "marl-registry/regional_model.hpp"

namespace marl::registry {

/// The picture of a stage that has none of its own.
inline constexpr RowKey placeholder_map{textures_table, "PH_Map_Small"};

[[nodiscard]] inline std::string variant_name(const StageEntry& stage) {
    return stage.id + std::string(forward_suffix);
}

/// Also adds the rows of the stage's pictures, one of which its track row, already there, is made to show.
[[nodiscard]] Result<> add_variant_row(RegistryTables& tables, const StageEntry& stage, const RegionalModel& model);

}  // namespace marl::registry
