/*
 * Finds the nearest of a set of points by sorting them into square buckets. build lays the buckets
 * out in one array of point indices, with a second array that tells where each bucket starts.
 * nearest searches only the bucket of the position and those around it, so a point within one
 * bucket side is found, while one further away may be missed.
 */
#include "marl-apercu/point_grid.hpp"

#include <algorithm>
#include <numeric>

#include "marl-apercu/raster.hpp"
#include "marl-base/rect.hpp"

namespace marl::apercu {
namespace {

constexpr double max_buckets = 4'000'000;

/// The bucket at `position`, counted in buckets, and its two neighbours, as far as they are among the `count`.
CellRange buckets_around(double position, size_t count) {
    const double bucket = std::floor(position);
    // The end is exclusive: position 7.3 among 20 buckets gives 6 to 9, so buckets 6, 7 and 8.
    // Among 8 buckets the end is cut to 8.
    return {std::min(to_int<size_t>(bucket - 1), count), std::min(to_int<size_t>(bucket + 2), count)};
}

}  // namespace

PointGrid PointGrid::build(std::vector<Vec2> points, double cell_m) {
    PointGrid grid;
    if (points.empty()) return grid;
    Rect bounds;
    for (const Vec2 point : points) bounds.include(point);
    const Vec2 size = bounds.size();
    while ((size.x / cell_m + 1) * (size.y / cell_m + 1) > max_buckets) cell_m *= 2;
    // bucket_of reads these four fields, so they must be set before the points are counted. The
    // side stored is the one after any doubling.
    grid.origin_ = bounds.min;
    grid.cell_m_ = cell_m;
    grid.columns_ = to_int<size_t>(size.x / cell_m) + 1;
    grid.rows_ = to_int<size_t>(size.y / cell_m) + 1;

    // Each start is first the end of its bucket, and moves back as the bucket fills.
    grid.starts_.resize(grid.columns_ * grid.rows_ + 1);
    for (const Vec2 point : points) ++grid.starts_[grid.bucket_of(point)];
    std::partial_sum(grid.starts_.begin(), grid.starts_.end(), grid.starts_.begin());
    grid.contents_.resize(points.size());
    // Counts of 2, 0 and 1 add up to 2, 2, 3, 3 and end as the starts 0, 2, 2, 3. Going backwards
    // through the points leaves each bucket in rising order of index.
    for (size_t i = points.size(); i-- > 0;) grid.contents_[--grid.starts_[grid.bucket_of(points[i])]] = i;
    grid.points_ = std::move(points);
    return grid;
}

size_t PointGrid::bucket_of(Vec2 point) const {
    const Vec2 at = (point - origin_) / cell_m_;
    return std::min(to_int<size_t>(at.x), columns_ - 1) + columns_ * std::min(to_int<size_t>(at.y), rows_ - 1);
}

std::optional<PointGrid::Neighbour> PointGrid::nearest(Vec2 position) const {
    const Vec2 at = (position - origin_) / cell_m_;
    const CellRange columns = buckets_around(at.x, columns_);
    const CellRange rows = buckets_around(at.y, rows_);
    std::optional<Neighbour> best;
    for (size_t row = rows.first; row < rows.end; ++row) {
        // Neighbouring columns of a row follow each other in `contents_`, so one range covers them
        // all. For the last bucket the end comes from the extra entry of `starts_`.
        for (size_t k = starts_[row * columns_ + columns.first]; k < starts_[row * columns_ + columns.end]; ++k) {
            const size_t index = contents_[k];
            const double distance = length(points_[index] - position);
            // Comparing the index as well makes the lowest one win between points at equal
            // distance, whatever the order of the buckets.
            if (!best || std::pair(distance, index) < std::pair(best->distance, best->index)) best = {index, distance};
        }
    }
    return best;
}

}  // namespace marl::apercu
