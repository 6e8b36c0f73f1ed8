/*
 * Turns a request, either points to pass or a list of OSM way ids, into one continuous path
 * together with the roads around it. Between points, it fetches the roads in a box and searches
 * the shortest path. For ids, it fetches the ways, joins them end to end in the given order and
 * then looks up the roads nearby. Errors end the request early, except in that last lookup, whose
 * failure merely leaves the path without neighbours.
 */
#include "marl-geo/route/request.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "marl-geo/data/overpass.hpp"
#include "marl-geo/data/raster.hpp"

namespace marl::geo {
namespace {

constexpr double MAX_AB_DISTANCE = 40'000;  // Metres.
constexpr double search_margin_m = 1000;
constexpr double arm_margin_m = 170;  // Enough for the longest arm.

/// Its edges lie on hundredths of a degree, so that points moved a little still find their answer in the cache.
LatLonBox search_box(std::span<const LatLon> points) {
    const LatLon a = points.front();
    // The margin of 1000 m is converted to degrees once, at the first point, and used on all four
    // sides.
    const LatLon corner = LocalFrame::at(a).to_lat_lon({search_margin_m, search_margin_m});
    const LatLon margin{corner.lat - a.lat, corner.lon - a.lon};
    const auto [south, north] = std::ranges::minmax(points, {}, &LatLon::lat);
    const auto [west, east] = std::ranges::minmax(points, {}, &LatLon::lon);
    // Rounding outwards can only enlarge the box. With a latitude margin of 0.009, a lone point at
    // 45.123 spans 45.114 to 45.132, which becomes 45.11 to 45.14.
    return {std::floor((south.lat - margin.lat) * 100) / 100, std::floor((west.lon - margin.lon) * 100) / 100,
            std::ceil((north.lat + margin.lat) * 100) / 100, std::ceil((east.lon + margin.lon) * 100) / 100};
}

GeoResult<std::vector<Element>> fetch_ways_in_order(const GeoContext& context, std::span<const int64_t> ids) {
    MARL_TRY(auto answer, overpass_fetch(context, ways_by_id_query(ids)));
    // The answer is indexed by id so that the ways can be put back in the order of `ids`, which is
    // the driving order.
    std::map<int64_t, Element> by_id;
    for (Element& way : answer) by_id[way.id] = std::move(way);
    std::vector<Element> ways;
    for (const int64_t id : ids) {
        // Extracting removes the entry, so an id listed twice fails at its second use, just like
        // one that the answer lacks.
        auto entry = by_id.extract(id);
        if (!entry) return geo_message(marl::format("voie OSM {} introuvable (ou donnée deux fois)", id));
        ways.push_back(std::move(entry.mapped()));
    }
    return ways;
}

std::vector<Element> fetch_roads_around(const GeoContext& context, std::span<const LatLon> points) {
    const LocalFrame frame = LocalFrame::at(points.front());
    const auto [low, high] = bounds_around(frame.to_local(points), arm_margin_m);
    auto ways = overpass_fetch(context, roads_in_box_query(frame.to_box(low, high)));
    if (ways) return std::move(*ways);
    // The path is already complete here, so a failed query is reported as progress and not
    // returned as an error.
    progress_line(context, marl::format("{} ; pas de routes qui la rejoignent", ways.error().text()));
    return {};
}

bool is_end_of(const Element& way, int64_t node) { return node == way.nodes.front() || node == way.nodes.back(); }

}  // namespace

bool is_in_france(LatLon point) { return FRANCE_BOX.strictly_contains(point); }

GeoResult<> check_in_france(LatLon point) {
    if (is_in_france(point)) return {};
    const std::string place = marl::format("{:.4f}, {:.4f}", point.lat, point.lon);
    return geo_refusal(marl::format("({}) hors de France : seul le relief de l'IGN est branché pour l'instant", place),
                       {RouteRefusal::Kind::outside_france, {}, {place}});
}

GeoResult<RoutedPath> route_a_to_b(const GeoContext& context, LatLon a, std::span<const LatLon> via, LatLon b) {
    MARL_TRY(check_in_france(a));
    MARL_TRY(check_in_france(b));
    for (const LatLon point : via) MARL_TRY(check_in_france(point));
    // The checks on the points run before the query, so a refused request costs no download. The
    // distance is the straight line from A to B, without the detour through `via`.
    if (hypot(LocalFrame::at(a).to_local(b)) > MAX_AB_DISTANCE) {
        const std::string most_km = marl::format("{:.0f}", MAX_AB_DISTANCE / 1000);
        return geo_refusal(marl::format("A et B à plus de {} km l'un de l'autre", most_km),
                           {RouteRefusal::Kind::too_far, {}, {most_km}});
    }

    std::vector<LatLon> points{a};
    points.insert(points.end(), via.begin(), via.end());
    points.push_back(b);
    MARL_TRY(auto ways, overpass_fetch(context, roads_in_box_query(search_box(points))));
    MARL_TRY(auto path, shortest_path(ways, points));
    return RoutedPath{std::move(path), std::move(ways)};
}

GeoResult<RoutedPath> route_along_ways(const GeoContext& context, std::span<const int64_t> ids) {
    // `chain_ways` reads the first way unconditionally, so an empty list has to stop here.
    if (ids.empty()) return geo_message("aucune voie");
    MARL_TRY(const auto ways, fetch_ways_in_order(context, ids));
    MARL_TRY(auto path, chain_ways(ways));
    auto nearby = fetch_roads_around(context, path.points);
    return RoutedPath{std::move(path), std::move(nearby)};
}

// Keeps `nodes`, `path.points` and `path.segment_roads` in step, the last one entry shorter, as it
// describes the gaps between points. `path.roads` gets one entry per way, so a segment's value
// indexes both the ways and the roads. The ways must not be empty, and a geometry must match its
// nodes one to one.
GeoResult<RoadPath> chain_ways(std::span<const Element> ways) {
    RoadPath path;
    std::vector<int64_t> nodes;
    // Appends a way from one of its ends; all but the first way start on the last point of the chain.
    const auto append = [&](size_t index, bool reversed) {
        const Element& way = ways[index];
        for (size_t i = index == 0 ? 0 : 1; i < way.nodes.size(); ++i) {
            const size_t at = reversed ? way.nodes.size() - 1 - i : i;
            nodes.push_back(way.nodes[at]);
            path.points.push_back(way.geometry[at]);
        }
        // Resizing fills just the new segments with this way's index. A way of 4 nodes followed by
        // one of 3 gives 6 points and the segments 0, 0, 0, 1, 1.
        path.segment_roads.resize(nodes.size() - 1, index);
        path.roads.push_back(osm_road(way));
    };

    const auto& first = ways.front().nodes;
    // The first way is turned round if the second touches its start but not its end: A-B-C
    // followed by A-D is driven C-B-A-D. If the second touches neither end, the first keeps its
    // direction and the joint is searched along it.
    append(0, ways.size() > 1 && !is_end_of(ways[1], first.back()) && is_end_of(ways[1], first.front()));
    size_t previous_joint = 0;
    for (size_t k = 1; k < ways.size(); ++k) {
        // The search runs backwards from the end of the chain, so the joint that keeps the most of
        // the previous way wins. It stops at that way's own start, so earlier ways are never cut.
        size_t joint = nodes.size() - 1;
        while (joint > previous_joint && !is_end_of(ways[k], nodes[joint])) --joint;
        if (!is_end_of(ways[k], nodes[joint])) {
            return geo_message(
                marl::format("la voie {} ne touche par aucun de ses bouts la voie {}", ways[k].id, ways[k - 1].id));
        }
        // Cutting here would leave the previous way without a segment, though it was asked for.
        if (joint == previous_joint) {
            return geo_message(marl::format("la voie {} part du début de la voie {} : celle-ci serait parcourue à vide",
                                            ways[k].id, ways[k - 1].id));
        }
        // Drops what lies beyond the joint: if the chain is A-B-C and the next way leaves from B,
        // C goes and one segment remains.
        nodes.resize(joint + 1);
        path.points.resize(joint + 1);
        path.segment_roads.resize(joint);
        // The way is reversed when the joint is not its first node. A closed way, with the same
        // node at both ends, therefore runs forwards.
        append(k, nodes[joint] != ways[k].nodes.front());
        previous_joint = joint;
    }
    return path;
}

}  // namespace marl::geo
