// Rectangles of raster nodes: an edit visits only the nodes that its shape can reach.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "marl-base/math.hpp"
#include "marl-retouche/raster_view.hpp"
#include "marl-retouche/shapes.hpp"

namespace marl::retouche {

/// Columns and rows, both ends included.
struct NodeRange {
    int64_t col0 = 0;
    int64_t col1 = -1;
    int64_t row0 = 0;
    int64_t row1 = -1;

    [[nodiscard]] bool empty() const { return col1 < col0 || row1 < row0; }
    [[nodiscard]] size_t columns() const { return static_cast<size_t>(col1 - col0 + 1); }
    [[nodiscard]] size_t rows() const { return static_cast<size_t>(row1 - row0 + 1); }

    /// Where a node lies in a row-major copy of the range.
    [[nodiscard]] size_t offset(int64_t col, int64_t row) const {
        return static_cast<size_t>(row - row0) * columns() + static_cast<size_t>(col - col0);
    }
};

[[nodiscard]] inline NodeRange all_nodes(const NodeGrid& area) {
    return {0, static_cast<int64_t>(area.nx) - 1, 0, static_cast<int64_t>(area.ny) - 1};
}

[[nodiscard]] inline NodeRange clipped(const NodeRange& range, const NodeRange& bounds) {
    return {std::max(range.col0, bounds.col0), std::min(range.col1, bounds.col1), std::max(range.row0, bounds.row0),
            std::min(range.row1, bounds.row1)};
}

[[nodiscard]] inline NodeRange grown(const NodeRange& range, int64_t nodes) {
    return {range.col0 - nodes, range.col1 + nodes, range.row0 - nodes, range.row1 + nodes};
}

/// The nodes of `area` that enclose `extent`. An edge less than `slack` steps past a node stops at that node.
[[nodiscard]] inline NodeRange nodes_around(const NodeGrid& area, const Rect& extent, double slack = 0) {
    const auto below = [&](double m) { return floor_to<int64_t>(m / area.step + slack); };
    const auto above = [&](double m) { return ceil_to<int64_t>(m / area.step - slack); };
    return clipped({below(extent.min.x - area.x0), above(extent.max.x - area.x0), below(extent.min.y - area.y0),
                    above(extent.max.y - area.y0)},
                   all_nodes(area));
}

[[nodiscard]] inline Vec2 node_position(const NodeGrid& area, int64_t col, int64_t row) {
    return {area.x0 + static_cast<double>(col) * area.step, area.y0 + static_cast<double>(row) * area.step};
}

/// Calls `visit(col, row)` in row order.
template <class Visit>
void for_each_node(const NodeRange& range, Visit visit) {
    for (int64_t row = range.row0; row <= range.row1; ++row) {
        for (int64_t col = range.col0; col <= range.col1; ++col) visit(col, row);
    }
}

/// Calls `visit(value, position)` for the nodes of `raster` that enclose `extent`.
template <class T, class Visit>
void for_each_node(RasterView<T> raster, const Rect& extent, Visit visit) {
    const NodeRange all = all_nodes(raster);
    for_each_node(nodes_around(raster, extent), [&](int64_t col, int64_t row) {
        visit(raster.values[all.offset(col, row)], node_position(raster, col, row));
    });
}

}  // namespace marl::retouche
