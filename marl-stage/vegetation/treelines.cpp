/*
 * Places tree-line cards along the edges of distant forest. Forest cells close to open ground are
 * put in a scattered but repeatable order, and each offers one jittered point. Points on the
 * stage, in the keep-out circle, near the road, without ground or too near an earlier point are
 * passed over. What remains gets a card laid roughly along the slope, shortened or given up where
 * the ground is too uneven. All variation comes from hashes of the cell.
 */
#include "marl-stage/vegetation/treelines.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/heading.hpp"
#include "marl-stage/corridor/hashes.hpp"
#include "marl-stage/terrain/far_land.hpp"
#include "marl-stage/vegetation/cell_map.hpp"

namespace marl::stage {
namespace {

constexpr double edge_depth_m = 12;
constexpr double spacing_m = 6;
/// Nearer than this, a card shows from the road for what it is.
constexpr double road_distance_m = 450;
// Small beside the 450 m to keep: a point midway between two samples on a straight is misjudged by
// about 0.1 m.
constexpr double road_sample_step_m = 20;

constexpr double slope_baseline_m = 8;
constexpr double max_flat_gradient = 0.05;
constexpr double yaw_jitter_deg = 25;

constexpr double min_length_m = 10;
constexpr double length_range_m = 15;
constexpr double min_height_m = 20;
constexpr double height_range_m = 10;
constexpr double max_rise_m = 6;  // of the ground along a card
constexpr double sink_m = 1.5;

// One number per use, so that the draws of a cell do not depend on one another. Changing a value
// changes the placement.
enum Salt : uint64_t { XSalt = 1, YSalt, YawSalt, LengthSalt, HeightSalt, OrderSalt = 7 };

struct ForestCell {
    size_t column;
    size_t row;

