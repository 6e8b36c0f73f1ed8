/*
 * Turns a plan into a designed road, handing a plan without any override to the ordinary route
 * pipeline. Any other plan is first laid out from above, with its axis, widths, structures and
 * side arms, and only then given heights. Those come from fetched relief or from a generated
 * world, through a ground function passed to `design_profile`. The terrain raster is fitted to the
 * road last, as that needs the finished profile. Errors are passed up by `MARL_TRY` at each step,
 * and notices go to the sink of the context.
 */
#include "marl-geo/plan/design.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/format.hpp"
#include "marl-base/result.hpp"
#include "marl-geo/plan/earthwork.hpp"
#include "marl-geo/plan/plan_length.hpp"
#include "marl-geo/plan/raster_view.hpp"
#include "marl-geo/plan/vertical_profile.hpp"
#include "marl-geo/plan/world_rasters.hpp"
#include "marl-geo/route/arm_profiles.hpp"
#include "marl-geo/route/pipeline.hpp"
#include "marl-geo/route/profile.hpp"
#include "marl-geo/route/smoothing.hpp"
#include "marl-geo/route/widths.hpp"
#include "marl-retouche/relief.hpp"

namespace marl::geo {
namespace {

/// The road seen from above, before it has any height.
struct Layout {
    AssembledAxis axis;
    // Full widths, one per station, already smoothed; `half_widths` is derived from them and must
    // be recomputed if they change.
    std::vector<double> widths;
    std::vector<double> half_widths;
    std::vector<Span> structures;
    std::vector<ArmGeometry> arms;
};

// One width, surface, profile edit, drawn tronçon or generated world is enough to leave the
// ordinary pipeline. The plan's name does not count, as it is passed on to that pipeline.
bool is_plain_route(const PlanDocument& plan) {
    const auto is_plain = [](const Troncon& troncon) {
        return troncon.mode == TronconMode::Route && !troncon.largeur && !troncon.revetement;
    };
    return !plan.monde && plan.profil.empty() && std::ranges::all_of(plan.troncons, is_plain);
}

// Zero for an empty list. Going through double lets it serve both the profile's corrections and
// the float cells of a raster.
template <class Number>
double largest_magnitude(const std::vector<Number>& values) {
    double largest = 0;
    for (const double value : values) largest = max_of(largest, std::abs(value));
    return largest;
}

// Picks each station's width by precedence: the tronçon's `largeur`, then the road's own width on
// a drawn part, or the result of `road_widths` elsewhere. A drawn station on a 5 m road is thus 5
// m wide, or 6 m if its tronçon says 6.
GeoResult<std::vector<double>> station_widths(const GeoContext& context, const PlanDocument& plan,
                                              const AssembledAxis& axis) {
    // The zeros stand in when the track has no real route; they are read only for stations that
    // are not drawn.
    std::vector<double> widths(axis.stations.size());
    if (axis.track.has_route) {
        MARL_TRY(widths, road_widths(context, axis.frame, axis.track.path.roads, axis.track.osm_ways, axis.stations,
                                     axis.station_road, axis.step));
    }
    for (size_t i = 0; i < widths.size(); ++i) {
        const double own_m = axis.station_drawn[i] ? axis.road_at(i).width : widths[i];
        widths[i] = plan.troncons[axis.station_troncon[i]].largeur.value_or(own_m);
    }
    return widths;
}

// Does all that needs no height. The order matters: widths are smoothed before they are halved,
// and the arms are built from the halved widths.
GeoResult<Layout> lay_out(const GeoContext& context, const PlanDocument& plan) {
    Layout layout;
    MARL_TRY(layout.axis, assemble_axis(context, plan, Recentring::On));
    const AssembledAxis& axis = layout.axis;
    // Stations bound the intervals, so 1001 of them 1 m apart make 1000 m; there must be at least
    // one, or the unsigned subtraction wraps. Checking here stops a road that is too long before
    // its widths and relief are worked out.
    MARL_TRY(check_road_length(axis.stations.size(), axis.step * static_cast<double>(axis.stations.size() - 1)));

    std::vector<JunctionCandidate> junctions;
    if (axis.track.has_route) junctions = find_junctions(axis.track.osm_ways, axis.track.path, axis.frame);
    MARL_TRY(const auto widths, station_widths(context, plan, axis));
    // The junctions are passed as cuts, so that the widths on either side of one are smoothed
    // separately.
    layout.widths = smooth_between_cuts(widths, station_count(width_smoothing_m, axis.step),
                                        junction_cuts(junctions, axis.stations));
    layout.half_widths = half_widths_of(layout.widths);
    layout.structures = structure_spans(axis.track.path.roads, axis.station_road);
    layout.arms = build_arms(junctions, axis.track.osm_ways, axis.stations, layout.half_widths);
    return layout;
}

void report_profile_edits(const PlanDocument& plan, const DesignedProfile& profile, const NoticeSink& notice) {
    if (plan.profil.empty()) return;
    notice(format("profil retouché : {} retouche(s), route bougée de {:.2f} m au plus", plan.profil.size(),
                  largest_magnitude(profile.correction)));
}

// Changes `terrain` in place and stays silent when `fit_terrain_to_road` reports nothing.
void carry_road(HeightRaster& terrain, const Layout& layout, const DesignedProfile& profile, const NoticeSink& notice) {
    const auto report = fit_terrain_to_road(terrain, {layout.axis.stations, profile.elevation, layout.half_widths,
                                                      layout.axis.station_drawn, profile.correction});
    if (!report) return;
    notice(format("terrain calé sur la route : {} mailles, remblai {:.1f} m, déblai {:.1f} m au plus", report->cells,
                  report->fill_m, report->cut_m));
}

/// The road itself: everything but its name and what depends on the kind of ground.
DesignedRoute road_of(const PlanDocument& plan, const Layout& layout, const DesignedProfile& profile,
                      std::string relief_source) {
    const AssembledAxis& axis = layout.axis;
    DesignedRoute route;
    route.origin = axis.frame.origin;
    route.osm_ways = osm_way_ids(axis.track.path.segment_roads, axis.track.path.roads);
    // Roads that do not come from OpenStreetMap carry the id 0, which must not be listed as a way.
    std::erase(route.osm_ways, 0);
    route.step = axis.step;
    route.length = axis.curve.length;
    // The elevations, the tronçon indices and the road indices are all read by station, so they
    // must match the stations one for one.
    for (size_t i = 0; i < axis.stations.size(); ++i) {
        route.center.push_back({axis.stations[i].x, axis.stations[i].y, profile.elevation[i]});
        route.surface.push_back(plan.troncons[axis.station_troncon[i]].revetement.value_or(axis.road_at(i).surface));
    }
    route.width = layout.widths;
    route.bank = profile.bank;
    route.structures = layout.structures;
    const CurvatureStats ypp = ypp_stats(profile.elevation, axis.step);
    route.profile = {std::move(relief_source), profile.lambda, ypp.p50, ypp.p95, ypp.max};
    return route;
}

GeoResult<DesignedRoute> design_on_real_terrain(const GeoContext& context, const PlanDocument& plan,
                                                const Layout& layout) {
    const AssembledAxis& axis = layout.axis;
    // The relief covers the arms as well as the stations, because `arm_profiles` reads heights
    // from it further down.
    MARL_TRY(const ReliefTiles relief,
             fetch_relief_1m(context, axis.frame, network_positions(axis.stations, layout.arms)));
    // The function holds `relief` by reference, so `ground` must not outlive it.
    const ProfileGround ground{[&](Vec2 point) { return relief_height(relief, point); }, relief.sources.used_lidar};
    const DesignedProfile profile =
        design_profile(axis, plan.profil, layout.half_widths, layout.structures, ground, context.notice);

    DesignedRoute route = road_of(plan, layout, profile, elevation_source(relief.sources));
    const MainRoad main{axis.stations,      profile.elevation, profile.bank,
                        layout.half_widths, layout.structures, axis.step};
    // The arms come after the main profile because they are given its elevations and bank to meet.
    route.arms = arm_profiles(layout.arms, main, relief, context.notice);
    report_profile_edits(plan, profile, context.notice);

    MARL_TRY(IgnLayers layers, fetch_ign_layers(context, axis.frame, station_positions(axis.stations)));
    // The credits and sources are read from `layers` before its rasters are moved out.
    route.attribution = attribution(relief.sources, layers);
    // Relies on `attribution` putting the OpenStreetMap credit first; a change of order there
    // would drop another credit here.
    if (!axis.track.has_route) route.attribution.erase(route.attribution.begin());  // the OpenStreetMap credit
    route.terrain_source = elevation_source(layers.terrain_sources);
    route.rasters = std::move(layers.rasters);
    carry_road(route.rasters.terrain, layout, profile, context.notice);
    return route;
}

/// Applies the relief edits to `terrain` and returns what they added to each cell.
HeightRaster edit_relief(HeightRaster& terrain, const retouche::RetouchesDocument& edits, LatLon origin,
                         const NoticeSink& notice) {
    // Starts as a copy of the unedited terrain and is then overwritten cell by cell with the
    // difference: a cell raised from 100 to 102.5 m ends up as 2.5.
    HeightRaster change = terrain;
    retouche::apply_relief_edits(edits, {origin.lat, origin.lon}, view_of(terrain), notice);
    std::ranges::transform(terrain.cells, change.cells, change.cells.begin(), [](float edited, float unedited) {
        // Cells without a finite difference, such as those with no height, count as unchanged;
        // otherwise one of them would spoil the largest deviation in the notice.
        return std::isfinite(edited - unedited) ? edited - unedited : 0.0F;
    });
    return change;
}

/// The stage build applies the whole edit list to the terrain that it reads, so the edits must not be in it already.
void take_back_relief_edits(HeightRaster& terrain, const HeightRaster& change, const NoticeSink& notice) {
    notice(
        format("relief retouché : la route le suit (écart {:.1f} m au plus) ; le terrain écrit est celui du "
               "monde, les retouches s'y rajoutent à la construction",
               largest_magnitude(change.cells)));
    // Only the edits are removed, and the fitting to the road stays: ground at 100 m, raised to
    // 103 by an edit and cut to 102 for the road, is written as 99, and adding the edit again
    // gives 102.
    std::ranges::transform(terrain.cells, change.cells, terrain.cells.begin(), std::minus{});
}

// Requires `plan.monde`. The edits go in before the profile is designed and come out after the
// terrain has been fitted, so that the road meets the ground as it will be once the stage build
// has added them again.
GeoResult<DesignedRoute> design_on_world(const PlanDocument& plan, const Layout& layout,
                                         const retouche::RetouchesDocument* edits, const NoticeSink& notice) {
    const AssembledAxis& axis = layout.axis;
    WorldTerrain world{*plan.monde, world_frame(axis.frame), std::nullopt};
    MARL_TRY(RouteRasters rasters,
             generate_world_rasters(world.monde, world.frame, station_positions(axis.stations), notice));
    // Must be set before `design_profile` runs, because `ground` reads `world` by reference,
    // correction included.
    if (edits) world.correction = edit_relief(rasters.terrain, *edits, axis.frame.origin, notice);

    const ProfileGround ground{[&](Vec2 point) { return world_height(world, point); }, true};
    const DesignedProfile profile =
        design_profile(axis, plan.profil, layout.half_widths, layout.structures, ground, notice);
    report_profile_edits(plan, profile, notice);
    carry_road(rasters.terrain, layout, profile, notice);
    if (world.correction) take_back_relief_edits(rasters.terrain, *world.correction, notice);

    DesignedRoute route = road_of(plan, layout, profile, std::string(invented_world_source));
    route.terrain_source = invented_world_source;
    route.rasters = std::move(rasters);
    return route;
}

// Only the first real road is asked for its name; if it has none, the fallback is used even when a
// later road is named.
std::string default_name(const PlanDocument& plan, std::span<const OsmRoad> roads) {
    const auto real = std::ranges::find_if(roads, [](const OsmRoad& road) { return road.id != 0; });
    if (real != roads.end() && real->name) return *real->name;
    return plan.monde ? "Monde inventé" : "Route dessinée";
}

}  // namespace

GeoResult<DesignedRoute> design_plan(const GeoContext& context, const PlanDocument& plan,
                                     const std::optional<std::string>& name, const retouche::RetouchesDocument* edits) {
    // What counts is whether a name was given, not what it holds: an empty string passed as `name`
    // still hides the plan's.
    const std::optional<std::string>& given_name = name ? name : plan.nom;
    MARL_TRY(check_plan_length(plan));
    if (is_plain_route(plan)) {
        // Everything between the two ends; a plan of two points gives an empty list. The plan must
        // have at least two points, which `read_points` ensures for parsed ones.
        const std::vector<LatLon> via(plan.points.begin() + 1, plan.points.end() - 1);
        return route_from_osm(context,
                              {RouteRequest::Points{plan.points.front(), via, plan.points.back()}, given_name});
    }

    MARL_TRY(const Layout layout, lay_out(context, plan));
    MARL_TRY(DesignedRoute route, plan.monde ? design_on_world(plan, layout, edits, context.notice)
                                             : design_on_real_terrain(context, plan, layout));
    route.name = clean_name(given_name.value_or(default_name(plan, layout.axis.track.path.roads)));
    return route;
}

}  // namespace marl::geo
