/*
 * Answers the page's request for a road's geometry, along one of two paths. A body with a plan is
 * drafted into a full axis, whose stations are thinned to the points that the map needs; a body
 * without one is only routed, and its path comes back whole. Both searches run inside
 * `run_route_search`, which gives them their context and gathers the journal, and both answer with
 * points, length, roads and runs of segments. The runs index the returned points, so the two must
 * come from the same list.
 */
#include "brix-app/drawing/trace.hpp"

#include <algorithm>
#include <numeric>

#include "brix-app/api/stage_input.hpp"
#include "brix-app/drawing/kept_axis.hpp"
#include "brix-app/drawing/route_search.hpp"
#include "marl-base/math.hpp"
#include "marl-base/rounding.hpp"
#include "marl-geo/plan/axis.hpp"
#include "marl-geo/plan/plan_length.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/request.hpp"

namespace brix::app {
namespace {

constexpr double thinning_tolerance_m = 0.25;
constexpr double degree_scale = 1e6;  // about a decimetre

Json points_json(std::vector<geo::LatLon> points) {
    for (geo::LatLon& point : points) point = {rounded(point.lat, degree_scale), rounded(point.lon, degree_scale)};
    return geo::plan_points_json(points);
}

Json road_json(const geo::OsmRoad& road) {
    return Json::object({
        {"id", road.id},
        {"nom", road.name},
        {"type", road.highway},
        {"revetement", road.surface},
        {"largeur", road.width},
        {"ouvrage", road.structure ? Json(geo::structure_name(*road.structure)) : Json()},
    });
}

/// For each run of segments that `label` tells apart: its first point, its last point, and the items of its label.
template <class Label>
Json runs_json(size_t segment_count, Label label) {
    Json runs = Json::array();
    // Segment s joins points s and s + 1, so the segment at which a run stops is also the number
    // of its last point. Labels 7, 7, 9 give [0, 2, 7] and [2, 3, 9]: neighbouring runs share a
    // point.
    for (size_t first = 0, last = 0; first < segment_count; first = last) {
        while (last < segment_count && label(last) == label(first)) ++last;
        Json run = Json::array({first, last});
        for (const size_t item : label(first)) run.push(item);
        runs.push(std::move(run));
    }
    return runs;
}

std::array<size_t, 2> road_and_troncon(const geo::AssembledAxis& axis, size_t station) {
    return {axis.station_road[station], axis.station_troncon[station]};
}

/// The stations that give the axis its shape, and those at which it changes road or troncon.
std::vector<size_t> kept_stations(const geo::AssembledAxis& axis, std::span<const Vec2> positions) {
    std::vector<size_t> kept = geo::fit_curve(positions, thinning_tolerance_m);
    for (size_t i = 1; i < positions.size(); ++i) {
        // Station i is the first of its new road or troncon. With each such station kept, the
        // label at the start of a thinned segment holds for every station up to the next kept one.
        if (road_and_troncon(axis, i) != road_and_troncon(axis, i - 1)) kept.push_back(i);
    }
    // The changes were appended after the fitted stations, and `unique` drops only neighbouring
    // duplicates. Fitted 0, 40, 90 with changes at 40 and 60 become 0, 40, 60, 90.
    std::ranges::sort(kept);
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

/// Infinite when nothing is drawn.
double tightest_drawn_radius(const geo::AssembledAxis& axis, std::span<const Vec2> positions) {
    // A road that follows the map alone has no bend to measure, and its curvature is not worked out.
    if (std::ranges::find(axis.station_drawn, true) == axis.station_drawn.end()) return infinity;
    std::vector<size_t> stations(positions.size());
    std::iota(stations.begin(), stations.end(), 0);
    // Measured on every station, not on the thinned ones.
    return geo::tightest_radius(axis.station_drawn, positions, stations);
}

geo::GeoResult<Json> trace_plan(const geo::GeoContext& context, const geo::PlanDocument& plan) {
    MARL_TRY(const auto draft, draft_for(context, plan, kept_axis(), DraftUse::Keep));
    // Not re-centred, the axis is the draft's: its curve and stations are those of the fit.
    const geo::AssembledAxis& axis = draft->axis;
    const geo::FittedAxis& fitted = draft->fitted;
    const std::vector<Vec2> positions = geo::station_positions(fitted.stations);
    const std::vector<size_t> kept = kept_stations(axis, positions);
    std::vector<geo::LatLon> points;
    for (const size_t station : kept) points.push_back(axis.frame.to_lat_lon(positions[station]));

    Json roads = Json::array_of(axis.track.path.roads, road_json);
    // `roads` keeps the order of `path.roads`, so one index serves both lists.
    for (size_t i = 0; i < roads.size(); ++i) roads.items()[i].set("dessin", bool{axis.track.road_drawn[i]});
    return Json::object({
        {"pts", points_json(std::move(points))},
        {"longueur", std::round(fitted.curve.length)},
        {"voies", roads},
        {"plages", runs_json(kept.size() - 1, [&](size_t segment) { return road_and_troncon(axis, kept[segment]); })},
        {"rayon_mini", rounded(tightest_drawn_radius(axis, positions), 100)},
        {"virages", Json::object({{"rouverts", axis.bends.reopened}, {"genes", axis.bends.hindered}})},
        {"osm", axis.track.has_route},
    });
}

geo::GeoResult<Json> trace_points(const geo::GeoContext& context, const geo::PlanDocument& plan) {
    MARL_TRY(geo::check_plan_length(plan));
    const geo::LatLon a = plan.points.front();
    // The points strictly between the two ends: 2 of 4, none of 2. The plan must hold at least two
    // points, or the count would wrap.
    const auto via = std::span(plan.points).subspan(1, plan.points.size() - 2);
    MARL_TRY(const geo::RoutedPath routed, geo::route_a_to_b(context, a, via, plan.points.back()));
    const geo::RoadPath& path = routed.path;
    const std::vector<double> lengths = geo::cumulative_lengths(geo::LocalFrame::at(a).to_local(path.points));
    // An array of one, because `runs_json` loops over a label's items; these runs carry the road
    // alone, without a troncon.
    const auto road_of = [&](size_t segment) { return std::array{path.segment_roads[segment]}; };
    return Json::object({
        {"pts", points_json(path.points)},
        {"longueur", lengths.empty() ? 0.0 : std::round(lengths.back())},
        {"voies", Json::array_of(path.roads, road_json)},
        {"plages", runs_json(path.segment_roads.size(), road_of)},
    });
}

}  // namespace

ApiResult<Json> post_trace(const Json& body) {
    const bool has_plan = body.contains("plan");
    MARL_TRY(const geo::PlanDocument plan, has_plan ? read_plan_member(body) : plan_from_points(body));
    // The same flag picks the reader and the search, so a plan made from bare points never reaches
    // the full draft.
    MARL_TRY(SearchOutcome outcome, run_route_search(plan, has_plan ? trace_plan : trace_points));
    outcome.answer.set("journal", Json::array_of(outcome.journal));
    // A member is not moved by a plain return, which would copy the whole answer.
    return std::move(outcome.answer);
}

}  // namespace brix::app
