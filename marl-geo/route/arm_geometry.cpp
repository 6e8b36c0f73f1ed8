/*
 * Turns junction candidates into smooth plan lines glued onto the axis, and later cuts or drops
 * the finished arms that run into a road already laid. Both stages rest on the nearest foot on the
 * axis, whose fractional station index also looks up the half width of the carriageway there.
 * Glueing fades out along the line, so an arm meets the axis exactly and keeps its traced course
 * further away. Placing depends on order, because each arm kept becomes an obstacle for those
 * after it.
 */
#include "marl-geo/route/arm_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/math.hpp"
#include "marl-geo/route/polyline.hpp"

namespace marl::geo {
namespace {

constexpr double arm_sigma = 2.5;
constexpr double min_traced_length_m = 4;
constexpr double glue_length_m = 20;
constexpr double min_departure_m = 3;  // Beyond the edge of the carriageway.

constexpr double verge_m = 4;  // Room between two roads, and a spare metre.
constexpr double spare_m = 1;
constexpr size_t rejoining_points = 21;  // The end of an arm that is meant to come back is not examined.
constexpr double min_placed_length_m = 15;

/// Bends the start of a continuation onto the straight line that prolongs the axis from `end`.
void glue_continuation(std::span<Vec2> points, std::span<const double> lengths, const AxisPoint& end, double sense) {
    // A quarter turn of the normal gives the direction of the axis; `sense` is -1 at the start of
    // the road and 1 at its end, so that the line leads away from the road in both cases.
    const Vec2 outwards = Vec2{end.ny, -end.nx} * sense;
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point lands exactly on `end`, a point 10 m along is an even mix of the traced
        // and the straight line, and from 20 m on the trace is untouched.
        const double weight = fade(lengths[i] / glue_length_m);
        points[i] = points[i] * (1 - weight) + (end.position() + outwards * lengths[i]) * weight;
    }
}

/// Shifts the line around its point `end` so that this point lies on the axis.
void glue_branch_end(std::span<Vec2> points, std::span<const double> lengths, size_t end,
                     std::span<const AxisPoint> stations) {
    // Taken once before the loop, because the loop also moves `points[end]`, from which the shift
    // is measured.
    const Vec2 shift = nearest_axis_foot(stations, points[end]).point - points[end];
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = points[i] + shift * fade(std::abs(lengths[i] - lengths[end]) / glue_length_m);
    }
}

// Negative on the carriageway itself: 5 m from the axis with a half width of 3 m gives 2, and 1 m
// from the axis gives -2.
double beyond_carriageway_m(Vec2 point, std::span<const AxisPoint> stations, std::span<const double> half_widths) {
    const AxisFoot foot = nearest_axis_foot(stations, point);
    return foot.distance - value_at_position(half_widths, foot.position);
}

std::optional<ArmGeometry> build_arm(const JunctionCandidate& candidate, std::span<const Element> ways,
                                     std::span<const AxisPoint> stations, std::span<const double> half_widths) {
    if (candidate.points.size() < 2) return std::nullopt;
    std::vector<Vec2> points = smooth_polyline(resample_polyline(candidate.points).points, arm_sigma);
    // Measured before any glueing, and used for both ends, so the fades follow distances along the
    // smoothed trace rather than along the shifted line.
    const std::vector<double> lengths = cumulative_lengths(points);
    if (lengths.back() < min_traced_length_m) return std::nullopt;

    switch (candidate.kind) {
        case ArmKind::Avant: glue_continuation(points, lengths, stations.front(), -1); break;
        case ArmKind::Apres: glue_continuation(points, lengths, stations.back(), 1); break;
        case ArmKind::Embranchement: glue_branch_end(points, lengths, 0, stations); break;
    }
    // Runs after the start is glued, and bends the far end onto the axis in the same way.
    if (candidate.back) glue_branch_end(points, lengths, points.size() - 1, stations);

    const auto curve = Curve::through(std::move(points));
    if (!curve) return std::nullopt;
    ArmGeometry arm{candidate.kind, candidate.back.has_value(), candidate.continues, curve->sample_points(),
                    osm_road(ways[candidate.way])};
    const auto departs = [&](const AxisPoint& station) {
        return beyond_carriageway_m(station.position(), stations, half_widths) >= min_departure_m;
    };
    // One station at least 3 m beyond the edge is enough to keep a branch. Continuations skip the
    // test, since they prolong the road instead of leaving it sideways.
    if (arm.kind == ArmKind::Embranchement && std::ranges::none_of(arm.stations, departs)) return std::nullopt;
    return arm;
}

std::vector<Vec2> plan_view(const Arm& arm) {
    std::vector<Vec2> line;
    for (const Vec3& point : arm.center) line.push_back(point.xy());
    return line;
}

/// An arm that is already laid, which later ones must keep clear of.
struct PlacedLine {
    std::vector<Vec2> points;
    double half_width_m = 0;
};

