// Edits placed in local metres, and rasters to apply them to.
#pragma once

#include <vector>

#include "marl-base/grid.hpp"
#include "marl-retouche/edit_list.hpp"

namespace marl::retouche {

// Gives the tests short ways to build edits and rasters around one shared origin, so that a point
// in an edit and a node of a raster use the same local metres.
inline constexpr Geo origin{45.5, 4.25};

/// A hard-edged stroke.
inline Trait stroke(std::vector<Vec2> points, double rayon, double force = 1) {
    return {origin, std::move(points), rayon, force, 0};
}

inline Zone square_zone(double half_side_m) {
    const double h = half_side_m;
    return {origin, {{-h, -h}, {h, -h}, {h, h}, {-h, h}}};
}

inline std::vector<Retouche> list_of(std::initializer_list<RetoucheKind> kinds) {
    std::vector<Retouche> edits;
    // The ids repeat, which suits code that takes edits directly; the parser would refuse them.
    for (const RetoucheKind& kind : kinds) edits.push_back({"e", false, kind});
    return edits;
}

/// A square raster centred on the origin.
template <class Cell>
Grid<Cell> flat_grid(double half_side_m, double step_m, Cell value) {
    // Both edges carry nodes, hence the 1: 80 m at a step of 4 gives 41.
    const auto side = static_cast<size_t>(2 * half_side_m / step_m) + 1;
    return {std::vector<Cell>(side * side, value), -half_side_m, -half_side_m, step_m, side, side};
}

template <class Cell>
Cell& node_at(Grid<Cell>& grid, double x, double y) {
    return grid.cells.at(static_cast<size_t>((y - grid.y0) / grid.step) * grid.nx +
                         static_cast<size_t>((x - grid.x0) / grid.step));
}

}  // namespace marl::retouche
