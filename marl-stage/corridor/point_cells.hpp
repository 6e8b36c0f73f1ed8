#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "marl-base/small_vector.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

/// The indices from `first` up to, but without, `end`.
struct IndexRange {
    uint32_t first = 0;
    uint32_t end = 0;
};

/// The points of polylines, filed by square cell. Only occupied cells are stored and visited, so a query costs no
/// more than the index holds, whatever its radius.
class PointCells {
public:
    static constexpr double cell_size = 8.0;
    using Ranges = SmallVector<IndexRange, 128>;

    struct Cell {
        int64_t ix = 0;
        int64_t iy = 0;
        auto operator<=>(const Cell&) const = default;
    };

    PointCells() = default;
    explicit PointCells(std::span<const Vec3> points);

    [[nodiscard]] static Cell cell_of(double x, double y);
    /// How many rings of cells a query of `radius` visits beyond the one that holds its point.
    [[nodiscard]] static int64_t rings_for(double radius);

    /// The points of the cells that `radius` covers around (x, y), and of one ring more, in ascending order.
    [[nodiscard]] Ranges around(double x, double y, double radius) const;
    /// The points of the cells within `rings` of `centre`, in ascending order.
    [[nodiscard]] Ranges around(Cell centre, int64_t rings) const;
    /// Every cell within `rings` of a point, in ascending order: outside them, `around` finds nothing.
    [[nodiscard]] std::vector<Cell> cells_near(int64_t rings) const;

private:
    /// Consecutive points that lie in one cell.
    struct Visit {
        Cell cell;
        IndexRange points;
    };

    std::vector<Visit> visits_;  ///< Sorted by cell.
    /// Where the visits of each column of cells start, from column `first_column_` on, and where the last one ends:
    /// a query looks only among the few visits of its columns. One entry a column of the points' extent, so 10 MB
    /// at most for the coordinates that a route may hold.
    std::vector<uint32_t> column_starts_;
    int64_t first_column_ = 0;
};

}  // namespace marl::stage
