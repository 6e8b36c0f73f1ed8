/*
 * Finds the shortest line through an ordered list of points along a set of map ways. Points and
 * ways are put into one local frame in metres, each point is projected onto a way segment, and the
 * ways become an undirected graph with the projections appended as extra nodes. One search runs
 * between each two successive points, and the joined steps are checked before they become
 * coordinates with a road index per segment. A failure on the way comes back as a refusal with a
 * French message and a kind.
 */
#include "marl-geo/route/graph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <queue>
#include <unordered_map>

#include "marl-geo/route/polyline.hpp"

namespace marl::geo {
namespace {

constexpr double max_snap_distance_m = 300;
constexpr double min_path_length_m = 1;
constexpr double same_place_m = 1e-6;

/// A node, and the way by which it is reached.
struct Step {
    // In `RoadGraph::edges` this is the neighbour, in a path the node just reached, but in
    // `came_from` of `search_leg` the node before.
    size_t node = 0;
    size_t way = 0;
};

/// The nodes of the ways, then one node for each snapped point.
struct RoadGraph {
    std::vector<LatLon> coordinates;
    std::vector<Vec2> positions;
    std::vector<std::vector<Step>> edges;
    // Snap nodes are added last and in point order, so point k is node `first_snap + k`;
    // `join_legs` relies on this.
    size_t first_snap = 0;

    size_t add_node(const LocalFrame& frame, LatLon point) {
        coordinates.push_back(point);
        positions.push_back(frame.to_local(point));
        edges.emplace_back();
        return edges.size() - 1;
    }

    void connect(size_t a, size_t b, size_t way) {
        edges[a].push_back({b, way});
        edges[b].push_back({a, way});
    }

    [[nodiscard]] double length(size_t a, size_t b) const { return distance(positions[a], positions[b]); }
};

GeoResult<Projection> snap_point(std::span<const std::vector<Vec2>> polylines, std::span<const Vec2> points,
                                 size_t index) {
    const auto snap = project_on_segment(polylines, points[index]);
    // No projection at all is refused like one that is too far; exactly 300 m is still accepted.
    if (snap && snap->distance <= max_snap_distance_m) return *snap;
    const std::string label = index == 0                   ? "départ"
                              : index + 1 == points.size() ? "arrivée"
                                                           : marl::format("point de passage {}", index);
    const std::string most_m = marl::format("{:.0f}", max_snap_distance_m);
    return geo_refusal(marl::format("{} : aucune voie roulable à moins de {} m", label, most_m),
                       {RouteRefusal::Kind::far_from_roads, {index}, {most_m}});
}

GeoResult<std::vector<Projection>> snap_points(std::span<const Element> ways, const LocalFrame& frame,
                                               std::span<const LatLon> points) {
    std::vector<std::vector<Vec2>> polylines;
    for (const Element& way : ways) polylines.push_back(frame.to_local(way.geometry));
    const std::vector<Vec2> local = frame.to_local(points);
    std::vector<Projection> snaps;
    for (size_t i = 0; i < local.size(); ++i) {
        MARL_TRY(const Projection snap, snap_point(polylines, local, i));
        snaps.push_back(snap);
    }
    return snaps;
}

RoadGraph build_graph(std::span<const Element> ways, const LocalFrame& frame, std::span<const Projection> snaps) {
    RoadGraph graph;
    std::unordered_map<int64_t, size_t> node_of_id;
    for (size_t w = 0; w < ways.size(); ++w) {
        const Element& way = ways[w];
        for (size_t i = 0; i < way.nodes.size(); ++i) {
            // Ways that meet share a node id, and reusing the node is what joins them; ways that
            // merely cross on the map stay unconnected. The first way to list an id sets its
            // coordinates.
            if (!node_of_id.contains(way.nodes[i])) node_of_id[way.nodes[i]] = graph.add_node(frame, way.geometry[i]);
            if (i > 0) graph.connect(node_of_id[way.nodes[i - 1]], node_of_id[way.nodes[i]], w);
        }
    }
    graph.first_snap = graph.edges.size();
    for (size_t k = 0; k < snaps.size(); ++k) {
        const auto [w, segment, t, away] = snaps[k];
        const LatLon from = ways[w].geometry[segment];
        const LatLon to = ways[w].geometry[segment + 1];
        const size_t node =
            graph.add_node(frame, {from.lat + t * (to.lat - from.lat), from.lon + t * (to.lon - from.lon)});
        graph.connect(node, node_of_id[ways[w].nodes[segment]], w);
        graph.connect(node, node_of_id[ways[w].nodes[segment + 1]], w);
        // Points on one segment also need a direct edge. With snaps 30 m and 40 m along a 100 m
        // segment, the path between them would otherwise run through an end: 70 m instead of 10 m.
        for (size_t j = 0; j < k; ++j) {
            if (snaps[j].polyline == w && snaps[j].segment == segment) graph.connect(node, graph.first_snap + j, w);
        }
    }
    return graph;
}

/// Dijkstra's search: the steps after `source` up to `target`, or none when they are not connected.
std::optional<std::vector<Step>> search_leg(const RoadGraph& graph, size_t source, size_t target) {
    using Entry = std::pair<double, size_t>;
    std::vector<double> costs(graph.edges.size(), std::numeric_limits<double>::infinity());
    std::vector<Step> came_from(graph.edges.size());
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    costs[source] = 0;
    open.emplace(0, source);
    // The target's cost is final once it tops the queue, as lengths are never negative, so the
    // search can stop there.
    while (!open.empty() && open.top().second != target) {
        const auto [cost, node] = open.top();
        open.pop();
        // A node is queued again whenever its cost drops, and the old entries stay; those are
        // skipped here.
        if (cost > costs[node]) continue;
        for (const Step edge : graph.edges[node]) {
            const double reached = cost + graph.length(node, edge.node);
            if (!(reached < costs[edge.node])) continue;
            costs[edge.node] = reached;
            came_from[edge.node] = {node, edge.way};
            open.emplace(reached, edge.node);
        }
    }
    if (!std::isfinite(costs[target])) return std::nullopt;

    std::vector<Step> leg;
    // The source is left out: it already ends the leg before, so `join_legs` can append without
    // doubling it.
    for (size_t node = target; node != source; node = came_from[node].node) {
        leg.push_back({node, came_from[node].way});
    }
    std::ranges::reverse(leg);
    return leg;
}

/// The whole path, starting with snapped A.
GeoResult<std::vector<Step>> join_legs(const RoadGraph& graph, size_t leg_count) {
    // Way 0 is a filler: no way leads to the first step, and `to_road_path` reads ways from the
    // second step on.
    std::vector<Step> steps{{graph.first_snap, 0}};
    for (size_t i = 0; i < leg_count; ++i) {
        const auto leg = search_leg(graph, graph.first_snap + i, graph.first_snap + i + 1);
        if (!leg && leg_count == 1) {
            return geo_refusal("aucun chemin roulable de A à B dans la carte (boîte A-B élargie d'1 km)",
                               {RouteRefusal::Kind::no_path});
        }
        if (!leg) {
            return geo_refusal(marl::format("aucun chemin roulable du point {} au point {} dans la carte", i, i + 1),
                               {RouteRefusal::Kind::no_path_between, {i, i + 1}});
        }
        steps.insert(steps.end(), leg->begin(), leg->end());
    }
    return steps;
}

/// Refuses a path that comes back to a node, or that goes nowhere.
GeoResult<> check_path(const RoadGraph& graph, std::span<const Step> steps) {
    // The distance driven at the first visit to each node. A node met at 120 m and again at 180 m
    // differs by 60 m and is refused; a first visit compares with itself and gives 0.
    std::unordered_map<size_t, double> first_seen_m;
    double driven_m = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) driven_m += graph.length(steps[i - 1].node, steps[i].node);
        // A via point right on a junction is reached and left without moving: that is no second visit.
        if (driven_m - first_seen_m.try_emplace(steps[i].node, driven_m).first->second < same_place_m) continue;
        const LatLon place = graph.coordinates[steps[i].node];
        return geo_refusal(
            marl::format("le chemin repasse par ({:.5f}, {:.5f}) : un point de passage est hors du tracé", place.lat,
                         place.lon),
            {RouteRefusal::Kind::turns_back});
    }
    // Also catches a start and finish that snap to one spot, where no node is visited twice.
    if (driven_m < min_path_length_m) {
        return geo_refusal("A et B sont au même endroit de la route", {RouteRefusal::Kind::same_place});
    }
    return {};
}

