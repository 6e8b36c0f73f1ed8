/*
 * Lays a route over the road map and traces, for a short way, the roads that prolong it at either
 * end and those that leave it in between. The ways become a graph with one link per neighbour, and
 * route points are matched to its nodes by exact coordinates. From there `trace_arm` walks the
 * graph, choosing at each node the most natural way on. Continuations come first and enter edges
 * in `used_edges`, which the branch pass reads and extends so that an edge entered there starts no
 * further branch.
 */
#include "marl-geo/route/junctions.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "marl-base/math.hpp"
#include "marl-geo/route/polyline.hpp"

namespace marl::geo {
namespace {

constexpr double continuation_length_m = 100;
constexpr double branch_length_m = 120;
// This is 60 degrees: an end whose best way on turns more sharply gets no continuation.
constexpr double max_continuation_turn = pi / 3;

using NodeId = int64_t;
using StopMap = std::unordered_map<NodeId, size_t>;

struct Edge {
    NodeId from = 0;
    NodeId to = 0;
    size_t way = 0;
};

struct Node {
    Vec2 position;
    std::vector<Edge> links;  ///< One for each neighbour.
};

using NodeGraph = std::unordered_map<NodeId, Node>;

NodeGraph build_node_graph(std::span<const Element> ways, const LocalFrame& frame) {
    NodeGraph graph;
    const auto link = [&](Edge edge) {
        auto& links = graph[edge.from].links;
        // Where two ways share a segment, the first one keeps the link, so a neighbour is not
        // offered twice.
        if (std::ranges::find(links, edge.to, &Edge::to) == links.end()) links.push_back(edge);
    };
    for (size_t w = 0; w < ways.size(); ++w) {
        const auto& nodes = ways[w].nodes;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // The node must exist with its position before `link` runs, whose `operator[]` would
            // otherwise create it at a default one.
            graph.try_emplace(nodes[i], Node{frame.to_local(ways[w].geometry[i]), {}});
            if (i == 0 || nodes[i] == nodes[i - 1]) continue;
            link({nodes[i], nodes[i - 1], w});
            link({nodes[i - 1], nodes[i], w});
        }
    }
    return graph;
}

/// The node that each point is, if it is one: snapped points and drawn points are not.
std::vector<std::optional<NodeId>> nodes_at(std::span<const LatLon> points, std::span<const Element> ways) {
    const auto bits = [](LatLon point) {
        return std::pair(std::bit_cast<uint64_t>(point.lat), std::bit_cast<uint64_t>(point.lon));
    };
    // Keyed by the bits of both coordinates, so only exact copies match. The points are entered
    // first and the ways then fill in the ids; of several nodes at one place, the first keeps it.
    std::map<std::pair<uint64_t, uint64_t>, std::optional<NodeId>> node_at;
    for (const LatLon point : points) node_at[bits(point)];
    for (const Element& way : ways) {
        for (size_t i = 0; i < way.nodes.size(); ++i) {
            const auto found = node_at.find(bits(way.geometry[i]));
            if (found != node_at.end() && !found->second) found->second = way.nodes[i];
        }
    }
    std::vector<std::optional<NodeId>> nodes;
    for (const LatLon point : points) nodes.push_back(node_at[bits(point)]);
    return nodes;
}

std::vector<Edge> links_except(const Node& node, std::optional<NodeId> neighbour) {
    std::vector<Edge> links = node.links;
    // An empty `neighbour` equals no id, so nothing is removed then.
    std::erase_if(links, [&](const Edge& edge) { return edge.to == neighbour; });
    return links;
}

struct Heading {
    Edge edge;
    double turn = 0;  ///< Radians, absolute.
};

/// Where a driver would go on: along the same way if it goes on, else wherever is straightest.
template <class SameWay>
std::optional<Heading> natural_way_on(const NodeGraph& graph, std::span<const Edge> options, Vec2 position,
                                      Vec2 direction, SameWay same_way) {
    std::optional<Heading> best;
    // `false` sorts before `true`, so the same way wins whatever its angle: at 1.2 rad it still
    // ranks ahead of another way at 0.1. The turn decides only between equals.
    const auto rank = [&](const Heading& heading) { return std::pair(!same_way(heading.edge.way), heading.turn); };
    for (const Edge& edge : options) {
        const Vec2 onwards = graph.at(edge.to).position - position;
        // Needs no unit vectors: direction (1, 0) and onwards (0, 5) give cross 5 and dot 0, hence
        // pi / 2. Zero is straight on, pi is straight back.
        const Heading heading{edge, std::abs(std::atan2(cross(direction, onwards), dot(direction, onwards)))};
        if (!best || rank(heading) < rank(*best)) best = heading;
    }
    return best;
}

struct ArmTrace {
    std::vector<Vec2> points;
    std::optional<size_t> back;  ///< The value of the stop at which the walk ended.
    Edge last;
};

/// Walks from `start` along `edge` and onwards, for `limit_m` or up to a stop, a dead end or a loop.
ArmTrace trace_arm(const NodeGraph& graph, Vec2 start, Edge edge, double limit_m, const StopMap& stops) {
    ArmTrace trace{{start}, std::nullopt, edge};
    std::set<NodeId> visited;
    for (double walked_m = 0;;) {
        const Node& node = graph.at(trace.last.to);
        const Vec2 previous = trace.points.back();
        const double stride_m = distance(node.position, previous);
        if (walked_m + stride_m >= limit_m) {
            // Cuts the last stride so that the line ends at the limit: with 80 m walked, a stride
            // of 50 m and a limit of 120 m, the point lies 0.8 of the way along. The floor avoids
            // a division by zero.
            trace.points.push_back(mix(previous, node.position, (limit_m - walked_m) / max_of(stride_m, 1e-9)));
            return trace;
        }
        if (stride_m > 1e-6) {
            trace.points.push_back(node.position);
            walked_m += stride_m;
        }
        // Checked after the node's point is added, so that a line which comes back ends on the
        // route itself.
        if (const auto stop = stops.find(trace.last.to); stop != stops.end()) trace.back = stop->second;
        if (trace.back || !visited.insert(trace.last.to).second) return trace;

        const auto next = natural_way_on(graph, links_except(node, trace.last.from), node.position,
                                         node.position - previous, [&](size_t way) { return way == trace.last.way; });
        if (!next) return trace;
        trace.last = next->edge;
    }
}

/// A route laid over the map, and the edges that already belong to an arm.
struct JunctionSearch {
    std::span<const Element> ways;
    const RoadPath& route;
    const LocalFrame& frame;
    NodeGraph graph;
    std::vector<Vec2> points;
    std::vector<std::optional<NodeId>> nodes;
    std::set<std::pair<NodeId, NodeId>> used_edges;
};

bool same_road(const JunctionSearch& search, size_t segment, size_t way) {
    const OsmRoad& road = search.route.roads[search.route.segment_roads[segment]];
    const Element& element = search.ways[way];
    // OSM often splits one road into several ways, so a matching name counts as well as a matching
    // id. A road without a name matches by id alone.
    return road.id == element.id || (road.name && element.label() == *road.name);
}

/// For a route that ends between two nodes of `way`: that segment, pointing away from the route.
Edge edge_past_end(JunctionSearch& search, size_t way, Vec2 end, Vec2 outwards) {
    const Element& element = search.ways[way];
    const size_t segment = project_on_polyline(search.frame.to_local(element.geometry), end)->segment;
    const NodeId a = element.nodes[segment];
    const NodeId b = element.nodes[segment + 1];
    // The route's end is no node here, so `add_branches` at a node beside it cannot tell by the
    // neighbour that this segment is the route's own. Entering both directions keeps it from being
    // traced as a branch.
    search.used_edges.insert({{a, b}, {b, a}});
    return dot(search.graph.at(b).position - end, outwards) > 0 ? Edge{a, b, way} : Edge{b, a, way};
}

std::optional<JunctionCandidate> find_continuation(JunctionSearch& search, ArmKind kind) {
    // `end` is the outermost point and `inner` its neighbour; the smaller index is also that of
    // the segment between them. Of 5 points, the finish has end 4, inner 3 and segment 3.
    const size_t end = kind == ArmKind::Avant ? 0 : search.points.size() - 1;
    const size_t inner = kind == ArmKind::Avant ? 1 : end - 1;
    const int64_t way_id = search.route.roads[search.route.segment_roads[std::min(end, inner)]].id;
    const auto way = std::ranges::find(search.ways.rbegin(), search.ways.rend(), way_id, &Element::id);
    if (way == search.ways.rend()) return std::nullopt;

    const Vec2 position = search.points[end];
    const Vec2 outwards = position - search.points[inner];
    const auto node = search.nodes[end];
    const auto way_index = static_cast<size_t>(&*way - search.ways.data());
    const std::vector<Edge> options = node ? links_except(search.graph.at(*node), search.nodes[inner])
                                           : std::vector{edge_past_end(search, way_index, position, outwards)};
    const auto best = natural_way_on(search.graph, options, position, outwards,
                                     [&](size_t option) { return search.ways[option].id == way_id; });
    // Written as a negated `<=` so that a turn that is NaN is refused too.
    if (!best || !(best->turn <= max_continuation_turn)) return std::nullopt;

    // Keeps this edge from turning up again as a branch at the same end; `edge_past_end` sees to
    // it when the end is no node.
    if (node) search.used_edges.emplace(*node, best->edge.to);
    // No stops are passed, so a continuation has no `back` to report.
    ArmTrace trace = trace_arm(search.graph, position, best->edge, continuation_length_m, {});
    return JunctionCandidate{kind, end, std::nullopt, std::nullopt, best->edge.way, std::move(trace.points)};
}

void add_branches(std::vector<JunctionCandidate>& candidates, JunctionSearch& search, size_t at,
                  const StopMap& route_nodes) {
    const bool has_before = at > 0;
    const bool has_after = at + 1 < search.points.size();
    for (const Edge& edge : search.graph.at(*search.nodes[at]).links) {
        if ((has_before && edge.to == search.nodes[at - 1]) || (has_after && edge.to == search.nodes[at + 1])) continue;
        // Tests and claims the edge in one go; it fails for edges of a continuation or of a branch
        // that came back here.
        if (!search.used_edges.emplace(edge.from, edge.to).second) continue;

        ArmTrace trace = trace_arm(search.graph, search.points[at], edge, branch_length_m, route_nodes);
        // A road that joins the route at both ends must not be traced again from the other one.
        if (trace.back) search.used_edges.emplace(trace.last.to, trace.last.from);

        const bool before = has_before && same_road(search, at - 1, edge.way);
        const bool after = has_after && same_road(search, at, edge.way);
        std::optional<ArmKind> continues;
        // A match on one side only means that the branch prolongs that part: if the route arrives
        // on road X and turns off onto Y, a branch along X gives `Avant`. With both or neither, it
        // stays empty.
        if (before != after) continues = before ? ArmKind::Avant : ArmKind::Apres;
        candidates.push_back({ArmKind::Embranchement, at, trace.back, continues, edge.way, std::move(trace.points)});
    }
}

}  // namespace

std::vector<JunctionCandidate> find_junctions(std::span<const Element> ways, const RoadPath& route,
                                              const LocalFrame& frame) {
    if (route.points.size() < 2) return {};
    JunctionSearch search{
        ways, route, frame, build_node_graph(ways, frame), frame.to_local(route.points), nodes_at(route.points, ways),
        {}};

    std::vector<JunctionCandidate> candidates;
    for (const ArmKind kind : {ArmKind::Avant, ArmKind::Apres}) {
        if (auto continuation = find_continuation(search, kind)) candidates.push_back(std::move(*continuation));
    }
    StopMap route_nodes;
    for (size_t i = 0; i < search.nodes.size(); ++i) {
        // A node met twice keeps its last index. The map must be complete before a branch is
        // traced, since the branch may come back at a later route point.
        if (search.nodes[i]) route_nodes[*search.nodes[i]] = i;
    }
    for (size_t i = 0; i < search.nodes.size(); ++i) {
        if (search.nodes[i]) add_branches(candidates, search, i, route_nodes);
    }
    return candidates;
}

}  // namespace marl::geo
