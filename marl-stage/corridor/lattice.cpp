#include "marl-stage/corridor/lattice.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {
namespace {

/// Enough rows that a band is worth scanning the whole axis for.
constexpr size_t rows_per_band = 64;

}  // namespace

size_t Lattice::nearest_index(Vec2 point) const {
    return index(std::min(round_to<size_t>(point.x - x0), nx - 1), std::min(round_to<size_t>(point.y - y0), ny - 1));
}

Failure lattice_too_large(const Lattice& lattice) {
    return invalid("spéciale", "boîte du terrain trop grande pour le trou cousu : {} × {} m", lattice.nx, lattice.ny);
}

Result<> check_lattice_size(const Lattice& lattice) {
    if (std::max(lattice.nx, lattice.ny) > largest_lattice_side) return lattice_too_large(lattice);
    return {};
}

std::vector<uint8_t> mark_near_axis(const Lattice& lattice, const Axis& axis, double margin_m) {
    std::vector<uint8_t> marks(lattice.vertex_count());
    // Each band of rows is marked by one thread, from every point whose disc reaches it: a mark is the same whoever
    // sets it, and no two threads write the same row.
    parallel_batches(lattice.ny, rows_per_band, [&](size_t first_row, size_t end_row) {
        for (size_t point = 0; point < axis.points.size(); ++point) {
            const Vec2 centre = axis.points[point].xy();
            const double radius = axis.width[point] / 2 + margin_m;
            const size_t first_column = floor_to<size_t>(centre.x - radius - lattice.x0);
            const size_t end_column = std::min(ceil_to<size_t>(centre.x + radius - lattice.x0 + 1), lattice.nx);
            const size_t last_row = std::min(ceil_to<size_t>(centre.y + radius - lattice.y0 + 1), end_row);
            for (size_t row = std::max(floor_to<size_t>(centre.y - radius - lattice.y0), first_row); row < last_row;
                 ++row) {
                for (size_t column = first_column; column < end_column; ++column) {
                    const Vec2 away = lattice.position(column, row) - centre;
                    if (dot(away, away) <= square(radius)) marks[lattice.index(column, row)] = 1;
                }
            }
        }
    });
    return marks;
}

}  // namespace marl::stage
