/*
 * Builds one polyline from a plan, with the road and the troncon of each of its segments.
 * `join_track` groups the troncons into runs of one mode, routes the Route runs, then appends all
 * runs in plan order, because a drawn run takes its end points, its direction and its default road
 * from the paths beside it. Both kinds of run add their points through `extend`, which keeps the
 * segment lists one shorter than the points. Roads are appended run by run, so a run's road
 * indices are offset by the number already there.
 */
#include "marl-geo/plan/track.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-base/result.hpp"
#include "marl-geo/data/raster.hpp"
#include "marl-geo/plan/plan_length.hpp"
#include "marl-geo/plan/routing_error.hpp"
#include "marl-geo/route/curve.hpp"
#include "marl-geo/route/request.hpp"

namespace marl::geo {
namespace {

// Applied to latitude and longitude alike; about 0.1 mm of latitude.
constexpr double same_point_degrees = 1e-9;
constexpr double anchor_distance_m = 20;  // how much of a neighbouring road steers the drawn line
constexpr double min_control_gap_m = 1;
constexpr double drawn_samples_per_m = 0.5;
constexpr std::string_view default_surface = "asphalt";
constexpr std::string_view drawn_highway = "dessin";

/// Smoothing cannot bring a line this long down to what a route folder holds, so it is not even sampled.
constexpr double hopeless_length_m = 2 * max_road_length_m;

/// A drawn run with the routed paths around it, each null when there is none.
struct DrawnRun {
    TronconRun run;
    const RoadPath* before = nullptr;
    const RoadPath* after = nullptr;
};

struct ControlPoint {
    LatLon place;
    Vec2 position;
    size_t plan_index = 0;
};

// Runs are half open over troncons but include both their end points: modes A, A, B give {0, 2}
// and {2, 3}, which share plan point 2. A run has at least one troncon, and neighbouring runs
// differ in mode.
std::vector<TronconRun> group_runs(std::span<const Troncon> troncons) {
    std::vector<TronconRun> runs;
    for (size_t i = 0; i < troncons.size(); ++i) {
        if (runs.empty() || runs.back().mode != troncons[i].mode) runs.push_back({i, i, troncons[i].mode});
        runs.back().end = i + 1;
    }
    return runs;
}

// The plan points strictly inside the run: {2, 5} gives points 3 and 4, and a run of one troncon
// gives none. The subtraction cannot wrap because `end` exceeds `start`.
std::span<const LatLon> via_points(const PlanDocument& plan, const TronconRun& run) {
    return std::span(plan.points).subspan(run.start + 1, run.end - run.start - 1);
}

GeoResult<RoutedPath> route_run(const GeoContext& context, const PlanDocument& plan, const TronconRun& run) {
    if (plan.monde) return geo_message("un monde inventé n'a pas de routes à suivre");
    auto routed = route_a_to_b(context, plan.points[run.start], via_points(plan, run), plan.points[run.end]);
    // Only errors of kind Message are renumbered; other kinds go to the caller unchanged.
    if (!routed && routed.error().kind == GeoError::Kind::Message) {
        return std::unexpected(renumber_routing_error(routed.error(), run, plan.points.size() - 1));
    }
    return routed;
}

void add_new_ways(std::vector<Element>& ways, std::vector<Element> more) {
    std::unordered_set<int64_t> known;
    for (const Element& way : ways) known.insert(way.id);
    for (Element& way : more) {
        // `insert` reports false for a known id, so repeats inside `more` are dropped as well as
        // those from earlier runs, and the first-seen order is kept.
        if (known.insert(way.id).second) ways.push_back(std::move(way));
    }
}

/// Adds `point`, reached along `road` within `troncon`, unless the track is already there.
void extend(Track& track, LatLon point, size_t road, size_t troncon) {
    if (!track.path.points.empty()) {
        const LatLon last = track.path.points.back();
        // Leaves before any list grows, so a skipped point adds no segment. Runs rely on this
        // where one starts at the point that ended the last.
        if (std::max(std::abs(point.lat - last.lat), std::abs(point.lon - last.lon)) < same_point_degrees) return;
        track.path.segment_roads.push_back(road);
        track.segment_troncon.push_back(troncon);
    }
    track.path.points.push_back(point);
}

/// For each via point, the nearest vertex at or after that of the previous one.
std::vector<size_t> via_vertices(std::span<const Vec2> vertices, std::span<const Vec2> vias) {
    std::vector<size_t> found;
    auto from = vertices.begin();
    for (const Vec2 via : vias) {
        // Searching from the last match keeps the indices in ascending order, which
        // `append_routed` needs for its binary search, even if the road passes the same place
        // twice. Two vias may share a vertex.
        from = std::ranges::min_element(from, vertices.end(), {}, [&](Vec2 vertex) { return length(vertex - via); });
        found.push_back(static_cast<size_t>(from - vertices.begin()));
    }
    return found;
}

void append_routed(Track& track, const PlanDocument& plan, const TronconRun& run, const RoadPath& path) {
    const auto frame = LocalFrame::at(plan.points.front());
    const auto vias = via_vertices(frame.to_local(path.points), frame.to_local(via_points(plan, run)));
    // Taken before the insertion, since `path.segment_roads` counts from the path's own first
    // road.
    const size_t first_road = track.path.roads.size();
    track.path.roads.insert(track.path.roads.end(), path.roads.begin(), path.roads.end());
    track.road_drawn.resize(track.path.roads.size(), false);
    track.has_route = true;

    // Adds nothing when the track already ends here; otherwise the gap becomes a segment of the
    // run's first road and troncon.
    extend(track, path.points.front(), first_road, run.start);
    for (size_t k = 0; k < path.segment_roads.size(); ++k) {
        // Counts the vias at or before vertex k, where segment k starts. With vias at vertices 4
        // and 9, segment 3 belongs to the run's first troncon, segments 4 to 8 to its second and
        // segment 9 to its third.
        const auto vias_passed = static_cast<size_t>(std::ranges::upper_bound(vias, k) - vias.begin());
        extend(track, path.points[k + 1], first_road + path.segment_roads[k], run.start + vias_passed);
    }
}

/// The point `anchor_distance_m` along `line`, or its end when it is shorter.
Vec2 anchor_along(std::span<const Vec2> line) {
    double left_m = anchor_distance_m;
    for (size_t i = 1; i < line.size(); ++i) {
        const double segment_m = length(line[i] - line[i - 1]);
        // With segments of 12 m and 15 m, 8 m are left after the first, so the anchor lies 8/15
        // along the second. `left_m` stays above 0, so a segment of no length is passed over and
        // never divided by.
        if (segment_m >= left_m) return line[i - 1] + (line[i] - line[i - 1]) * (left_m / segment_m);
        left_m -= segment_m;
    }
    return line.back();
}

/// Plan point `index`, except that the run's ends lie on the neighbouring roads.
LatLon drawn_point(const PlanDocument& plan, const DrawnRun& drawn, size_t index) {
    if (index == drawn.run.start && drawn.before) return drawn.before->points.back();
    if (index == drawn.run.end && drawn.after) return drawn.after->points.front();
    return plan.points[index];
}

GeoResult<std::vector<ControlPoint>> control_points(const PlanDocument& plan, const DrawnRun& drawn,
                                                    const LocalFrame& frame) {
    std::vector<ControlPoint> controls;
    for (size_t index = drawn.run.start; index <= drawn.run.end; ++index) {
        const LatLon place = drawn_point(plan, drawn, index);
        const Vec2 position = frame.to_local(place);
        // The run's first point is always kept, but its last may be dropped here; `append_drawn`
        // still ends the line on it.
        if (!controls.empty() && length(position - controls.back().position) < min_control_gap_m) continue;
        controls.push_back({place, position, index});
    }
    if (controls.size() < 2) {
        const std::string number = format("{}", drawn.run.start + 1);
        return geo_refusal(format("tronçon {} : ses deux bouts sont au même endroit", number),
                           {RouteRefusal::Kind::empty_troncon, {}, {number}});
    }
    return controls;
}

/// The curve through the control points, with one more knot on each neighbouring road.
GeoResult<Curve> drawn_curve(std::span<const ControlPoint> controls, const DrawnRun& drawn, const LocalFrame& frame) {
    // The order is anchor before, controls, anchor after. The anchors only steer the curve at its
    // ends: `append_drawn` samples from the first control to the last.
    std::vector<Vec2> knots;
    if (drawn.before) {
        std::vector<Vec2> backwards = frame.to_local(drawn.before->points);
        // The path ends where the drawing begins, so it is reversed to measure the anchor back
        // from there.
        std::ranges::reverse(backwards);
        knots.push_back(anchor_along(backwards));
    }
    for (const ControlPoint& control : controls) knots.push_back(control.position);
    if (drawn.after) knots.push_back(anchor_along(frame.to_local(drawn.after->points)));
    return Curve::through(std::move(knots));
}

/// What a drawn troncon is made of unless it says otherwise: the road it leaves, else the road it joins.
OsmRoad inherited_road(const DrawnRun& drawn) {
    const OsmRoad* neighbour = nullptr;
    if (drawn.before && !drawn.before->segment_roads.empty()) {
        neighbour = &drawn.before->roads[drawn.before->segment_roads.back()];
    } else if (drawn.after && !drawn.after->segment_roads.empty()) {
        neighbour = &drawn.after->roads[drawn.after->segment_roads.front()];
    }
    OsmRoad road;
    road.highway = drawn_highway;
    road.width =
        neighbour ? std::clamp(neighbour->width, min_troncon_width_m, max_troncon_width_m) : drawn_troncon_width_m;
    road.surface = neighbour ? std::string_view(neighbour->surface) : default_surface;
    return road;
}

// Adds a road even for a troncon that will receive no segment, so that `first_road + troncon -
// run.start` finds the right one.
void add_pseudo_roads(Track& track, const PlanDocument& plan, const DrawnRun& drawn) {
    for (size_t troncon = drawn.run.start; troncon < drawn.run.end; ++troncon) {
        OsmRoad road = inherited_road(drawn);
        road.width = plan.troncons[troncon].largeur.value_or(road.width);
        road.surface = plan.troncons[troncon].revetement.value_or(road.surface);
        track.path.roads.push_back(std::move(road));
        track.road_drawn.push_back(true);
    }
}

GeoResult<> append_drawn(Track& track, const PlanDocument& plan, const DrawnRun& drawn) {
    const auto frame = LocalFrame::at(plan.points.front());
    MARL_TRY(const auto controls, control_points(plan, drawn, frame));
    if (!plan.monde) {
        // Before sampling: a line drawn across the globe would ask for billions of samples.
        for (const ControlPoint& control : controls) MARL_TRY(check_in_france(control.place));
    }
    MARL_TRY(const Curve curve, drawn_curve(controls, drawn, frame));
    // Counts each point already on the track as 2 m, as if it had been drawn: 1000 points and a
    // curve of 3000 m give 5000 m. Routed points have their own spacing, so this is an estimate.
    const double total_m = curve.length + static_cast<double>(track.path.points.size()) / drawn_samples_per_m;
    if (total_m > hopeless_length_m) return road_too_long(total_m);

    const size_t first_road = track.path.roads.size();
    add_pseudo_roads(track, plan, drawn);
    // Skips the knot of the front anchor, so that `control_s[i]` is the distance along the curve
    // at `controls[i]`.
    const auto control_s = std::span(curve.knot_s).subspan(drawn.before ? 1 : 0, controls.size());
    extend(track, frame.to_lat_lon(curve.point_at(control_s.front())), first_road, drawn.run.start);
    for (size_t i = 0; i + 1 < controls.size(); ++i) {
        // The stretch up to the next kept control goes to the troncon that starts at this one. If
        // point 3 was dropped for being too close to point 2, everything from 2 to 4 belongs to
        // troncon 2.
        const size_t troncon = controls[i].plan_index;
        const double span_m = control_s[i + 1] - control_s[i];
        // A span of 7 m gives ceil(3.5) = 4 samples, 1.75 m apart. At least one is needed to reach
        // the next control.
        const double samples = std::max(1.0, std::ceil(span_m * drawn_samples_per_m));
        for (double k = 1; k <= samples; ++k) {
            // The last sample takes the exact coordinates of the run's end, not a curve point
            // converted back to degrees, so a routed run that follows starts on the same point and
            // adds no tiny segment.
            const bool ends_run = i + 2 == controls.size() && k == samples;
            const LatLon point = ends_run ? drawn_point(plan, drawn, drawn.run.end)
                                          : frame.to_lat_lon(curve.point_at(control_s[i] + k * span_m / samples));
            extend(track, point, first_road + troncon - drawn.run.start, troncon);
        }
    }
    return {};
}

}  // namespace

GeoResult<Track> join_track(const GeoContext& context, const PlanDocument& plan) {
    const std::vector<TronconRun> runs = group_runs(plan.troncons);
    Track track;

    // All the routing comes first: a drawn run needs the roads on both its sides.
    std::vector<RoadPath> paths(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        // The entry of a run that is not routed stays an empty path.
        if (runs[i].mode != TronconMode::Route) continue;
        MARL_TRY(RoutedPath routed, route_run(context, plan, runs[i]));
        paths[i] = std::move(routed.path);
        add_new_ways(track.osm_ways, std::move(routed.ways));
    }

    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].mode == TronconMode::Route) {
            append_routed(track, plan, runs[i], paths[i]);
        } else {
            // Points into `paths`, which must not be resized while these runs are appended.
            const DrawnRun drawn{runs[i], i > 0 ? &paths[i - 1] : nullptr,
                                 i + 1 < runs.size() ? &paths[i + 1] : nullptr};
            MARL_TRY(append_drawn(track, plan, drawn));
        }
    }

    if (track.path.points.size() < 2) return geo_message("tracé vide");
    if (!plan.monde) {
        // `append_drawn` checked only its control points; this also covers the routed points and
        // the curve between controls, which can bulge outwards.
        for (const LatLon point : track.path.points) MARL_TRY(check_in_france(point));
    }
    return track;
}

}  // namespace marl::geo
