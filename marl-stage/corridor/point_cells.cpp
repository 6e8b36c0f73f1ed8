#include "marl-stage/corridor/point_cells.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {

PointCells::Cell PointCells::cell_of(double x, double y) {
    return {floor_to<int32_t>(x / cell_size), floor_to<int32_t>(y / cell_size)};
}

PointCells::PointCells(std::span<const Vec3> points) {
    for (uint32_t index = 0; index < points.size(); ++index) {
        const Cell cell = cell_of(points[index].x, points[index].y);
        if (visits_.empty() || visits_.back().cell != cell) visits_.push_back({cell, {index, index}});
        ++visits_.back().points.end;
    }
    std::ranges::stable_sort(visits_, {}, &Visit::cell);
}

PointCells::Ranges PointCells::around(double x, double y, double radius) const {
    const int64_t rings = int64_t{ceil_to<int32_t>(radius / cell_size)} + 1;
    const Cell centre = cell_of(x, y);
    const Cell low{centre.ix - rings, centre.iy - rings};
    const Cell high{centre.ix + rings, centre.iy + rings};

    Ranges found;
    auto visit = std::ranges::lower_bound(visits_, low, {}, &Visit::cell);
    const auto end = std::ranges::upper_bound(visit, visits_.end(), high, {}, &Visit::cell);
    while (visit != end) {
        const Cell cell = visit->cell;
        if (cell.iy >= low.iy && cell.iy <= high.iy) {
            found.push_back((visit++)->points);
        } else {
            const Cell next_wanted{cell.iy < low.iy ? cell.ix : cell.ix + 1, low.iy};
            visit = std::ranges::lower_bound(visit, end, next_wanted, {}, &Visit::cell);
        }
    }
    std::ranges::sort(found, {}, &IndexRange::first);
    return found;
}

}  // namespace marl::stage
