#pragma once

#include "marl-stage/corridor/axis.hpp"

// Where roads meet or run side by side, these say whose ground a point is.

namespace marl::stage {

/// Width of the strip beside a carriageway.
inline constexpr double verge_width_m = 2;

/// A road that stops at another one goes on under it by this much.
inline constexpr double road_overlap_m = 0.08;

/// A cross-section of one road.
struct RoadPlace {
    size_t piece = 0;
    double s = 0;
    Vec2 position;
};

/// The roads that get the ground nearer to their own edge. A road of a lower level always keeps its carriageway.
enum class Rivals : bool { SameLevel, AnyLevel };

/// The level of the axis point nearest to a place.
[[nodiscard]] uint8_t level_at(const Axis& axis, const RoadPlace& place);

/// Whether `point`, beside `place`, belongs to another road within `radius`, or to another leg of the same one.
[[nodiscard]] bool is_claimed(const Axis& axis, const RoadPlace& place, Vec2 point, Rivals rivals, double radius);

/// How far, between `low` and `high`, one may go from `place` along the unit `direction` on unclaimed ground.
[[nodiscard]] double lateral_reach(const Axis& axis, const RoadPlace& place, Vec2 direction, double low, double high,
                                   Rivals rivals);

/// How much, from 0 to 2 m, the edge that lies `offset` along `direction` widens towards a road that gives way to
/// this one. The widening rounds the corner between the two.
[[nodiscard]] double upper_road_margin(const Axis& axis, const RoadPlace& place, Vec2 direction, double offset);

/// Whether `point` lies on the full widening of another piece of a level below `level`. With a `heading`, only roads
/// within 30° of it count.
[[nodiscard]] bool beside_lower_road(const Axis& axis, size_t piece, uint8_t level, Vec2 point,
                                     std::optional<Vec2> heading);

/// The two ends of a search for the place where a test changes.
struct Boundary {
    double holds = 0;
    double fails = 0;

    [[nodiscard]] double middle() const { return (holds + fails) / 2; }
};

template <class Test>
[[nodiscard]] Boundary bisect(Boundary boundary, int steps, const Test& test) {
    for (int step = 0; step < steps; ++step) {
        const double middle = boundary.middle();
        (test(middle) ? boundary.holds : boundary.fails) = middle;
    }
    return boundary;
}

}  // namespace marl::stage