RoadPath to_road_path(const RoadGraph& graph, std::span<const Step> steps, std::span<const Element> ways) {
    RoadPath path;
    // Coordinates are copied, not converted back from the local frame, so points on map nodes stay
    // equal to the map's bit for bit, as `find_junctions` needs.
    path.points.push_back(graph.coordinates[steps.front().node]);
    std::unordered_map<size_t, size_t> road_of_way;
    for (size_t i = 1; i < steps.size(); ++i) {
        // A dropped step adds neither a point nor a segment, which keeps `segment_roads` one
        // shorter than `points`.
        if (graph.length(steps[i - 1].node, steps[i].node) < same_place_m) continue;
        // Steps on ways 7, 7, 3, 7 give `roads` for 7 and 3, and `segment_roads` 0, 0, 1, 0.
        const auto [road, is_new] = road_of_way.try_emplace(steps[i].way, path.roads.size());
        if (is_new) path.roads.push_back(osm_road(ways[steps[i].way]));
        path.points.push_back(graph.coordinates[steps[i].node]);
        path.segment_roads.push_back(road->second);
    }
    return path;
}

}  // namespace

GeoResult<RoadPath> shortest_path(std::span<const Element> ways, std::span<const LatLon> points) {
    // `points` must not be empty: the frame is laid at the first one, and the number of legs is
    // the size less one.
    const LocalFrame frame = LocalFrame::at(points.front());
    MARL_TRY(const auto snaps, snap_points(ways, frame, points));
    const RoadGraph graph = build_graph(ways, frame, snaps);
    MARL_TRY(const auto steps, join_legs(graph, points.size() - 1));
    MARL_TRY(check_path(graph, steps));
    return to_road_path(graph, steps, ways);
}

std::string dominant_highway(std::span<const size_t> segment_roads, std::span<const OsmRoad> roads,
                             std::span<const Vec2> points) {
    // The map is sorted and `max_element` keeps the first of equals, so on a tie the
    // alphabetically first class wins. With no segments the result is an empty string.
    std::map<std::string_view, double> lengths;
    for (size_t i = 0; i < segment_roads.size(); ++i) {
        lengths[roads[segment_roads[i]].highway] += distance(points[i + 1], points[i]);
    }
    const auto longest = std::ranges::max_element(lengths, {}, [](const auto& entry) { return entry.second; });
    return longest == lengths.end() ? std::string() : std::string(longest->first);
}

}  // namespace marl::geo
