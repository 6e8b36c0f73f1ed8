#pragma once

// What those who place furniture and people know of the roadside. Positions are stage metres.

#include <functional>
#include <optional>

#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/corridor/road_side.hpp"
#include "marl-stage/vegetation/cell_map.hpp"

namespace marl::stage {

/// The nearest approach of the stage's own road. A junction arm does not count: its `s` is measured along the arm.
[[nodiscard]] std::optional<AxisHit> closest_on_main_road(const Axis& axis, Vec2 point, double radius_m);

struct SiteContext {
    const Axis& axis;
    GroundFunction ground;
    std::function<bool(Vec2 point, double margin_m)> near_carriageway;
    CellMap<Vec2> trunks{4.0};  ///< where the trees stand
    GamePlacement placement{};

    void add_trunk(Vec2 point) { trunks.add(point, point, point); }
    [[nodiscard]] std::optional<double> ground_at(Vec2 point) const { return ground(point.x, point.y); }
    /// Nothing is placed in the first and the last metre of the road.
    [[nodiscard]] bool is_along_road(double station) const { return station >= 1 && station <= axis.main_length - 1; }
};

}  // namespace marl::stage
