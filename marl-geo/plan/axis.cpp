#include "marl-geo/plan/axis.hpp"

#include <algorithm>

#include "marl-base/format.hpp"
#include "marl-base/result.hpp"
#include "marl-geo/plan/runs.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/recenter.hpp"

namespace marl::geo {
namespace {

constexpr double light_smoothing_samples = 2.5;
constexpr double strong_smoothing_samples = 6;
constexpr size_t near_drawn_samples = 20;
constexpr double min_length_m = 50;

/// Streets keep their corners; other roads are smoothed a second time.
std::vector<Vec2> smooth_for(std::string_view highway, std::span<const Vec2> points) {
    std::vector<Vec2> smoothed = smooth_polyline(points, light_smoothing_samples);
    if (highway == "service" || highway == "living_street" || highway == "residential") return smoothed;
    return smooth_polyline(smoothed, strong_smoothing_samples);
}

/// `segments` gives the track segment that each of `points` lies on.
ReopenedLine reopen_drawn_bends(const Track& track, std::vector<Vec2> points, std::span<const size_t> segments,
                                const NoticeSink& notice) {
    std::vector<bool> near_drawn(points.size());
    std::vector<double> width(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const size_t road = track.path.segment_roads[segments[i]];
        width[i] = track.path.roads[road].width;
        if (!track.road_drawn[road]) continue;
        const size_t end = std::min(i + near_drawn_samples + 1, points.size());
        for (size_t j = i - std::min(i, near_drawn_samples); j < end; ++j) near_drawn[j] = true;
    }
    return reopen_bends(std::move(points), near_drawn, width, notice);
}

GeoResult<> place_stations(AssembledAxis& axis, const ReopenedLine& line, std::span<const size_t> segments) {
    const std::vector<size_t> knots = fit_curve(line.points, axis_tolerance_m);
    MARL_TRY(axis.curve, Curve::through(line.points, knots));
    if (axis.curve.length < min_length_m) {
        return geo_message(format("route trop courte ({:.0f} m)", axis.curve.length));
    }
    axis.stations = axis.curve.sample_points();
    axis.step = axis.curve.length / static_cast<double>(axis.stations.size() - 1);
    for (const AxisPoint& station : axis.stations) {
        const size_t point = index_at_distance(axis.curve.knot_s, knots, station.s, line.points.size());
        const size_t segment = segments[line.source[point]];
        const size_t road = axis.track.path.segment_roads[segment];
        axis.station_road.push_back(road);
        axis.station_troncon.push_back(axis.track.segment_troncon[segment]);
        axis.station_drawn.push_back(axis.track.road_drawn[road]);
    }
    return {};
}

GeoResult<> recentre_routed_parts(const GeoContext& context, AssembledAxis& axis) {
    const auto held = runs_where(axis.stations.size(), [&](size_t i) -> bool { return axis.station_drawn[i]; });
    MARL_TRY(RecenteredAxis moved, recenter_axis(context, axis.frame, axis.track.path.roads, axis.station_road,
                                                 std::move(axis.curve), std::move(axis.stations), held));
    axis.station_road = moved.carry_over(axis.station_road);
    axis.station_troncon = moved.carry_over(axis.station_troncon);
    axis.station_drawn = moved.carry_over(axis.station_drawn);
    axis.curve = std::move(moved.curve);
    axis.stations = std::move(moved.stations);
    axis.step = moved.step;
    return {};
}

}  // namespace

GeoResult<AssembledAxis> assemble_axis(const GeoContext& context, const PlanDocument& plan, Recentring recentring) {
    AssembledAxis axis;
    MARL_TRY(axis.track, join_track(context, plan));
    const RoadPath& path = axis.track.path;
    axis.frame = LocalFrame::at(path.points.front());
    const std::vector<Vec2> local = axis.frame.to_local(path.points);
    axis.dominant_highway = dominant_highway(path.segment_roads, path.roads, local);

    const ResampledPolyline dense = resample_polyline(local);
    const ReopenedLine line = reopen_drawn_bends(axis.track, smooth_for(axis.dominant_highway, dense.points),
                                                 dense.source_segment, context.notice);
    axis.bends = line.report;
    MARL_TRY(place_stations(axis, line, dense.source_segment));
    if (recentring == Recentring::On && axis.track.has_route) MARL_TRY(recentre_routed_parts(context, axis));
    return axis;
}

}  // namespace marl::geo
