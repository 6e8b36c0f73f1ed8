// The raster nodes within a brush's reach, found through the stroke's cell index rather than its bounding box: a
// long stroke across a wide area costs the band along its path, not the area.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-retouche/node_range.hpp"
#include "marl-retouche/shapes.hpp"

namespace marl::retouche {

/// Past the radius by far more than any rounding.
inline constexpr double row_reach_radii = 1.01;

/// Far more than the rounding of any squared distance, in squared radii.
inline constexpr double nearer_side_margin = 1e-6;

/// Narrows [`low`, `high`], the x of a row at `rise_m` north of `point`, to where `point` is nearer than `other` or
/// nearly so. The nearest point of a stroke is nearer than its neighbours along it, so only they need be compared.
inline void trim_to_nearer_side(Vec2 point, Vec2 other, double rise_m, double margin_m2, double& low, double& high) {
    // Nearer to `point` where (other - point)·(q - point) <= |other - point|² / 2, grown by the margin.
    const Vec2 d = other - point;
    const double bound = margin_m2 + dot(d, d) / 2 - d.y * rise_m;
    if (d.x > 0) {
        high = std::min(high, point.x + bound / d.x);
    } else if (d.x < 0) {
        low = std::max(low, point.x + bound / d.x);
    } else if (bound < 0) {
        high = -infinity;
    }
}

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

/// The nodes of `reach` that lie in the index cell of side `side_m`: x and y grow with the column and row, so each is
/// a run.
template <class T>
[[nodiscard]] NodeRange nodes_in_cell(RasterView<T> raster, IndexCell cell, double side_m, const NodeRange& reach) {
    const Rect square{{cell.col * side_m, cell.row * side_m}, {(cell.col + 1) * side_m, (cell.row + 1) * side_m}};
    NodeRange nodes = clipped(grown(nodes_around(raster, square), 1), reach);
    const auto column_in_cell = [&](int64_t col) {
        return index_cell_of(node_position(raster, col, nodes.row0), side_m).col == cell.col;
    };
    const auto row_in_cell = [&](int64_t row) {
        return index_cell_of(node_position(raster, nodes.col0, row), side_m).row == cell.row;
    };
    while (!nodes.empty() && !column_in_cell(nodes.col0)) ++nodes.col0;
    while (!nodes.empty() && !column_in_cell(nodes.col1)) --nodes.col1;
    while (!nodes.empty() && !row_in_cell(nodes.row0)) ++nodes.row0;
    while (!nodes.empty() && !row_in_cell(nodes.row1)) --nodes.row1;
    return nodes;
}

/// Puts into `candidates` the points that `stroke_distance` looks at for a node of `cell`.
inline void candidates_of_cell(const Stroke& stroke, IndexCell cell, std::vector<uint32_t>& candidates) {
    candidates.clear();
    for (int rows = -1; rows <= 1; ++rows) {
        for (int columns = -1; columns <= 1; ++columns) {
            const auto found = stroke.index.find(index_key({cell.col + columns, cell.row + rows}));
            if (found == stroke.index.end()) continue;
            candidates.insert(candidates.end(), found->second.begin(), found->second.end());
        }
    }
}

/// Lowers `nearest_squared[k]`, for the node at x `xs[k]` of the row at `y`, to the squared distance of each
/// candidate whose nearer side may hold it. Gives [first, last), the columns that some point measured.
inline std::pair<size_t, size_t> measure_row(const Stroke& stroke, std::span<const uint32_t> candidates,
                                             std::span<const double> xs, double y, double step,
                                             std::span<double> nearest_squared) {
    const double reach_m = row_reach_radii * stroke.rayon;
    const double margin_m2 = nearer_side_margin * stroke.rayon * stroke.rayon;
    size_t touched_first = xs.size();
    size_t touched_last = 0;
    for (const uint32_t i : candidates) {
        const Vec2 point = stroke.points[i];
        const double dy = point.y - y;
        if (std::abs(dy) > reach_m) continue;
        const double half_chord_m = std::sqrt(reach_m * reach_m - dy * dy);
        double low = point.x - half_chord_m;
        double high = point.x + half_chord_m;
        if (i > 0) trim_to_nearer_side(point, stroke.points[i - 1], -dy, margin_m2, low, high);
        if (i + 1 < stroke.points.size()) trim_to_nearer_side(point, stroke.points[i + 1], -dy, margin_m2, low, high);
        if (!(low <= high)) continue;
        const auto first = static_cast<size_t>(
            std::clamp(floor_to<int64_t>((low - xs.front()) / step) - 1, int64_t{0}, static_cast<int64_t>(xs.size())));
        const auto last = static_cast<size_t>(
            std::clamp(ceil_to<int64_t>((high - xs.front()) / step) + 2, int64_t{0}, static_cast<int64_t>(xs.size())));
        for (size_t k = first; k < last; ++k) {
            const double dx = point.x - xs[k];
            nearest_squared[k] = std::min(nearest_squared[k], dx * dx + dy * dy);  // as `dot` sums them
        }
        if (first < last) {
            touched_first = std::min(touched_first, first);
            touched_last = std::max(touched_last, last);
        }
    }
    return {touched_first, touched_last};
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
    std::vector<uint32_t> candidates;
    std::vector<double> xs;
    std::vector<double> nearest_squared;
    for (const IndexCell cell : std::span(first, last)) {
        const NodeRange nodes = nodes_in_cell(raster, cell, side_m, reach);
        if (nodes.empty()) continue;
        candidates_of_cell(stroke, cell, candidates);

        xs.resize(nodes.columns());
        for (int64_t col = nodes.col0; col <= nodes.col1; ++col) {
            xs[static_cast<size_t>(col - nodes.col0)] = node_position(raster, col, nodes.row0).x;
        }
        nearest_squared.assign(nodes.columns(), infinity);
        const double beyond_radius_m2 = (1 + nearer_side_margin) * side_m * side_m;
        for (int64_t row = nodes.row0; row <= nodes.row1; ++row) {
            const double y = node_position(raster, nodes.col0, row).y;
            measured += nodes.columns();
            // The columns that some point measured are left at infinity again once the row is done.
            const auto [touched_first, touched_last] =
                measure_row(stroke, candidates, xs, y, raster.step, nearest_squared);
            for (size_t k = touched_first; k < touched_last; ++k) {
                const double nearest_m2 = std::exchange(nearest_squared[k], infinity);
                if (nearest_m2 > beyond_radius_m2) continue;  // surely farther than the radius: spare the root
                const double distance_m = std::sqrt(nearest_m2);
                if (distance_m > stroke.rayon) continue;
                const int64_t col = nodes.col0 + static_cast<int64_t>(k);
                visit(raster.values[all.offset(col, row)], node_position(raster, col, row), distance_m);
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
