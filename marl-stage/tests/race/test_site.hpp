#pragma once

#include "marl-base/heading.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/race/site.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {

/// A stretch of road that turns by `turn_deg`, positive to the left.
struct RoadRun {
    double length_m = 0;
    double turn_deg = 0;

    static RoadRun arc(double radius_m, double turn_deg) {
        return {radius_m * std::abs(to_radians(turn_deg)), turn_deg};
    }
};

/// A level road, 6 m wide, that leaves the origin eastwards.
inline Route road_of(std::initializer_list<RoadRun> runs) {
    std::vector<Vec3> points = {{}};
    double heading = 0;
    for (const RoadRun& run : runs) {
        const double steps = std::ceil(run.length_m / 2);
        const double turn = to_radians(run.turn_deg) / steps;
        for (double step = 0; step < steps; ++step, heading += turn) {
            points.push_back(points.back() + at_height(direction_at(heading + turn / 2) * (run.length_m / steps), 0));
        }
    }
    return standin::route_along(std::move(points));
}

/// Adds a straight road that leaves the centre point `at`.
inline void add_arm(Route& route, size_t at, Vec2 span) {
    Arm arm{.at = at, .width = 4, .surface = "gravel"};
    arm.center = standin::straight_line(route.center[at], route.center[at] + at_height(span, 0));
    arm.bank.resize(arm.center.size());
    route.arms.push_back(std::move(arm));
}

/// A road on a bare plain at height 0. Tests change the ground and plant trees.
struct TestSite {
    Axis axis;
    SiteContext site;

    explicit TestSite(const Route& route)
        : axis{Axis::build(route)},
          site{.axis = axis,
               .ground = [](double, double) { return 0.0; },
               .near_carriageway =
                   [this](Vec2 point, double margin_m) {
                       const auto hit = axis.closest(point.x, point.y, axis.max_width + margin_m);
                       return hit && hit->past_edge() < margin_m - 1e-9;
                   },
               .placement = {.origin_x = 5000, .origin_y = -7000, .yaw = 0.6, .z_ref = -20, .z_offset = 300}} {}
    TestSite(const TestSite&) = delete;
};

}  // namespace marl::stage
