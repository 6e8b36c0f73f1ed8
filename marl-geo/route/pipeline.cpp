/*
 * Turns a route request into a road design: it finds the path on the map, fits and re-centres an
 * axis, then adds widths, side arms, heights and map layers. The order is fixed because the steps
 * feed one another: widths need the junctions, arms need the widths, and the relief is fetched for
 * axis and arms together. Two sets of points coexist, the mapped path and the stations of the
 * axis, and per-station values are matched by index. A refusal from a step ends the run and goes
 * back to the caller.
 */
#include "marl-geo/route/pipeline.hpp"

#include <algorithm>
#include <cmath>

#include "marl-geo/route/arm_profiles.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/profile.hpp"
#include "marl-geo/route/recenter.hpp"
#include "marl-geo/route/request.hpp"
#include "marl-geo/route/smoothing.hpp"
#include "marl-geo/route/widths.hpp"

namespace marl::geo {
namespace {

/// The road in plan view.
struct Axis {
    LocalFrame frame;
    std::string highway;  ///< The class of most of it.
    std::vector<AxisPoint> stations;
    // For each station, an index into the `roads` of the path.
    std::vector<size_t> station_road;
    double step = 0;
    double length = 0;
};

GeoResult<RoutedPath> find_path(const GeoContext& context, const RouteRequest& request) {
    if (const auto* ways = std::get_if<RouteRequest::Ways>(&request.source))
        return route_along_ways(context, ways->ids);
    const auto& points = std::get<RouteRequest::Points>(request.source);
    return route_a_to_b(context, points.a, points.via, points.b);
}

GeoResult<> check_route_in_france(std::span<const LatLon> points) {
    // Only the first point outside is reported. This runs before the axis is designed, so such a
    // route stops before its relief is fetched.
    const auto outside = std::ranges::find_if_not(points, is_in_france);
    if (outside == points.end()) return {};
    const std::string place = marl::format("{:.4f}, {:.4f}", outside->lat, outside->lon);
    return geo_refusal(
        marl::format("route hors de France ({}) : seul le relief de l'IGN est branché pour l'instant", place),
        {RouteRefusal::Kind::outside_france, {}, {place}});
}

GeoResult<Axis> design_axis(const GeoContext& context, const RoadPath& path) {
    const LocalFrame frame = LocalFrame::at(path.points.front());
    const std::vector<Vec2> mapped = frame.to_local(path.points);
    // Measured on the mapped points, which are one more than `segment_roads` as `dominant_highway`
    // requires; the resampled ones would not line up.
    const std::string highway = dominant_highway(path.segment_roads, path.roads, mapped);

    const ResampledPolyline dense = resample_polyline(mapped);
    MARL_TRY(FittedAxis fitted, fit_axis(smooth_for_highway(dense.points, highway)));
    MARL_TRY(check_axis_length(fitted));

    std::vector<size_t> station_road;
    // Leads each fitted station back to its road in two hops: the dense points' source gives a
    // path segment, and that gives the road. It must happen before `fitted` is moved from.
    for (const size_t segment : fitted.carry_over(dense.source_segment))
        station_road.push_back(path.segment_roads[segment]);
    MARL_TRY(RecenteredAxis moved, recenter_axis(context, frame, path.roads, station_road, std::move(fitted), {}));
    // Re-centring returns its own stations, so the roads are carried over once more to stay one
    // per station.
    station_road = moved.carry_over(station_road);
    return Axis{frame, highway, std::move(moved.stations), std::move(station_road), moved.step, moved.curve.length};
}

GeoResult<std::vector<double>> design_widths(const GeoContext& context, const RoutedPath& routed, const Axis& axis,
                                             std::span<const JunctionCandidate> junctions) {
    MARL_TRY(const auto widths, road_widths(context, axis.frame, routed.path.roads, routed.ways, axis.stations,
                                            axis.station_road, axis.step));
    // The axis step turns the smoothing length in metres into a number of stations, and the
    // junctions supply the cuts.
    return smooth_between_cuts(widths, station_count(width_smoothing_m, axis.step),
                               junction_cuts(junctions, axis.stations));
}

/// Gives `route`, whose widths and structures are known, its centre line, bank, profile and arms.
void lay_on_relief(DesignedRoute& route, const GeoContext& context, const Axis& axis, std::span<const ArmGeometry> arms,
                   const ReliefTiles& relief) {
    const std::vector<double> half_widths = half_widths_of(route.width);
    // The cut depends on the road class and on whether lidar was used, and the step enters the
    // conversion to `lambda`. The same value is kept in `route.profile`.
    const double lambda = lambda_for_cut(profile_cut_m(axis.highway, relief.sources.used_lidar), axis.step);
    const RouteElevation elevation =
        route_elevation(axis.stations, relief, half_widths, lambda, axis.step, span_ranges(route.structures));
    if (const auto flagged = std::ranges::count(elevation.flags, 1); flagged > 0) {
        progress_line(context,
                      marl::format("relief : {} point(s) sans relevé ou sur un ouvrage, comptés à peine", flagged));
    }
    const MainRoad road{axis.stations, elevation.smoothed, elevation.bank, half_widths, route.structures, axis.step};
    route.arms = arm_profiles(arms, road, relief, context.notice);

    for (size_t i = 0; i < axis.stations.size(); ++i) {
        // The place comes from the axis and the height from the smoothed profile at the same
        // index.
        route.center.push_back({axis.stations[i].x, axis.stations[i].y, elevation.smoothed[i]});
    }
    route.bank = elevation.bank;
    const CurvatureStats curvature = ypp_stats(elevation.smoothed, axis.step);
    route.profile = {elevation_source(relief.sources), lambda, curvature.p50, curvature.p95, curvature.max};
    const BankStats bank = bank_stats(route.bank);
    progress_line(context,
                  marl::format("dévers : médiane {:.1f} %, p95 {:.1f} %", bank.median_percent, bank.p95_percent));
}

/// All that the map alone says of the route.
DesignedRoute describe_route(const RouteRequest& request, const RoadPath& path, const Axis& axis) {
    const OsmRoad& first = path.roads.front();
    DesignedRoute route;
    // The request's name wins, then the first road's, then one made from its id: way 42 without a
    // name gives "Route OSM 42" before cleaning. The path must hold at least one road.
    route.name = clean_name(request.name.value_or(first.name.value_or(marl::format("Route OSM {}", first.id))));
    route.origin = axis.frame.origin;
    route.osm_ways = osm_way_ids(path.segment_roads, path.roads);
    route.step = axis.step;
    route.length = axis.length;
    for (const size_t road : axis.station_road) route.surface.push_back(path.roads[road].surface);
    route.structures = structure_spans(path.roads, axis.station_road);
    return route;
}

}  // namespace

GeoResult<DesignedRoute> route_from_osm(const GeoContext& context, const RouteRequest& request) {
    MARL_TRY(const RoutedPath routed, find_path(context, request));
    MARL_TRY(check_route_in_france(routed.path.points));
    MARL_TRY(const Axis axis, design_axis(context, routed.path));
    DesignedRoute route = describe_route(request, routed.path, axis);

    // Takes the mapped path, not the re-centred stations, since junctions are matched bit for bit
    // with points of the map.
    const auto junctions = find_junctions(routed.ways, routed.path, axis.frame);
    MARL_TRY(route.width, design_widths(context, routed, axis, junctions));
    const auto arms = build_arms(junctions, routed.ways, axis.stations, half_widths_of(route.width));
    // Waits for the arms, whose heights are read from the same tiles as the axis'.
    MARL_TRY(const ReliefTiles relief, fetch_relief_1m(context, axis.frame, network_positions(axis.stations, arms)));
    lay_on_relief(route, context, axis, arms, relief);

    MARL_TRY(IgnLayers layers, fetch_ign_layers(context, axis.frame, station_positions(axis.stations)));
    route.attribution = attribution(relief.sources, layers);
    route.terrain_source = elevation_source(layers.terrain_sources);
    // Moved out last, because `attribution` above still reads `layers` as a whole.
    route.rasters = std::move(layers.rasters);
    return route;
}

}  // namespace marl::geo