    [[nodiscard]] double draw(Salt salt) const { return lattice_hash(column, row, salt); }
};

// Class 0 and those above 8 count as open ground.
bool is_forest(const ByteGrid& forest, size_t column, size_t row) {
    const uint8_t forest_class = forest.cells[row * forest.nx + column];
    return forest_class >= 1 && forest_class <= 8;
}

// Looks within a circle of cells: with radius 3, a cell 2 columns and 2 rows away counts (8 <= 9),
// one 3 and 1 away does not (10 > 9). Beyond the raster nothing is known, so its border alone does
// not make an edge.
bool has_open_ground_within(const ByteGrid& forest, ForestCell cell, size_t radius) {
    const auto apart = [](size_t a, size_t b) { return std::max(a, b) - std::min(a, b); };
    const size_t end_row = std::min(cell.row + radius + 1, forest.ny);
    const size_t end_column = std::min(cell.column + radius + 1, forest.nx);
    // Subtracting the smaller of the two stops at 0, where a plain unsigned subtraction would wrap
    // around.
    for (size_t row = cell.row - std::min(cell.row, radius); row < end_row; ++row) {
        for (size_t column = cell.column - std::min(cell.column, radius); column < end_column; ++column) {
            const bool in_circle = square(apart(column, cell.column)) + square(apart(row, cell.row)) <= square(radius);
            if (in_circle && !is_forest(forest, column, row)) return true;
        }
    }
    return false;
}

std::vector<ForestCell> shuffled_edge_cells(const ByteGrid& forest) {
    // Cells of 5 m give a radius of 3. The cap already spans the whole raster, and keeps very fine
    // steps from giving huge radii.
    const size_t radius = std::min(ceil_to<size_t>(edge_depth_m / forest.step), forest.nx + forest.ny);
    std::vector<ForestCell> cells;
    for (size_t row = 0; row < forest.ny; ++row) {
        for (size_t column = 0; column < forest.nx; ++column) {
            if (is_forest(forest, column, row) && has_open_ground_within(forest, {column, row}, radius)) {
                cells.push_back({column, row});
            }
        }
    }
    // Spacing and the limit on cards favour whoever comes first, so raster order would crowd the
    // cards into the first rows.
    std::ranges::stable_sort(cells, {}, [](const ForestCell& cell) { return cell.draw(OrderSalt); });
    return cells;
}

SpacingGrid road_surroundings(const Axis& axis) {
    SpacingGrid road(road_distance_m);
    for (double s = 0; s <= axis.main_length; s += road_sample_step_m) road.add(axis.sample(s).position);
    return road;
}

// The raster's coordinates are those of cell centres, so the point lies up to half a cell to
// either side. With a step of 5 m, column 10 and a draw of 0.9 give x0 + 52.
Vec2 jittered_position(const ByteGrid& forest, ForestCell cell) {
    return {forest.x0 + forest.step * (static_cast<double>(cell.column) + cell.draw(XSalt) - 0.5),
            forest.y0 + forest.step * (static_cast<double>(cell.row) + cell.draw(YSalt) - 0.5)};
}

bool is_kept_open(const TreeLineSite& site, Vec2 point) {
    const Vec2 min = site.stage_terrain.position(0, 0);
    const Vec2 max = site.stage_terrain.position(site.stage_terrain.nx - 1, site.stage_terrain.ny - 1);
    if (point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y) return true;
    return dot(point - site.keep_out, point - site.keep_out) < square(host_keep_out_radius_m);
}

double ground_at(const TreeLineSite& site, Vec2 point) {
    return far_land_height(site.heights.sample(point.x, point.y), point, site.stage_terrain.centre());
}

/// Roughly along the contour line; any way on flat ground.
double card_yaw(const TreeLineSite& site, Vec2 point, double draw) {
    // Takes the ground 8 m to either side, hence the division by 16 m below. A difference of 1.6 m
    // is a gradient of 0.1.
    const auto rise = [&](Vec2 offset) { return ground_at(site, point + offset) - ground_at(site, point - offset); };
    const Vec2 gradient = Vec2{rise({slope_baseline_m, 0}), rise({0, slope_baseline_m})} / (2 * slope_baseline_m);
    const double steepness = hypot(gradient);
    // A gradient that cannot be computed, for lack of ground nearby, is treated as flat.
    if (!std::isfinite(steepness) || steepness <= max_flat_gradient) return 2 * pi * draw;
    // A quarter turn from the gradient is the contour; draws from 0 to 1 swing the card from -25
    // to 25 degrees off it.
    return heading_of(gradient) + pi / 2 + (2 * draw - 1) * to_radians(yaw_jitter_deg);
}

/// Shortened where the ground rises too much along it.
std::optional<TreeLine> stand_card(const TreeLineSite& site, ForestCell cell, Vec2 point) {
    const double yaw = card_yaw(site, point, cell.draw(YawSalt));
    const Vec2 along = direction_at(yaw);
    for (const double shortening : {1.0, 0.5, 0.25}) {
        // A draw of 0.4 tries 16 m, 8 m and 4 m, so a shortened card may fall below
        // `min_length_m`.
        const double length = (min_length_m + length_range_m * cell.draw(LengthSalt)) * shortening;
        double lowest = infinity;
        double highest = -infinity;
        for (const double share : {-0.5, -0.25, 0.0, 0.25, 0.5}) {
            const double z = ground_at(site, point + along * (share * length));
            // Gaps in the ground are ignored. The middle sample is known to be finite because
            // `place_treelines` tests it first, so `lowest` gets a value.
            if (!std::isfinite(z)) continue;
            lowest = min_of(lowest, z);
            highest = max_of(highest, z);
        }
        if (highest - lowest > max_rise_m) continue;
        const double height = min_height_m + height_range_m * cell.draw(HeightSalt);
        // Based on the lowest sample and sunk further, so that no gap shows under the card on a
        // slope.
        return TreeLine{{point.x, point.y, lowest - sink_m}, yaw, length, height};
    }
    return std::nullopt;
}

}  // namespace

std::vector<TreeLine> place_treelines(const TreeLineSite& site) {
    const SpacingGrid road = road_surroundings(site.axis);
    SpacingGrid taken(spacing_m);
    std::vector<TreeLine> cards;
    for (const ForestCell cell : shuffled_edge_cells(site.forest)) {
        if (cards.size() == max_treelines) break;
        const Vec2 point = jittered_position(site.forest, cell);
        if (is_kept_open(site, point) || taken.is_too_close(point)) continue;
        if (!std::isfinite(ground_at(site, point)) || road.is_too_close(point)) continue;
        // Taken before the card is tried, so a point where none can stand still keeps its
        // neighbours away.
        taken.add(point);
        if (const auto card = stand_card(site, cell, point)) cards.push_back(*card);
    }
    return cards;
}

}  // namespace marl::stage
