/*
 * Assembles the JSON document of a route preview from route.json and the rasters it names. The
 * rasters and the road are read and checked first; then the road's bounds decide the map layer,
 * whose frame places the axis, arms, relief and trees on the same map. That is why the map comes
 * before these. The first error ends the work, and no partial preview is returned.
 */
#include "marl-apercu/summary.hpp"

#include <algorithm>

#include "marl-apercu/map_layer.hpp"
#include "marl-apercu/relief.hpp"
#include "marl-apercu/route_document.hpp"
#include "marl-apercu/stats.hpp"
#include "marl-apercu/trees.hpp"
#include "marl-base/number.hpp"
#include "marl-base/rounding.hpp"
#include "marl-geo/data/frame.hpp"

namespace marl::apercu {
namespace {

constexpr size_t max_axis_samples = 2500;
// Also the fixed stride of the arms, whatever the stride of the road.
constexpr size_t min_sample_stride = 5;
constexpr size_t tree_road_stride = 3;
constexpr double trees_per_metre = 3;
constexpr size_t min_tree_limit = 1000;
constexpr size_t max_tree_limit = 20'000;
constexpr double max_latitude = 89;
constexpr int degree_decimals = 7;

struct Rasters {
    PreviewRaster terrain;
    std::optional<PreviewRaster> far_terrain;
    std::optional<PreviewRaster> vegetation;
    std::optional<PreviewRaster> forest;  ///< The far one when there is one.
};

/// Borrows from the document that it was read from.
struct Road {
    std::vector<Vec3> center;
    std::vector<double> widths;
    // `surfaces` and `arms` point into the document, so a Road must not outlive it. `arm_points`
    // holds the points of each arm, in the order of `arms`.
    std::span<const Json> surfaces;
    geo::LatLon origin;
    double length_m = 0;
    std::span<const Json> arms;
    std::vector<std::vector<Vec3>> arm_points;
};

TextResult<Rasters> read_rasters(const geo::RouteJson& route) {
    const Json& document = route.root;
    Rasters rasters;
    // The near terrain is the one raster that a preview cannot do without; the others may be
    // absent, but are errors when present and unreadable.
    MARL_TRY(const auto terrain, read_preview_raster(route, "terrain", sizeof(float)));
    if (!terrain) return refuse("route.json : pas de relief (« terrain »)");
    rasters.terrain = *terrain;
    MARL_TRY(rasters.far_terrain, read_preview_raster(route, "far_terrain", sizeof(float)));
    MARL_TRY(rasters.vegetation, read_preview_raster(route, "vegetation", sizeof(float)));
    // The far forest wins when its entry is not null. If it then fails to open, the near one is
    // not tried.
    const std::string_view forest_key = document["far_forest"].is_null() ? "forest" : "far_forest";
    MARL_TRY(rasters.forest, read_preview_raster(route, forest_key, sizeof(uint8_t)));
    return rasters;
}

TextResult<geo::LatLon> read_origin(const Json& document) {
    MARL_TRY(const Json* origin, read_member(document, "origin"));
    MARL_TRY(const double lat, read_number(*origin, "lat"));
    MARL_TRY(const double lon, read_number(*origin, "lon"));
    // Latitude stops short of the poles, while longitude may reach 180 on both sides.
    if (std::abs(lat) > max_latitude || std::abs(lon) > 180) {
        return refuse("route.json : origine hors du globe ({}, {})", plain_text(lat), plain_text(lon));
    }
    return geo::LatLon{lat, lon};
}

TextResult<Road> read_road(const Json& document) {
    Road road;
    MARL_TRY(road.center, read_center_points(document));
    MARL_TRY(road.widths, read_number_list(document, "width"));
    MARL_TRY(road.surfaces, read_list(document, "surface"));
    const size_t count = road.center.size();
    // Widths and surfaces are matched to points by index, so the three counts must agree.
    // route_stats relies on there being two points at least.
    if (count < 2 || road.widths.size() != count || road.surfaces.size() != count) {
        return refuse("route.json : {} points d'axe, {} largeurs, {} revêtements", count, road.widths.size(),
                      road.surfaces.size());
    }
    MARL_TRY(road.origin, read_origin(document));
    MARL_TRY(road.length_m, read_number(document, "length"));
    MARL_TRY(road.arms, read_list(document, "arms"));
    for (const Json& arm : road.arms) {
        // An arm without points is accepted and keeps its place, so `arm_points` stays in step
        // with `arms`.
        MARL_TRY(road.arm_points.emplace_back(), read_center_points(arm));
    }
    return road;
}

/// One point in `stride` of the road, and then of each arm.
std::vector<Vec2> plan_points(const Road& road, size_t stride) {
    std::vector<Vec2> points;
    const auto add = [&](std::span<const Vec3> line) {
        // Counting starts afresh on each line, so the first point of every arm is kept, but its
        // last one may be skipped.
        for (size_t i = 0; i < line.size(); i += stride) points.push_back(line[i].xy());
    };
    add(road.center);
    for (const auto& arm : road.arm_points) add(arm);
    return points;
}

/// One value in `every`, and then the last one, even when it is already there.
template <class T, class Convert>
Json sample_every(const std::vector<T>& values, size_t every, Convert convert) {
    Json samples = Json::array();
    // Twelve values with a stride of 5 give those at 0, 5, 10 and then 11; eleven give 0, 5, 10
    // and 10 again. Sample `k` thus stands for value `k * every`, except for the last.
    for (size_t i = 0; i < values.size(); i += every) samples.push(convert(values[i]));
    if (!values.empty()) samples.push(convert(values.back()));
    return samples;
}

Json map_points(const std::vector<Vec3>& points, size_t every, const MapFrame& frame) {
    return sample_every(points, every, [&](Vec3 point) {
        const Vec2 at = frame.to_map(point.xy());
        return Json::array({round_even(at.x * 10) / 10, round_even(at.y * 10) / 10});
    });
}

Json surface_runs(std::span<const Json> surfaces) {
    Json runs = Json::array();
    // `end` carries over from one run to the next and moves by one at least, since a surface
    // equals itself.
    for (size_t first = 0, end = 0; first < surfaces.size(); first = end) {
        while (end < surfaces.size() && surfaces[end] == surfaces[first]) ++end;
        // Both ends are included, and count points of the whole road rather than samples: two of
        // one surface and one of another give [0, 1] and [2, 2].
        runs.push(Json::array({first, end - 1, surfaces[first]}));
    }
    return runs;
}

Json bridge_spans(std::span<const Json> structures) {
    Json spans = Json::array();
    for (const Json& structure : structures) {
        // Structures of another kind, or of none, are passed over. The two ends are copied as the
        // document has them, unchecked.
        if (structure["kind"].as_string() == "bridge") spans.push(Json::array({structure["from"], structure["to"]}));
    }
    return spans;
}

Json arm_summaries(const Road& road, const MapFrame& frame) {
    Json summaries = Json::array();
    for (size_t i = 0; i < road.arms.size(); ++i) {
        Json summary;
        for (const std::string_view key : {"at", "kind", "name", "highway", "width", "surface"}) {
            // Copied as they stand; only the points of an arm have been checked.
            summary.set(key, road.arms[i][key]);
        }
        summary.set("pts", map_points(road.arm_points[i], min_sample_stride, frame));
        summaries.push(std::move(summary));
    }
    return summaries;
}

TextResult<PackedTrees> trees_along(const Road& road, const Rasters& rasters, const MapFrame& frame) {
    if (!rasters.vegetation) return PackedTrees();
    // The limit follows the length given in the document: 200 m would allow 600 trees and is
    // raised to 1000, 5 km allows 15,000, and from about 6.7 km on it stays at 20,000.
    const size_t limit = clamp(round_to<size_t>(road.length_m * trees_per_metre), min_tree_limit, max_tree_limit);
    return preview_trees(*rasters.vegetation, plan_points(road, tree_road_stride), limit, frame);
}

Json to_lat_lon(geo::LatLon origin, Vec2 point) {
    // Seven decimals of a degree are about a centimetre on the ground.
    const geo::LatLon place = geo::LocalFrame::at(origin).to_lat_lon(point);
    return Json::array({round_decimals(place.lat, degree_decimals), round_decimals(place.lon, degree_decimals)});
}

Json member_or_empty_list(const Json& document, std::string_view key) {
    // An absent entry becomes an empty list, but one that is present is passed on whatever its
    // type, null included.
    return document.contains(key) ? document[key] : Json::array();
}

}  // namespace

TextResult<Json> build_route_preview(const Path& folder) {
    MARL_TRY(const geo::RouteJson route, read_route_document(folder));
    // `route` lives until this call returns, which covers the views that the road takes of it.
    return build_route_preview(route);
}

TextResult<Json> build_route_preview(const geo::RouteJson& route) {
    const Json& document = route.root;
    MARL_TRY(const Rasters rasters, read_rasters(route));
    MARL_TRY(const Road road, read_road(document));

    Rect bounds;
    // Takes each point with a stride of 1, since a skipped one could be the tip of a bend and lie
    // outside the bounds.
    for (const Vec2 point : plan_points(road, 1)) bounds.include(point);
    // The map prefers the far terrain, which the relief below does not use.
    MARL_TRY(const MapLayer layer, map_layer(bounds, rasters.far_terrain.value_or(rasters.terrain), rasters.forest));
    MARL_TRY(const auto structures, read_list(document, "structures"));
    MARL_TRY(const Json relief, relief_preview(rasters.terrain, road.center, layer.frame));
    MARL_TRY(const PackedTrees trees, trees_along(road, rasters, layer.frame));

    // 20,000 points give a stride of 8, and 10,000 would give 4, which is raised to 5. Either way
    // the axis has 2501 samples at most, the repeated end included. The page gets the stride as
    // "every", to find its way from samples to points.
    const size_t every = std::max(div_ceil(road.center.size(), max_axis_samples), min_sample_stride);
    return Json::object({
        {"name", document["name"]},
        {"length", round_even_to_int(road.length_m)},
        {"osm", member_or_empty_list(document, "osm_ways")},
        {"credits", member_or_empty_list(document, "attribution")},
        {"stats", route_stats(road.center)},
        {"map", layer.map},
        {"axis", map_points(road.center, every, layer.frame)},
        {"every", every},
        {"z", sample_every(road.center, every, [](Vec3 point) { return round_decimals(point.z, 1); })},
        {"width", sample_every(road.widths, every, [](double width) { return round_decimals(width, 1); })},
        {"surface", surface_runs(road.surfaces)},
        {"bridges", bridge_spans(structures)},
        {"arms", arm_summaries(road, layer.frame)},
        {"terrain", relief},
        {"trees", trees.text},
        {"ntrees", trees.count},
        {"origin", Json::object({{"lat", road.origin.lat}, {"lon", road.origin.lon}})},
        {"end", to_lat_lon(road.origin, road.center.back().xy())},
        {"bbox", Json::array({to_lat_lon(road.origin, bounds.min), to_lat_lon(road.origin, bounds.max)})},
    });
}

}  // namespace marl::apercu
