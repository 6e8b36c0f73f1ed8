#include "marl-geo/plan/plan_length.hpp"

#include <cmath>

#include "marl-base/format.hpp"
#include "marl-base/result.hpp"
#include "marl-geo/plan/track.hpp"
#include "marl-geo/route/request.hpp"

namespace marl::geo {
namespace {

/// How far the router may take a routed point: it snaps each onto a way within 300 m.
constexpr double snapped_reach_m = 300;
/// How far smoothing, bend reopening and re-centring may move the line at a point, with a wide margin.
constexpr double shaped_reach_m = 50;

bool touches_road(const PlanDocument& plan, size_t point) {
    const auto routed = [&](size_t troncon) {
        return troncon < plan.troncons.size() && plan.troncons[troncon].mode == TronconMode::Route;
    };
    return routed(point) || (point > 0 && routed(point - 1));
}

/// How far from the point the road may pass.
double reach_m(const PlanDocument& plan, size_t point) {
    return shaped_reach_m + (touches_road(plan, point) ? snapped_reach_m : 0);
}

double straight_length_m(const PlanDocument& plan) {
    const auto frame = LocalFrame::at(plan.points.front());
    double total_m = 0;
    for (size_t i = 1; i < plan.points.size(); ++i) {
        total_m += length(frame.to_local(plan.points[i]) - frame.to_local(plan.points[i - 1]));
    }
    return total_m;
}

/// The straight lines between the points, less what snapping onto a road and shaping the line may cut off at each.
double least_road_length_m(const PlanDocument& plan) {
    if (plan.points.empty()) return 0;
    // A line that passes within r of a point is at most 2 r shorter there than one through it; r at each end.
    double cut_m = 0;
    for (size_t i = 0; i < plan.points.size(); ++i) {
        const bool end = i == 0 || i + 1 == plan.points.size();
        cut_m += (end ? 1 : 2) * reach_m(plan, i);
    }
    return straight_length_m(plan) - cut_m;
}

}  // namespace

std::unexpected<GeoError> road_too_long(double length_m) {
    constexpr double metres_per_km = 1000;
    const std::string km = format("{:.0f}", std::ceil(length_m / metres_per_km));
    const std::string most_km = format("{:.0f}", max_road_length_m / metres_per_km);
    return geo_refusal(format("route dessinée trop longue : {} km, {} au plus", km, most_km),
                       {RouteRefusal::Kind::too_long, {}, {km, most_km}});
}

GeoResult<> check_plan_length(const PlanDocument& plan) {
    if (!(least_road_length_m(plan) > max_road_length_m)) return {};
    // A point abroad says more about such a plan than its length.
    if (!plan.monde) {
        for (const LatLon point : plan.points) MARL_TRY(check_in_france(point));
    }
    return road_too_long(straight_length_m(plan));
}

GeoResult<> check_road_length(size_t stations, double length_m) {
    if (stations > max_route_points) return road_too_long(length_m);
    return {};
}

}  // namespace marl::geo
