#pragma once

#include <limits>

#include "marl-base/math.hpp"
#include "marl-base/vec.hpp"

namespace marl {

/// A horizontal rectangle that grows around points. It starts inside out, and NaN coordinates leave it as it is.
struct Rect {
    static constexpr double largest = std::numeric_limits<double>::max();

    Vec2 min{largest, largest};
    Vec2 max{-largest, -largest};

    void include(Vec2 point) {
        if (point.x < min.x) min.x = point.x;
        if (point.y < min.y) min.y = point.y;
        if (point.x > max.x) max.x = point.x;
        if (point.y > max.y) max.y = point.y;
    }
    [[nodiscard]] bool empty() const { return min.x > max.x || min.y > max.y; }
    [[nodiscard]] Vec2 size() const { return max - min; }
    [[nodiscard]] Vec2 centre() const { return (min + max) / 2; }
};

}  // namespace marl
