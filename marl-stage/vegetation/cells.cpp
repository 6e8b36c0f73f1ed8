/*
 * Lays a square grid over a box and sorts placed instances into its squares. fit_grid fixes the
 * lower corner and square size that key_of and point_in then use in opposite directions.
 * bucket_by_cell takes each instance to game space, finds its square with key_of, and names the
 * cells once all are filled.
 */
#include "marl-stage/vegetation/cells.hpp"

#include <bit>
#include <cmath>
#include <map>

#include "marl-base/format.hpp"
#include "marl-base/text.hpp"

namespace marl::stage {
namespace {

/// From the centre to a side. The number of a square, which is its row times the side, then fits in 64 bits.
constexpr uint64_t max_half_side = uint64_t{1} << 30;

}  // namespace

CellKey HostGrid::key_of(Vec2 game_point) const {
    // Rounded down, not towards zero: a point half a square below the origin gets -1, where
    // truncation would merge it into square 0.
    const Vec2 squares = (game_point - origin) / cell_size;
    return {floor_to<int64_t>(squares.x), floor_to<int64_t>(squares.y)};
}

Vec2 HostGrid::point_in(CellKey key, double share) const {
    return Vec2{static_cast<double>(key.ix) + share, static_cast<double>(key.iy) + share} * cell_size + origin;
}

std::optional<HostGrid> fit_grid(Vec2 centre, double cell_size, Vec2 min, Vec2 max) {
    if (!std::isfinite(cell_size) || cell_size <= 0) return std::nullopt;
    double reach = 0;
    for (const Vec2 corner : {min - centre, max - centre}) {
        reach = max_of(max_of(reach, std::abs(corner.x)), std::abs(corner.y));
    }
    const auto half_side = ceil_to<uint64_t>(reach / cell_size);
    if (half_side > max_half_side) return std::nullopt;

    // With squares of 100, a reach of 250 takes 3 on each side of the centre, 6 in all, rounded up
    // to 8, so the origin lies 400 below the centre. A reach of zero still gives one square.
    const uint64_t cells = std::bit_ceil(2 * half_side);
    const double half_span = static_cast<double>(cells) * cell_size / 2;
    return HostGrid{centre - Vec2{half_span, half_span}, cell_size, cells};
}

std::string cell_name(std::string_view prefix, CellKey key) {
    return replace_all(format("{}{}x{}", prefix, key.ix, key.iy), "-", "m");
}

std::vector<VegetationCell> bucket_by_cell(const HostGrid& grid, std::string_view prefix,
                                           std::span<const PlacedInstance> instances, const MeshSet& meshes,
                                           const GamePlacement& placement) {
    std::map<CellKey, VegetationCell> by_key;
    for (const PlacedInstance& instance : instances) {
        const Vec3 point = placement.to_game_point(instance.position());
        const double radius = meshes[instance.mesh].bounds.sphere_radius * instance.scale;
        const Vec3 reach{radius, radius, radius};
        // The instance's point alone picks the square, so the bounds may spill into neighbouring
        // ones. A new entry starts from empty_box, which the first enclose replaces.
        VegetationCell& cell = by_key[grid.key_of(point.xy())];
        enclose(cell.bounds, GameBox{point - reach, point + reach});
        cell.instances.push_back(instance);
    }

    std::vector<VegetationCell> cells;
    for (auto& [key, cell] : by_key) {
        cell.name = cell_name(prefix, key);
        cell.key = key;
        cells.push_back(std::move(cell));
    }
    return cells;
}

}  // namespace marl::stage
