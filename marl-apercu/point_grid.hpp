#pragma once

#include <optional>
#include <vector>

#include "marl-base/vec.hpp"

namespace marl::apercu {

/// Points filed in square buckets, to find the road near a position.
class PointGrid {
public:
    struct Neighbour {
        size_t index = 0;
        double distance = 0;
    };

    /// The buckets are `cell_m` wide, or wider when there would be more than four million.
    [[nodiscard]] static PointGrid build(std::vector<Vec2> points, double cell_m);

    /// The nearest point of the nine buckets around `position`, which hold every point within `cell_m` of it.
    /// Of equally near points, the first.
    [[nodiscard]] std::optional<Neighbour> nearest(Vec2 position) const;

private:
    [[nodiscard]] size_t bucket_of(Vec2 point) const;

    std::vector<Vec2> points_;
    Vec2 origin_;
    double cell_m_ = 1;
    size_t columns_ = 0;
    size_t rows_ = 0;
    std::vector<size_t> starts_;    ///< Where each bucket begins in `contents_`, and where the last one ends.
    std::vector<size_t> contents_;  ///< Indices of points.
};

}  // namespace marl::apercu
