#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {
namespace {

constexpr double separating_ridge_m = 0.25;

AxisFoot foot_on(const Axis& axis, size_t segment, Vec2 point) {
    const AxisSegment& shape = axis.segments[segment];
    const Vec2 start = axis.points[segment].xy();
    const Vec2 along = shape.along;
    const double squared_length = shape.squared_length;
    const double advance = dot(point - start, along);
    // Of the many segments around a point, nearly all end before they come level with it: those need no division.
    const double t = advance >= squared_length ? 1 : advance > 0 ? advance / squared_length : 0;

    double beyond = 0;
    if (shape.starts_piece && advance < 0) beyond = -advance / squared_length * shape.length;
    if (shape.ends_piece && advance > squared_length) beyond = (advance / squared_length - 1) * shape.length;
    return {.segment = segment,
            .t = t,
            .distance = length(point - (start + along * t)),
            .offset = cross(along, point - start) / shape.length,
            .beyond = beyond};
}

/// One missing segment leaves a run whole; two break it, as does the end of a piece.
bool continues_run(const Axis& axis, size_t previous, size_t segment) {
    return segment <= previous + 2 && axis.piece[segment] == axis.piece[previous];
}

bool ridge_parts(std::span<const AxisFoot> run, size_t first, size_t last) {
    const double higher_end = std::max(run[first].distance, run[last].distance);
    return std::ranges::any_of(run.subspan(first, last - first),
                               [&](const AxisFoot& foot) { return foot.distance - higher_end >= separating_ridge_m; });
}

}  // namespace

std::vector<AxisSegment> axis_segments(std::span<const Vec3> points, std::span<const uint32_t> piece,
                                       std::span<const AxisPiece> pieces) {
    std::vector<AxisSegment> segments(points.size());
    for (size_t segment = 0; segment + 1 < points.size(); ++segment) {
        if (piece[segment] != piece[segment + 1]) continue;
        const Vec2 along = points[segment + 1].xy() - points[segment].xy();
        const double squared_length = std::max(dot(along, along), 1e-12);
        const AxisPiece& holder = pieces[piece[segment]];
        segments[segment] = {.along = along,
                             .squared_length = squared_length,
                             .length = std::sqrt(squared_length),
                             .joins = true,
                             .starts_piece = segment == holder.first,
                             .ends_piece = segment + 2 == holder.end};
    }
    return segments;
}

SmallVector<size_t, 16> local_minima(std::span<const AxisFoot> run) {
    SmallVector<size_t, 16> minima;
    for (size_t i = 0; i < run.size(); ++i) {
        const bool is_minimum = (i == 0 || run[i - 1].distance >= run[i].distance) &&
                                (i + 1 == run.size() || run[i + 1].distance >= run[i].distance);
        if (!is_minimum) continue;
        size_t minimum = i;
        for (; !minima.empty() && !ridge_parts(run, minima.back(), minimum); minima.pop_back()) {
            if (run[minimum].distance >= run[minima.back()].distance) minimum = minima.back();
        }
        minima.push_back(minimum);
    }
    return minima;
}

AxisCandidates Axis::candidates(double x, double y, double radius) const {
    AxisCandidates found;
    size_t segment = 0;
    for (const IndexRange& range : cells.around(x, y, radius)) {
        // A point brings the segments on both its sides.
        segment = std::max<size_t>(segment + 1, range.first) - 1;
        for (; segment < range.end; ++segment) {
            if (!segments[segment].joins) continue;
            const auto count = static_cast<uint32_t>(found.feet.size());
            if (count == 0 || !continues_run(*this, found.feet.back().segment, segment)) {
                found.runs.push_back({count, count});
            }
            found.feet.push_back(foot_on(*this, segment, {x, y}));
            ++found.runs.back().end;
        }
    }
    return found;
}

AxisHit Axis::hit_at(const AxisFoot& foot) const {
    const size_t from = foot.segment;
    const size_t to = from + 1;
    const auto at_foot = [&](const std::vector<double>& values) { return mix(values[from], values[to], foot.t); };

    AxisHit hit{foot};
    hit.z = mix(points[from].z, points[to].z, foot.t);
    hit.width = at_foot(width);
    hit.s = at_foot(s);
    hit.bank = at_foot(bank);
    hit.reach = mix(mix(reach[from].right, reach[to].right, foot.t), mix(reach[from].left, reach[to].left, foot.t),
                    smoothstep(foot.offset / std::max(hit.width, 0.1) + 0.5));
    hit.piece = piece[from];
    hit.junction = at_foot(junction);
    hit.level = std::max(level[from], level[to]);
    return hit;
}

AxisHits Axis::nearest(double x, double y, double radius) const {
    return nearest_among(candidates(x, y, radius), radius);
}

AxisHits Axis::nearest_among(const AxisCandidates& found, double radius) const {
    AxisHits hits;
    for (const IndexRange& range : found.runs) {
        const auto run = found.feet_of(range);
        for (const size_t minimum : local_minima(run)) {
            if (run[minimum].distance <= radius) hits.push_back(hit_at(run[minimum]));
        }
    }
    return hits;
}

std::optional<AxisHit> Axis::closest(double x, double y, double radius) const {
    const AxisHits hits = nearest(x, y, radius);
    if (hits.empty()) return std::nullopt;
    return *std::ranges::min_element(hits, {}, &AxisHit::distance);
}

}  // namespace marl::stage
