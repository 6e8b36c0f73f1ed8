// The rasters that edits work on, borrowed from whoever owns them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "marl-base/grid.hpp"

namespace marl::retouche {

/// Node (col, row) lies at (`x0` + col·`step`, `y0` + row·`step`) in local metres.
struct NodeGrid {
    double x0 = 0;
    double y0 = 0;
    double step = 1;
    size_t nx = 0;
    size_t ny = 0;
};

/// The layout of any record that has these five fields.
template <class Area>
[[nodiscard]] NodeGrid node_grid(const Area& area) {
    return {area.x0, area.y0, area.step, area.nx, area.ny};
}

/// nx·ny values, row-major with x fastest. A default view has no node, and edits leave it alone.
template <class T>
struct RasterView : NodeGrid {
    std::span<T> values;
};

template <class T>
[[nodiscard]] RasterView<T> view_of(Grid<T>& grid) {
    return {node_grid(grid), grid.cells};
}

template <class T>
[[nodiscard]] RasterView<T> view_of(std::optional<Grid<T>>& grid) {
    return grid ? view_of(*grid) : RasterView<T>{};
}

}  // namespace marl::retouche
