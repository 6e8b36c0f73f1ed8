/*
 * Builds the axis of a road from a plan in two stages. draft_axis joins the track, projects it to
 * local metres, resamples and smooths it, reopens bends near drawn roads and fits a curve.
 * finish_axis may then recentre the routed parts, and puts the curve and its stations in place.
 * Each change of points comes with an index map, through which every station keeps its road, its
 * tronçon and whether it was drawn.
 */
#include "marl-geo/plan/axis.hpp"

#include <algorithm>

#include "marl-base/result.hpp"
#include "marl-geo/plan/plan_length.hpp"
#include "marl-geo/plan/runs.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/recenter.hpp"

namespace marl::geo {
namespace {

constexpr size_t near_drawn_samples = 20;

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
        // Marks up to 20 points on either side: point 5 marks 0 to 25. The inner minimum keeps the
        // unsigned start from wrapping below 0.
        for (size_t j = i - std::min(i, near_drawn_samples); j < end; ++j) near_drawn[j] = true;
    }
    return reopen_bends(std::move(points), near_drawn, width, notice);
}

/// `segments` gives the track segment that each station lies on.
void assign_roads(AssembledAxis& axis, std::span<const size_t> segments) {
    // Appends, so the three lists must be empty beforehand; they then stay parallel, with one
    // entry per station.
    for (const size_t segment : segments) {
        const size_t road = axis.track.path.segment_roads[segment];
        axis.station_road.push_back(road);
        axis.station_troncon.push_back(axis.track.segment_troncon[segment]);
        axis.station_drawn.push_back(axis.track.road_drawn[road]);
    }
}

GeoResult<FittedAxis> recentre_routed_parts(const GeoContext& context, AssembledAxis& axis, const FittedAxis& fitted) {
    const auto held = runs_where(fitted.stations.size(), [&](size_t i) -> bool { return axis.station_drawn[i]; });
    MARL_TRY(RecenteredAxis moved,
             recenter_axis(context, axis.frame, axis.track.path.roads, axis.station_road, fitted, held));
    // Recentring gives a new set of stations, so all three lists are carried over to it. This
    // comes after recenter_axis, which reads the old ones.
    axis.station_road = moved.carry_over(axis.station_road);
    axis.station_troncon = moved.carry_over(axis.station_troncon);
    axis.station_drawn = moved.carry_over(axis.station_drawn);
    axis.relief = std::move(moved.relief);
    return moved;
}

AssembledAxis with_fit(AssembledAxis axis, FittedAxis fitted) {
    axis.curve = std::move(fitted.curve);
    axis.stations = std::move(fitted.stations);
    axis.step = fitted.step;
    return axis;
}

}  // namespace

GeoResult<DraftAxis> draft_axis(const GeoContext& context, const PlanDocument& plan) {
    MARL_TRY(check_plan_length(plan));
    AssembledAxis axis;
    MARL_TRY(axis.track, join_track(context, plan));
    const RoadPath& path = axis.track.path;
    // Needs a path of at least one point, which becomes the origin of the local frame.
    axis.frame = LocalFrame::at(path.points.front());
    const std::vector<Vec2> local = axis.frame.to_local(path.points);
    axis.dominant_highway = dominant_highway(path.segment_roads, path.roads, local);

    const ResampledPolyline dense = resample_polyline(local);
    // `source_segment` is indexed by resampled point, so smoothing must keep the points one for
    // one.
    const ReopenedLine line = reopen_drawn_bends(axis.track, smooth_for_highway(dense.points, axis.dominant_highway),
                                                 dense.source_segment, context.notice);
    axis.bends = line.report;
    MARL_TRY(FittedAxis fitted, fit_axis(line.points));
    MARL_TRY(check_axis_length(fitted));
    std::vector<size_t> segments;
    // Goes back from a station to its resampled point, then to its segment: a station that came
    // from point 42 takes source_segment[42].
    for (const size_t point : fitted.carry_over(line.source)) segments.push_back(dense.source_segment[point]);
    assign_roads(axis, segments);
    return DraftAxis{std::move(axis), std::move(fitted)};
}

GeoResult<AssembledAxis> finish_axis(const GeoContext& context, const DraftAxis& draft, Recentring recentring) {
    // Works on a copy, so one draft can be finished several times, with and without recentring.
    AssembledAxis axis = draft.axis;
    if (recentring == Recentring::On && axis.track.has_route) {
        MARL_TRY(FittedAxis moved, recentre_routed_parts(context, axis, draft.fitted));
        // The station lists in `axis` already follow the moved stations, so the two must be joined
        // here and not with the draft's fit.
        return with_fit(std::move(axis), std::move(moved));
    }
    return with_fit(std::move(axis), draft.fitted);
}

GeoResult<AssembledAxis> assemble_axis(const GeoContext& context, const PlanDocument& plan, Recentring recentring) {
    MARL_TRY(const DraftAxis draft, draft_axis(context, plan));
    return finish_axis(context, draft, recentring);
}

}  // namespace marl::geo
