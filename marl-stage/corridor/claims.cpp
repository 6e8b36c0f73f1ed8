/*
 * Settles which road owns the ground at a point by comparing how far the point lies past the edge
 * of each road near it. `lateral_reach` searches outwards with that test, while
 * `upper_road_margin` widens an edge near a road that gives way and `beside_lower_road` asks, from
 * a point, whether it lies on such a widening. Feet past the end of a piece never count as rivals.
 */
#include "marl-stage/corridor/claims.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double tie_m = 0.05;  // Differences below this settle nothing.
constexpr double corner_radius_m = 4;
constexpr double cos_30_degrees = 0.8660254037844387;

Vec2 position_of(const Axis& axis, const AxisHit& hit) { return axis.position_on(hit.segment, hit.t); }

// A piece can pass the same point twice, so among its hits the one closest along the road to
// `place` is taken. Null when the piece has no hit.
const AxisHit* own_hit(const AxisHits& hits, const RoadPlace& place) {
    const AxisHit* own = nullptr;
    for (const AxisHit& hit : hits) {
        if (hit.piece == place.piece && (!own || std::abs(hit.s - place.s) < std::abs(own->s - place.s))) own = &hit;
    }
    return own;
}

bool share_their_axis(const Axis& axis, const AxisHit& one, const AxisHit& other) {
    const Vec2 gap = position_of(axis, one) - position_of(axis, other);
    return std::abs(gap.x) < tie_m && std::abs(gap.y) < tie_m;
}

}  // namespace

uint8_t level_at(const Axis& axis, const RoadPlace& place) {
    const auto [segment, t] = axis.segment_at(place.piece, place.s);
    return axis.level[t < 0.5 ? segment : segment + 1];
}

bool is_claimed(const Axis& axis, const RoadPlace& place, Vec2 point, Rivals rivals, double radius) {
    const AxisHits hits = axis.nearest(point.x, point.y, radius);
    const AxisHit* own = own_hit(hits, place);
    if (!own) return false;
    const uint8_t level = level_at(axis, place);
    return std::ranges::any_of(hits, [&](const AxisHit& hit) {
        if (&hit == own || hit.beyond > 0) return false;
        if (hit.level < level &&
            (hit.distance <= hit.width / 2 - road_overlap_m || share_their_axis(axis, hit, *own))) {
            return true;
        }
        // A tie stays with the own road: at 1.00 m past its edge, a rival at 0.97 m claims
        // nothing, one at 0.90 m does.
        return (rivals == Rivals::AnyLevel || hit.level == level) && own->past_edge() - tie_m > hit.past_edge();
    });
}

double lateral_reach(const Axis& axis, const RoadPlace& place, Vec2 direction, double low, double high, Rivals rivals) {
    const double search_margin = axis.max_width / 2 + verge_width_m + 1;
    const auto claimed = [&](double offset) {
        return is_claimed(axis, place, place.position + direction * offset, rivals, offset + search_margin);
    };
    // The middle is tried too, since a rival may lie there with free ground beyond it.
    if (!claimed(high) && !claimed((low + high) / 2)) return high;
    // If only the middle was claimed, `high` does not hold yet, but the first step tests that same
    // middle and moves `holds` there. Twelve halvings narrow the range to 1/4096 of its width.
    return max_of(bisect({.holds = high, .fails = low}, 12, claimed).fails - tie_m / 2, low);
}

double upper_road_margin(const Axis& axis, const RoadPlace& place, Vec2 direction, double offset) {
    const uint8_t level = level_at(axis, place);
    double gap = corner_radius_m;
    for (const double further : {0.0, 1.0, 2.0}) {
        const Vec2 probe = place.position + direction * (offset + further);
        for (const AxisHit& hit : axis.nearest(probe.x, probe.y, axis.max_width / 2 + corner_radius_m)) {
            const bool gives_way = hit.piece != place.piece && hit.level >= road_level::giving_way && hit.level > level;
            if (!gives_way || hit.beyond > 0 || length(position_of(axis, hit) - place.position) <= 0.1) continue;
            gap = min_of(gap, hit.past_edge());
        }
    }
    // A negative gap would put a negative number under the root below.
    if (gap <= 0) return verge_width_m;
    // The edge follows a circle of 4 m radius: a gap of 4 m widens it by 0, 2 m by 0.54 and 1 m by
    // 1.35. Below about 0.54 m the cap of 2 m applies.
    return min_of(corner_radius_m - std::sqrt(square(corner_radius_m) - square(corner_radius_m - gap)), verge_width_m);
}

bool beside_lower_road(const Axis& axis, size_t piece, uint8_t level, Vec2 point, std::optional<Vec2> heading) {
    const AxisHits hits = axis.nearest(point.x, point.y, axis.max_width / 2 + verge_width_m);
    return std::ranges::any_of(hits, [&](const AxisHit& hit) {
        if (hit.piece == piece || hit.level >= level || hit.beyond > 0) return false;
        if (hit.past_edge() <= 0 || hit.past_edge() >= verge_width_m) return false;
        if (heading && std::abs(dot(axis.direction_of(hit.segment), *heading)) < cos_30_degrees) return false;
        const RoadPlace foot{hit.piece, hit.s, position_of(axis, hit)};
        // Measured from the lower road's own foot towards the point; dividing by the distance
        // makes the direction a unit vector.
        const double margin = upper_road_margin(axis, foot, (point - foot.position) / hit.distance, hit.width / 2);
        return margin >= verge_width_m - 1e-9 && hit.past_edge() < margin;
    });
}

}  // namespace marl::stage
