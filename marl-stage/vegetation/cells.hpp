#pragma once

// The game streams a level in by the squares of a grid. What the stage adds goes into cells on the same squares.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-stage/corridor/box.hpp"
#include "marl-stage/vegetation/instances.hpp"

namespace marl::stage {

/// What the errors about the grid and its cells are said to concern.
inline constexpr std::string_view cells_subject = "cellules de végétation";

/// A square of the grid.
struct CellKey {
    int64_t ix = 0;
    int64_t iy = 0;

    auto operator<=>(const CellKey&) const = default;
};

/// The host level's main streaming grid, in game centimetres.
struct HostGrid {
    Vec2 origin;  ///< Its lower corner.
    double cell_size = 0;
    uint64_t cells = 0;  ///< Along one side; a power of two.

    bool operator==(const HostGrid&) const = default;
    /// A point on a grid line belongs to the square that begins there.
    [[nodiscard]] CellKey key_of(Vec2 game_point) const;
    /// A point given in squares from the lower corner of `key`: 0.5 for its centre, 1 for its upper corner.
    [[nodiscard]] Vec2 point_in(CellKey key, double share) const;
};

/// The grid that the engine lays around `centre` to hold the box from `min` to `max`. None when the cell size is not a
/// positive number, or is so small that the squares could not be numbered.
[[nodiscard]] std::optional<HostGrid> fit_grid(Vec2 centre, double cell_size, Vec2 min, Vec2 max);

/// One of the stage's own cells, whatever it holds.
struct VegetationCell {
    std::string name;                         ///< Of its objects in the level, and of its package.
    std::vector<PlacedInstance> instances{};  ///< Still in stage metres.
    CellKey key{};
    GameBox bounds = empty_box;
};

/// "ColVeg" and (3, -2) give "ColVeg3xm2".
[[nodiscard]] std::string cell_name(std::string_view prefix, CellKey key);

/// One cell for each square that has instances, in key order. `prefix` is the stage's id and a word for the kind of
/// cell. Every instance's mesh must be in `meshes`.
[[nodiscard]] std::vector<VegetationCell> bucket_by_cell(const HostGrid& grid, std::string_view prefix,
                                                         std::span<const PlacedInstance> instances,
                                                         const MeshSet& meshes, const GamePlacement& placement);

}  // namespace marl::stage
