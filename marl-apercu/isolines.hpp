// From a grid to the lines along which it has a given value, and from those to SVG path data.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "marl-apercu/map_frame.hpp"
#include "marl-base/grid.hpp"

namespace marl::apercu {

using Segment = std::array<Vec2, 2>;
using Line = std::vector<Vec2>;

/// Marching squares, for cells of float or double. A value equal to `level` is below it; a square with a corner that
/// is not finite gives nothing.
template <class Cell>
[[nodiscard]] std::vector<Segment> level_segments(const Grid<Cell>& grid, double level);

/// Joins the segments whose ends meet to the centimetre. A closed line ends on its first point.
[[nodiscard]] std::vector<Line> trace_isolines(std::span<const Segment> segments);

struct PathStyle {
    double tolerance_m = 0;
    size_t min_points = 0;  ///< A line simplified to fewer is left out.
    bool closed = false;
};

/// The lines simplified, in whole metres of the map.
[[nodiscard]] std::string lines_to_path(std::span<const Line> lines, const MapFrame& frame, const PathStyle& style);

}  // namespace marl::apercu
