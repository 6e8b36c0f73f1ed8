#pragma once

// A new stage borrows its weather, tyres, set-up and pictures from the nearest of the game's own on the same surface.

#include "marl-registry/stage_list.hpp"
#include "marl-registry/tables.hpp"

namespace marl::registry {

/// The rows of the level that every stage is a clone of. The game does spell the variant "Weles".
inline constexpr std::string_view host_track = "WalesS4HafrenSouth";
inline constexpr std::string_view host_variant = "WelesS4HafrenSouthFullForward";

/// Ends the name of the variant that runs a whole track in its own direction.
inline constexpr std::string_view forward_suffix = "FullForward";

/// The game counts latitudes and longitudes in hundredths of an arc-second.
inline constexpr double game_units_per_degree = 360'000;

/// The names of a variant of the game, of its track and of that track's place.
struct RegionalModel {
    std::string variant;
    std::string track;
    std::string location;
};

/// A stage without a menu counts as gravel.
[[nodiscard]] bool is_tarmac(const std::optional<StageMenu>& menu);

/// A row of the game's table of surfaces.
[[nodiscard]] RowKey surface_row(bool tarmac);

/// The host level's rows when the stage has no start point, or the game no stage on its surface.
[[nodiscard]] Result<RegionalModel> choose_regional_model(const RegistryTables& tables,
                                                          const std::optional<StageMenu>& menu);

}  // namespace marl::registry
