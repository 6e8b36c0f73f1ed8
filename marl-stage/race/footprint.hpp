#pragma once

#include <array>

#include "marl-base/heading.hpp"

namespace marl::stage {

struct FootprintSample {
    Vec2 position;
    double along = 0;  ///< from the centre, along the box's axis
};

/// The rectangle of ground that something covers, in stage metres.
struct FootprintBox {
    Vec2 centre;
    Vec2 axis;  ///< unit
    double half_along = 0;
    double half_across = 0;

    /// Whether `point` lies in the box grown by `margin_m` on every side.
    [[nodiscard]] bool contains(Vec2 point, double margin_m) const {
        const Vec2 offset = point - centre;
        return std::abs(dot(offset, axis)) <= half_along + margin_m &&
               std::abs(cross(offset, axis)) <= half_across + margin_m;
    }

    /// Five rows of five points, from edge to edge.
    [[nodiscard]] std::array<FootprintSample, 25> samples() const;
};

}  // namespace marl::stage
