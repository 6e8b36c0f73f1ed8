/*
 * Finds whether a point is enclosed by summing the directed edges that pass it on the side of
 * growing x. Edges are filed by bands of y, so that a query reads the edges of one band only.
 */
#include "marl-stage/terrain/winding.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr int64_t band_height = 5000;

}  // namespace

WindingIndex::WindingIndex(std::span<const Segment> edges) {
    if (!edges.empty()) lowest_y_ = edges[0].from.y;
    for (const Segment& edge : edges) lowest_y_ = std::min({lowest_y_, edge.from.y, edge.to.y});
    for (const Segment& edge : edges) {
        const auto [low, high] = std::minmax(edge.from.y, edge.to.y);
        // A level edge can never pass the height test in `covers`.
        if (low == high) continue;
        const auto first = static_cast<size_t>((low - lowest_y_) / band_height);
        const auto last = static_cast<size_t>((high - lowest_y_) / band_height);
        if (last >= bands_.size()) bands_.resize(last + 1);
        for (size_t band = first; band <= last; ++band) bands_[band].push_back(edge);
    }
}

bool WindingIndex::covers(Vec2 point) const {
    const auto band = to_int<size_t>((point.y - static_cast<double>(lowest_y_)) / band_height);
    if (band >= bands_.size()) return false;
    int winding = 0;
    for (const Segment& edge : bands_[band]) {
        const Vec2 from = to_vec2(edge.from);
        const Vec2 to = to_vec2(edge.to);
        const bool rises = from.y <= point.y;
        // An end at exactly the point's height counts as below it, so a corner where two rising
        // edges meet is counted once, not twice.
        if (rises == (to.y <= point.y)) continue;
        if ((cross(to - from, point - from) > 0) == rises) winding += rises ? 1 : -1;
    }
    return winding != 0;
}

}  // namespace marl::stage
