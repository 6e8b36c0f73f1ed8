/*
 * Computes the height profile of a drawn plan and answers it as JSON. post_profile reads the plan
 * and hands drawing_preview to the route search, which takes the shared draft, finishes the axis,
 * finds the ground, designs the heights and then thins them out for the page. The curves are
 * sampled at one common list of stations, while the steepest grade and the ypp figure are computed
 * from every station.
 */
#include "brix-app/drawing/profile.hpp"

#include <algorithm>

#include "brix-app/api/stage_input.hpp"
#include "brix-app/drawing/kept_axis.hpp"
#include "brix-app/drawing/route_search.hpp"
#include "marl-base/number.hpp"
#include "marl-base/rounding.hpp"
#include "marl-geo/plan/plan_length.hpp"
#include "marl-geo/plan/profile_edits.hpp"
#include "marl-geo/plan/vertical_profile.hpp"
#include "marl-geo/plan/world.hpp"

namespace brix::app {
namespace {

constexpr size_t max_samples = 2000;

double two_decimals(double value) { return rounded(value, 100); }

geo::GeoResult<geo::ProfileGround> ground_under(const geo::GeoContext& context, const geo::PlanDocument& plan,
                                                const geo::AssembledAxis& axis, geo::ReliefTiles known) {
    if (plan.monde) {
        // A plan with its own world needs no relief tiles, and its ground always counts as fine.
        // The lambda holds the terrain by value, because it is called after this function has
        // returned.
        const geo::WorldTerrain world{*plan.monde, geo::world_frame(axis.frame), std::nullopt};
        return geo::ProfileGround{[world](Vec2 point) { return geo::world_height(world, point); }, true};
    }
    MARL_TRY(geo::ReliefTiles relief,
             geo::fetch_relief_1m(context, axis.frame, geo::station_positions(axis.stations), std::move(known)));
    // Must be read before the next statement moves the tiles into the lambda.
    const bool fine = relief.sources.used_lidar;
    return geo::ProfileGround{[tiles = std::move(relief)](Vec2 point) { return geo::relief_height(tiles, point); },
                              fine};
}

/// With the widths that the plan and the map give: measuring the real ones is left to the route job.
geo::DesignedProfile design(const geo::GeoContext& context, const geo::PlanDocument& plan,
                            const geo::AssembledAxis& axis, const geo::ProfileGround& ground) {
    std::vector<double> half_widths;
    for (size_t i = 0; i < axis.stations.size(); ++i) {
        // A width set on the troncon wins over that of the road: 7 m gives a half width of 3.5 m.
        half_widths.push_back(plan.troncons[axis.station_troncon[i]].largeur.value_or(axis.road_at(i).width) / 2);
    }
    const auto structures = geo::structure_spans(axis.track.path.roads, axis.station_road);
    // Its one notice, about the slope, is given here with the exact figures.
    auto profile = geo::design_elevation(axis, plan.profil, half_widths, structures, ground, [](std::string_view) {});
    if (profile.drawn_ground_slope > geo::drawn_grade) {
        context.notice(format("pente du sol sous les tronçons dessinés : {} % au plus, ramenée à {} %",
                              plain_text(profile.drawn_ground_slope * 100),
                              plain_text(profile.drawn_grade_limit * 100)));
    }
    return profile;
}

// Takes every n-th station, with n just large enough, and then the last one, which the loop stops
// short of so that it is not listed twice. For 4,500 stations n is 3: 0, 3, … 4497 and then 4499,
// which makes 1,501. `count` must be at least 1.
std::vector<size_t> sampled_stations(size_t count) {
    std::vector<size_t> stations;
    for (size_t i = 0; i + 1 < count; i += div_ceil(count, max_samples)) stations.push_back(i);
    stations.push_back(count - 1);
    return stations;
}

// Assumes that the heights are evenly spaced. Climbs and descents count alike: a change of 0.5 m
// over a step of 5 m is 0.1. Fewer than two heights give 0.
double steepest_grade(std::span<const double> heights, double step_m) {
    double rise_m = 0;
    for (size_t i = 1; i < heights.size(); ++i) rise_m = max_of(rise_m, std::abs(heights[i] - heights[i - 1]));
    return rise_m / step_m;
}

// Makes one pass over the stations, so their troncon numbers must never decrease. A troncon
// without a station takes the start of the next one that has some: for stations in troncons 0, 0,
// 2, both 1 and 2 start at the third station. Past the last station it takes the length of the
// curve.
Json troncon_starts(const geo::AssembledAxis& axis, size_t troncon_count) {
    Json starts = Json::array();
    size_t station = 0;
    for (size_t troncon = 0; troncon < troncon_count; ++troncon) {
        while (station < axis.stations.size() && axis.station_troncon[station] < troncon) ++station;
        starts.push(two_decimals(station < axis.stations.size() ? axis.stations[station].s : axis.curve.length));
    }
    return starts;
}

}  // namespace

geo::GeoResult<Json> drawing_preview(const geo::GeoContext& context, const geo::PlanDocument& plan) {
    MARL_TRY(const auto draft, draft_for(context, plan, kept_axis(), DraftUse::TakeOrKeep));
    MARL_TRY(geo::AssembledAxis axis, geo::finish_axis(context, *draft, geo::Recentring::On));
    // The ground under a road that no stage could hold is not worth fetching.
    MARL_TRY(geo::check_road_length(axis.stations.size(), axis.curve.length));
    // The tiles already held are moved out to be reused, so `axis.relief` must not be read after
    // this line; ground_under itself uses only the frame and the stations.
    MARL_TRY(const geo::ProfileGround ground, ground_under(context, plan, axis, std::move(axis.relief)));
    const geo::DesignedProfile profile = design(context, plan, axis, ground);

    const std::vector<size_t> stations = sampled_stations(axis.stations.size());
    // Each curve goes through the same indices, so the k-th entries of "s", "sol", "base" and
    // "route" belong to one station.
    const auto sampled = [&](auto value_at) {
        return Json::array_of(stations, [&](size_t i) { return two_decimals(value_at(i)); });
    };
    const auto reach = [](const geo::ProfilPoint& point) { return two_decimals(geo::profile_reach(point)); };
    // Grades are fractions until here and go out as percentages: 0.08 becomes 8.
    return Json::object({
        {"s", sampled([&](size_t i) { return axis.stations[i].s; })},
        {"sol", sampled([&](size_t i) { return ground.height(axis.stations[i].position()); })},
        {"base", sampled([&](size_t i) { return profile.base[i]; })},
        {"route", sampled([&](size_t i) { return profile.elevation[i]; })},
        {"pente_max", two_decimals(steepest_grade(profile.elevation, axis.step) * 100)},
        {"pente_sol", two_decimals(profile.drawn_ground_slope * 100)},
        // What the journal says that the road was brought to: the usual grade, or more where the ends ask it.
        {"pente_ramenee", two_decimals(profile.drawn_grade_limit * 100)},
        {"ypp_p95", two_decimals(geo::ypp_stats(profile.elevation, axis.step).p95 * 1000)},
        {"troncons", troncon_starts(axis, plan.troncons.size())},
        {"longueur", std::round(axis.curve.length)},
        {"portees", Json::array_of(plan.profil, reach)},
    });
}

ApiResult<Json> post_profile(const Json& body) {
    MARL_TRY(const geo::PlanDocument plan, read_plan_member(body));
    MARL_TRY(SearchOutcome outcome, run_route_search(plan, drawing_preview));
    // A member of a local is not moved by a plain return, so without std::move the JSON would be
    // copied.
    return std::move(outcome.answer);
}

}  // namespace brix::app