/// The first point at which the arm, having once been clear of every road, is no longer.
std::optional<size_t> first_intrusion(const Arm& arm, std::span<const PlacedLine> placed,
                                      std::span<const AxisPoint> stations, std::span<const double> half_widths) {
    // An arm of 100 points that comes back is examined over its first 79; one of 21 points or
    // fewer is not examined at all and so is never cut.
    const size_t examined = arm.center.size() - (arm.back ? std::min(arm.center.size(), rejoining_points) : 0);
    // An arm starts on the road, so being too close only counts once it has been clear. An arm
    // that never gets clear gives no intrusion.
    bool was_clear = false;
    for (size_t i = 0; i < examined; ++i) {
        const Vec2 point = arm.center[i].xy();
        double gap_m = beyond_carriageway_m(point, stations, half_widths);
        for (const PlacedLine& other : placed) {
            const auto nearest = project_on_polyline(other.points, point);
            if (nearest) gap_m = min_of(gap_m, nearest->distance - other.half_width_m);
        }
        // An arm 4 m wide is clear only where the gap from its centre line to the nearest road
        // edge exceeds 2 + 4 + 1 = 7 m.
        const bool clear = gap_m - arm.width * 0.5 - verge_m - spare_m > 0;
        if (was_clear && !clear) return i;
        was_clear = clear;
    }
    return std::nullopt;
}

void cut_short(Arm& arm, size_t count) {
    if (count >= arm.center.size()) return;
    arm.center.resize(count);
    // The smaller size keeps a bank series that is already shorter from being padded with zeros.
    arm.bank.resize(std::min(arm.bank.size(), count));
    // The end that met the axis has been cut off, so the arm no longer comes back.
    arm.back.reset();
}

}  // namespace

std::vector<ArmGeometry> build_arms(std::span<const JunctionCandidate> candidates, std::span<const Element> ways,
                                    std::span<const AxisPoint> stations, std::span<const double> half_widths) {
    std::vector<ArmGeometry> arms;
    for (const JunctionCandidate& candidate : candidates) {
        if (auto arm = build_arm(candidate, ways, stations, half_widths)) arms.push_back(std::move(*arm));
    }
    return arms;
}

std::vector<Vec2> network_positions(std::span<const AxisPoint> stations, std::span<const ArmGeometry> arms) {
    std::vector<Vec2> positions = station_positions(stations);
    for (const ArmGeometry& arm : arms) {
        for (const AxisPoint& station : arm.stations) positions.push_back(station.position());
    }
    return positions;
}

std::vector<Arm> place_arms(std::vector<Arm> arms, std::span<const AxisPoint> stations,
                            std::span<const double> half_widths) {
    std::vector<Arm> kept;
    std::vector<PlacedLine> placed;
    for (Arm& arm : arms) {
        if (const auto intrusion = first_intrusion(arm, placed, stations, half_widths)) {
            // Two points are the least that still make a line with a length, even when the
            // intrusion is at index 1.
            cut_short(arm, std::max<size_t>(*intrusion, 2));
        }
        std::vector<Vec2> line = plan_view(arm);
        const bool long_enough = line.size() >= 2 && cumulative_lengths(line).back() >= min_placed_length_m;
        // An arm with `continues` set stays however short it is. One dropped here never enters
        // `placed`, so it does not block later arms.
        if (!long_enough && !arm.continues) continue;
        placed.push_back({std::move(line), arm.width * 0.5});
        kept.push_back(std::move(arm));
    }
    return kept;
}

AxisFoot nearest_axis_foot(std::span<const AxisPoint> stations, Vec2 point) {
    AxisFoot nearest{0, stations.front().position(), std::numeric_limits<double>::max()};
    for (size_t i = 0; i + 1 < stations.size(); ++i) {
        const Vec2 start = stations[i].position();
        const Vec2 along = stations[i + 1].position() - start;
        const Vec2 offset = point - start;
        // Nearly every segment of a long axis is out of reach along x or y alone.
        if (std::abs(offset.x) - std::abs(along.x) > nearest.distance) continue;
        // The foot lies within |along.y| of the start, so the difference is a lower bound of the
        // distance. With an offset of 50 m, a segment extending 1 m and a best of 20 m, 49 > 20
        // rules the segment out.
        if (std::abs(offset.y) - std::abs(along.y) > nearest.distance) continue;
        // The tiny divisor covers two stations at the same place, where t becomes 0; the clamp
        // keeps the foot on the segment.
        const double t = clamp(dot(offset, along) / max_of(dot(along, along), 1e-12), 0.0, 1.0);
        const Vec2 foot = start + along * t;
        const double away = distance(foot, point);
        // A quarter of the way along segment 4 gives position 4.25. On a tie the earlier segment
        // wins.
        if (away < nearest.distance) nearest = {static_cast<double>(i) + t, foot, away};
    }
    return nearest;
}

size_t nearest_point_index(std::span<const AxisPoint> stations, Vec2 point) {
    const double position = nearest_axis_foot(stations, point).position;
    return std::min(round_to<size_t>(position), stations.size() - 1);
}

double value_at_position(std::span<const double> values, double position) {
    if (values.size() < 2) return values.front();
    // The cap leaves a right-hand neighbour at the last station: with 10 values, position 9 uses i
    // = 8 and a fraction of 1, which gives `values[9]`. At least one value is required.
    const size_t i = std::min(to_int<size_t>(position), values.size() - 2);
    return values[i] + (values[i + 1] - values[i]) * clamp(position - static_cast<double>(i), 0.0, 1.0);
}

double fade(double x) { return 1 - smoothstep(x); }

}  // namespace marl::geo
