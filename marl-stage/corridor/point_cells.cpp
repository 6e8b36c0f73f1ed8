/*
 * Files points by square cell as runs of consecutive indices, so a polyline that stays in a cell
 * costs one entry there. The constructor sorts the runs by cell and builds a table of where each
 * column starts. A query walks its columns through that table, finds the first row by binary
 * search and returns the runs in index order.
 */
#include "marl-stage/corridor/point_cells.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "marl-base/math.hpp"

namespace marl::stage {

PointCells::Cell PointCells::cell_of(double x, double y) {
    return {floor_to<int32_t>(x / cell_size), floor_to<int32_t>(y / cell_size)};
}

// A radius of 20 m spans 2.5 cells, which rounds up to 3 and gives 4 rings with the extra one.
int64_t PointCells::rings_for(double radius) { return int64_t{ceil_to<int32_t>(radius / cell_size)} + 1; }

PointCells::PointCells(std::span<const Vec3> points) {
    for (uint32_t index = 0; index < points.size(); ++index) {
        const Cell cell = cell_of(points[index].x, points[index].y);
        // A run starts empty and the increment below takes in the point. If points 0 to 2 lie in
        // one cell, 3 in another and 4 back in the first, the runs are [0, 3), [3, 4) and [4, 5).
        if (visits_.empty() || visits_.back().cell != cell) visits_.push_back({cell, {index, index}});
        ++visits_.back().points.end;
    }
    std::ranges::stable_sort(visits_, {}, &Visit::cell);
    if (visits_.empty()) return;

    first_column_ = visits_.front().cell.ix;
    const auto column_count = static_cast<size_t>(visits_.back().cell.ix - first_column_ + 1);
    column_starts_.reserve(column_count + 1);
    for (uint32_t visit = 0; visit < visits_.size(); ++visit) {
        // Columns without points get the start of the next occupied one, hence an empty span. Two
        // visits in column 5 and one in column 7 give 0, 2, 2 and the closing 3.
        while (static_cast<int64_t>(column_starts_.size()) <= visits_[visit].cell.ix - first_column_) {
            column_starts_.push_back(visit);
        }
    }
    column_starts_.push_back(static_cast<uint32_t>(visits_.size()));
}

PointCells::Ranges PointCells::around(double x, double y, double radius) const {
    return around(cell_of(x, y), rings_for(radius));
}

PointCells::Ranges PointCells::around(Cell centre, int64_t rings) const {
    Ranges found;
    if (visits_.empty()) return found;
    const int64_t column_end = static_cast<int64_t>(column_starts_.size()) - 1;
    const int64_t low_column = std::max<int64_t>(centre.ix - rings - first_column_, 0);
    const int64_t high_column = std::min<int64_t>(centre.ix + rings - first_column_, column_end - 1);
    const int64_t low_row = centre.iy - rings;
    const int64_t high_row = centre.iy + rings;

    for (int64_t column = low_column; column <= high_column; ++column) {
        const auto column_visits =
            std::span(visits_).subspan(column_starts_[column], column_starts_[column + 1] - column_starts_[column]);
        auto visit = std::ranges::lower_bound(column_visits, low_row, {}, [](const Visit& v) { return v.cell.iy; });
        for (; visit != column_visits.end() && visit->cell.iy <= high_row; ++visit) found.push_back(visit->points);
    }
    // The visits were gathered cell by cell, so index order has to be restored.
    std::ranges::stable_sort(found, {}, &IndexRange::first);
    return found;
}

std::vector<PointCells::Cell> PointCells::cells_near(int64_t rings) const {
    std::vector<Cell> near;
    for (size_t visit = 0; visit < visits_.size(); ++visit) {
        // Equal cells are adjacent after the sort; this spares repeating a whole block of
        // neighbours.
        if (visit > 0 && visits_[visit].cell == visits_[visit - 1].cell) continue;
        const Cell cell = visits_[visit].cell;
        for (int64_t ix = cell.ix - rings; ix <= cell.ix + rings; ++ix) {
            for (int64_t iy = cell.iy - rings; iy <= cell.iy + rings; ++iy) near.push_back({ix, iy});
        }
    }
    std::ranges::sort(near);
    near.erase(std::ranges::unique(near).begin(), near.end());
    return near;
}

}  // namespace marl::stage
