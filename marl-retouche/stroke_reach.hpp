// The raster nodes within a brush's reach, found through the stroke's cell index rather than its bounding box: a
// long stroke across a wide area costs the band along its path, not the area.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-retouche/node_range.hpp"
#include "marl-retouche/shapes.hpp"

namespace marl::retouche {

/// Past the radius by far more than any rounding.
inline constexpr double row_reach_radii = 1.01;

/// The index cells whose nodes may lie within reach: those holding a point and their eight neighbours, in row order.
[[nodiscard]] inline std::vector<IndexCell> cells_in_reach(const Stroke& stroke) {
    std::vector<IndexCell> cells;
    cells.reserve(stroke.index.size() * 9);
    for (const auto& [key, points] : stroke.index) {
        const IndexCell held = index_cell_of(key);
        for (int rows = -1; rows <= 1; ++rows) {
            for (int columns = -1; columns <= 1; ++columns) cells.push_back({held.col + columns, held.row + rows});
        }
    }
    std::ranges::sort(cells, [](IndexCell a, IndexCell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    const auto [last, end] = std::ranges::unique(cells);
    cells.erase(last, end);
    return cells;
}

/// Calls `visit(value, position, distance)` for each node of `raster` within `rows` whose `stroke_distance` has a
/// value, with that value, exactly as asking `stroke_distance` node by node over the stroke's extent would. Each node
/// is visited once. `cells` are the stroke's `cells_in_reach`. Gives the number of nodes measured.
template <class T, class Visit>
uint64_t for_each_node_in_reach(RasterView<T> raster, const Stroke& stroke, std::span<const IndexCell> cells,
                                const NodeRange& rows, Visit visit) {
    const NodeRange all = all_nodes(raster);
    const NodeRange reach =
        clipped(nodes_around(raster, extent_of(stroke)), {all.col0, all.col1, rows.row0, rows.row1});
    if (reach.empty() || stroke.points.empty()) return 0;

    // Only the cells whose rows can meet `reach`, a cell more on each side for the rounding.
    const double side_m = stroke.rayon;
    const auto cell_row = [&](int64_t row) { return index_cell_of(node_position(raster, 0, row), side_m).row; };
    const auto row_of = [](IndexCell cell) { return cell.row; };
    const auto first = std::ranges::lower_bound(cells, cell_row(reach.row0) - 1, {}, row_of);
    const auto last = std::ranges::upper_bound(cells, cell_row(reach.row1) + 1, {}, row_of);

    uint64_t measured = 0;
    std::vector<Vec2> candidates;
    std::vector<Vec2> row_candidates;
    std::vector<double> xs;
    std::vector<double> nearest_squared;
    for (const IndexCell cell : std::span(first, last)) {
        // Nodes of the cell, a node more on each side, then each node is told whether it belongs to it.
        const Rect square{{cell.col * side_m, cell.row * side_m}, {(cell.col + 1) * side_m, (cell.row + 1) * side_m}};
        const NodeRange nodes = clipped(grown(nodes_around(raster, square), 1), reach);
        if (nodes.empty()) continue;

        // The points that `stroke_distance` looks at for a node of this cell.
        candidates.clear();
        for (int rows_off = -1; rows_off <= 1; ++rows_off) {
            for (int columns = -1; columns <= 1; ++columns) {
                const auto found = stroke.index.find(index_key({cell.col + columns, cell.row + rows_off}));
                if (found == stroke.index.end()) continue;
                for (const uint32_t i : found->second) candidates.push_back(stroke.points[i]);
            }
        }

        xs.resize(nodes.columns());
        for (int64_t col = nodes.col0; col <= nodes.col1; ++col) {
            xs[static_cast<size_t>(col - nodes.col0)] = node_position(raster, col, nodes.row0).x;
        }
        nearest_squared.resize(nodes.columns());
        for (int64_t row = nodes.row0; row <= nodes.row1; ++row) {
            const double y = node_position(raster, nodes.col0, row).y;
            if (index_cell_of(Vec2{square.min.x, y}, side_m).row != cell.row) continue;
            // A point well beyond the radius in y is beyond it in plan too, and cannot make a node's distance.
            row_candidates.clear();
            for (const Vec2 point : candidates) {
                if (std::abs(point.y - y) <= row_reach_radii * side_m) row_candidates.push_back(point);
            }
            if (row_candidates.empty()) continue;

            std::ranges::fill(nearest_squared, infinity);
            for (const Vec2 point : row_candidates) {
                const double dy = point.y - y;
                for (size_t k = 0; k < xs.size(); ++k) {
                    const double dx = point.x - xs[k];
                    nearest_squared[k] = std::min(nearest_squared[k], dx * dx + dy * dy);  // as `dot` sums them
                }
            }
            for (int64_t col = nodes.col0; col <= nodes.col1; ++col) {
                const Vec2 position = node_position(raster, col, row);
                if (index_cell_of(position, side_m).col != cell.col) continue;
                ++measured;
                const double distance_m = std::sqrt(nearest_squared[static_cast<size_t>(col - nodes.col0)]);
                if (distance_m <= stroke.rayon) visit(raster.values[all.offset(col, row)], position, distance_m);
            }
        }
    }
    return measured;
}

template <class T, class Visit>
uint64_t for_each_node_in_reach(RasterView<T> raster, const Stroke& stroke, Visit visit) {
    return for_each_node_in_reach(raster, stroke, cells_in_reach(stroke), all_nodes(raster), visit);
}

}  // namespace marl::retouche
