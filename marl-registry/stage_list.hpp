#pragma once

// The JSON file that names the built stages to add to the game's menus.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"

namespace marl::registry {

/// The place under which the menus list a stage.
struct StagePlace {
    std::string cle = "BrixLieuStagewright";  ///< The name of its row.
    std::string nom = "Stagewright";

    bool operator==(const StagePlace&) const = default;
};

/// Degrees, and metres above the sea.
struct StageStart {
    double lat = 0;
    double lon = 0;
    double z = 0;
};

/// The figures that the menus show.
struct StageMenu {
    std::array<double, 2> altitude{};  ///< Lowest and highest, in metres.
    std::vector<double> secteurs{};    ///< Their lengths.
    std::optional<StageStart> depart{};
    double km = 0;
    double largeur = 0;   ///< Of the road on average, in metres.
    double asphalte = 0;  ///< The share of tarmac, from 0 to 1.
};

struct StageEntry {
    std::string id;
    std::string nom;
    StagePlace lieu{};
    std::optional<StageMenu> menu{};
    std::optional<double> km{};  ///< Only serves a stage without `menu`.
    std::string level_path{};
    std::optional<std::array<std::string, 3>> menu_images{};  ///< As `stage::menu_texture_paths` gives them.
};

/// The figures of a stage's menu, or none where one of them is missing, of another type or out of bounds: the menu
/// that the list of stages would be refused for.
[[nodiscard]] std::optional<StageMenu> parse_stage_menu(const Json& value);

/// The entries in file order, or the first fault.
[[nodiscard]] Result<std::vector<StageEntry>> read_stage_list(const Path& path);

/// The same, from the file's value.
[[nodiscard]] Result<std::vector<StageEntry>> parse_stage_list(const Json& list);

}  // namespace marl::registry
