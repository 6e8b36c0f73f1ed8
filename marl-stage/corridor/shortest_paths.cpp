/*
 * Runs Dijkstra's algorithm from many sources at once, leaving outdated entries in the heap
 * instead of updating them.
 */
#include "marl-stage/corridor/shortest_paths.hpp"

#include <algorithm>
#include <queue>

namespace marl::stage {

std::vector<double> distances_from(const std::vector<bool>& is_source, std::vector<GraphEdge> edges, double limit) {
    using Reached = std::pair<double, uint32_t>;
    std::priority_queue<Reached, std::vector<Reached>, std::greater<>> queue;
    std::vector<double> distances(is_source.size(), infinity);
    const auto reach = [&](uint32_t node, double distance) {
        // Lengths must not be negative: a node taken from the queue is treated as final.
        if (distance > limit || distance >= distances[node]) return;
        distances[node] = distance;
        queue.emplace(distance, node);
    };

    // The equal_range lookup below needs the edges grouped by their start.
    std::ranges::stable_sort(edges, {}, &GraphEdge::from);
    for (size_t node = 0; node < is_source.size(); ++node) {
        if (is_source[node]) distances[node] = 0;
    }
    // Sources are never queued; their outgoing edges are followed here once, after every source
    // has its 0.
    for (const GraphEdge& edge : edges) {
        if (is_source[edge.from]) reach(edge.to, edge.length);
    }
    while (!queue.empty()) {
        const auto [distance, node] = queue.top();
        queue.pop();
        // A shorter path was found after this entry was queued.
        if (distance > distances[node]) continue;
        for (const GraphEdge& edge : std::ranges::equal_range(edges, node, {}, &GraphEdge::from)) {
            reach(edge.to, distance + edge.length);
        }
    }
    return distances;
}

}  // namespace marl::stage
