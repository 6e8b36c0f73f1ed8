#pragma once

#include <cstdint>
#include <vector>

#include "marl-base/result.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

struct Axis;

/// `nx` by `ny` vertices, one metre apart, from a corner on whole metres. Lists over it run row by row.
struct Lattice {
    double x0 = 0;
    double y0 = 0;
    size_t nx = 0;
    size_t ny = 0;

    [[nodiscard]] size_t vertex_count() const { return nx * ny; }
    [[nodiscard]] size_t index(size_t column, size_t row) const { return row * nx + column; }
    [[nodiscard]] Vec2 position(size_t column, size_t row) const {
        return {x0 + static_cast<double>(column), y0 + static_cast<double>(row)};
    }
    /// The middle of the covered rectangle.
    [[nodiscard]] Vec2 centre() const {
        return {x0 + (static_cast<double>(nx) - 1) * 0.5, y0 + (static_cast<double>(ny) - 1) * 0.5};
    }
    /// Index of the vertex nearest to a point, which may lie outside.
    [[nodiscard]] size_t nearest_index(Vec2 point) const;
};

/// The stitching counts in tenths of a millimetre, which must stay below 2^29.
inline constexpr size_t largest_lattice_side = 53686;

/// The refusal of a lattice that has a side above the limit, or that does not fit in memory.
[[nodiscard]] Failure lattice_too_large(const Lattice& lattice);

[[nodiscard]] Result<> check_lattice_size(const Lattice& lattice);

/// One byte a vertex: 1 within half the road's width plus `margin_m` of an axis point.
[[nodiscard]] std::vector<uint8_t> mark_near_axis(const Lattice& lattice, const Axis& axis, double margin_m);

}  // namespace marl::stage
