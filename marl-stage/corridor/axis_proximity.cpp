#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "marl-base/math.hpp"
#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {
namespace {

constexpr double separating_ridge_m = 0.25;
/// Beyond this, the cells around the road and the segments of each grow too many to index: 9 rings are 72 m.
constexpr int64_t max_indexed_rings = 9;

/// The place of a foot along its segment and how far the query point lies past the piece: what takes no root and,
/// nearly always, no division.
[[gnu::always_inline]] inline void place_foot(const AxisSegment& shape, double advance, AxisFoot& foot) {
    const double squared_length = shape.squared_length;
    // Of the many segments around a point, nearly all end before they come level with it: those need no division.
    foot.t = advance >= squared_length ? 1 : advance > 0 ? advance / squared_length : 0;
    foot.beyond = 0;
    if (shape.starts_piece && advance < 0) foot.beyond = -advance / squared_length * shape.length;
    if (shape.ends_piece && advance > squared_length) foot.beyond = (advance / squared_length - 1) * shape.length;
}

/// Fills in the foot of `point` on the segment that `foot` names.
void measure_foot(const Axis& axis, Vec2 point, AxisFoot& foot) {
    const AxisSegment& shape = axis.segments[foot.segment];
    const Vec2 start = axis.points[foot.segment].xy();
    place_foot(shape, dot(point - start, shape.along), foot);
    foot.distance = length(point - (start + shape.along * foot.t));
    foot.across = cross(shape.along, point - start);
}

#ifdef __SSE2__
/// `measure_foot` on two feet at once. A query spends most of its time in the root of each of the hundred feet
/// around it, which SSE2 takes two by two in the time of one. Each lane does the very operations of `measure_foot`,
/// in the same order, so the values are the same to the bit.
void measure_foot_pair(const Axis& axis, Vec2 point, AxisFoot& first, AxisFoot& second) {
    const AxisSegment& first_shape = axis.segments[first.segment];
    const AxisSegment& second_shape = axis.segments[second.segment];
    const Vec3& first_start = axis.points[first.segment];
    const Vec3& second_start = axis.points[second.segment];
    const auto lanes = [](double of_first, double of_second) { return _mm_set_pd(of_second, of_first); };

    const __m128d start_x = lanes(first_start.x, second_start.x);
    const __m128d start_y = lanes(first_start.y, second_start.y);
    const __m128d along_x = lanes(first_shape.along.x, second_shape.along.x);
    const __m128d along_y = lanes(first_shape.along.y, second_shape.along.y);
    const __m128d point_x = _mm_set1_pd(point.x);
    const __m128d point_y = _mm_set1_pd(point.y);
    const __m128d from_start_x = _mm_sub_pd(point_x, start_x);
    const __m128d from_start_y = _mm_sub_pd(point_y, start_y);

    alignas(16) double advance[2];
    _mm_store_pd(advance, _mm_add_pd(_mm_mul_pd(from_start_x, along_x), _mm_mul_pd(from_start_y, along_y)));
    place_foot(first_shape, advance[0], first);
    place_foot(second_shape, advance[1], second);

    const __m128d t = lanes(first.t, second.t);
    const __m128d away_x = _mm_sub_pd(point_x, _mm_add_pd(start_x, _mm_mul_pd(along_x, t)));
    const __m128d away_y = _mm_sub_pd(point_y, _mm_add_pd(start_y, _mm_mul_pd(along_y, t)));
    alignas(16) double distance[2];
    _mm_store_pd(distance, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(away_x, away_x), _mm_mul_pd(away_y, away_y))));
    alignas(16) double across[2];
    _mm_store_pd(across, _mm_sub_pd(_mm_mul_pd(along_x, from_start_y), _mm_mul_pd(along_y, from_start_x)));
    first.distance = distance[0];
    second.distance = distance[1];
    first.across = across[0];
    second.across = across[1];
}
#endif

void measure_feet(const Axis& axis, Vec2 point, std::span<AxisFoot> feet) {
    size_t next = 0;
#ifdef __SSE2__
    for (; next + 1 < feet.size(); next += 2) measure_foot_pair(axis, point, feet[next], feet[next + 1]);
#endif
    for (; next < feet.size(); ++next) measure_foot(axis, point, feet[next]);
}

/// One missing segment leaves a run whole; two break it, as does the end of a piece.
bool continues_run(const Axis& axis, size_t previous, size_t segment) {
    return segment <= previous + 2 && axis.piece[segment] == axis.piece[previous];
}

/// The feet, not yet measured, of the segments on both sides of each point of `ranges`, split into runs.
void gather_feet(const Axis& axis, const PointCells::Ranges& ranges, AxisCandidates& found) {
    size_t segment = 0;
    for (const IndexRange& range : ranges) {
        // A point brings the segments on both its sides.
        segment = std::max<size_t>(segment + 1, range.first) - 1;
        for (; segment < range.end; ++segment) {
            if (!axis.segments[segment].joins) continue;
            const auto count = static_cast<uint32_t>(found.feet.size());
            if (count == 0 || !continues_run(axis, found.feet.back().segment, segment)) {
                found.runs.push_back({count, count});
            }
            found.feet.push_back({.segment = segment});
            ++found.runs.back().end;
        }
    }
}

/// The feet that `gather_feet` gives in `cell`, from the index.
void gather_indexed_feet(const CandidateIndex& index, PointCells::Cell cell, AxisCandidates& found) {
    const auto place = std::ranges::lower_bound(index.cells, cell);
    if (place == index.cells.end() || *place != cell) return;
    const auto at = static_cast<size_t>(place - index.cells.begin());
    const std::span stretches(index.stretches.data() + index.first_stretch[at],
                              index.first_stretch[at + 1] - index.first_stretch[at]);
    size_t count = 0;
    for (const IndexRange& segments : stretches) count += segments.end - segments.first;
    AxisFoot* foot = found.feet.extend(count);
    for (const IndexRange& segments : stretches) {
        for (uint32_t segment = segments.first; segment < segments.end; ++segment) *foot++ = {.segment = segment};
    }
    for (uint32_t run = index.first_run[at]; run < index.first_run[at + 1]; ++run)
        found.runs.push_back(index.runs[run]);
    found.clear_of_tight_bends = !index.clear_of_tight_bends.empty() && index.clear_of_tight_bends[at] != 0;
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

CandidateIndex index_candidates(const Axis& axis, double radius) {
    CandidateIndex index;
    const int64_t rings = PointCells::rings_for(radius);
    if (rings > max_indexed_rings) return index;
    index.rings = rings;
    index.cells = axis.cells.cells_near(rings);
    for (const PointCells::Cell cell : index.cells) {
        index.first_stretch.push_back(static_cast<uint32_t>(index.stretches.size()));
        index.first_run.push_back(static_cast<uint32_t>(index.runs.size()));
        AxisCandidates found;
        gather_feet(axis, axis.cells.around(cell, rings), found);
        for (const AxisFoot& foot : found.feet) {
            const auto segment = static_cast<uint32_t>(foot.segment);
            if (index.stretches.size() == index.first_stretch.back() || index.stretches.back().end != segment) {
                index.stretches.push_back({segment, segment});
            }
            ++index.stretches.back().end;
        }
        for (const IndexRange& run : found.runs) index.runs.push_back(run);
    }
    index.first_stretch.push_back(static_cast<uint32_t>(index.stretches.size()));
    index.first_run.push_back(static_cast<uint32_t>(index.runs.size()));
    return index;
}

/// The feet of `Axis::candidates`, not yet measured.
AxisCandidates unmeasured_candidates(const Axis& axis, double x, double y, double radius) {
    AxisCandidates found;
    const int64_t rings = PointCells::rings_for(radius);
    if (axis.candidate_index.rings >= 0 && rings == axis.candidate_index.rings) {
        gather_indexed_feet(axis.candidate_index, PointCells::cell_of(x, y), found);
    } else {
        gather_feet(axis, axis.cells.around(PointCells::cell_of(x, y), rings), found);
    }
    return found;
}

/// The square of the distance that `measure_foot` gives, by the same operations before its root, and the foot's place.
double squared_distance(const Axis& axis, Vec2 point, AxisFoot& foot) {
    const AxisSegment& shape = axis.segments[foot.segment];
    const Vec2 start = axis.points[foot.segment].xy();
    place_foot(shape, dot(point - start, shape.along), foot);
    const Vec2 away = point - (start + shape.along * foot.t);
    return dot(away, away);
}

/// Squares within this share of the least one may have the same root, and so may those a few of the smallest steps
/// above a least square too small for a share of it.
constexpr double same_root_share = 1e-14;
constexpr double denorm_min = std::numeric_limits<double>::denorm_min();

AxisCandidates Axis::candidates(double x, double y, double radius) const {
    AxisCandidates found = unmeasured_candidates(*this, x, y, radius);
    measure_feet(*this, {x, y}, {found.feet.data(), found.feet.size()});
    return found;
}

AxisHit Axis::hit_at(const AxisFoot& foot) const {
    const size_t from = foot.segment;
    const size_t to = from + 1;
    const auto at_foot = [&](const std::vector<double>& values) { return mix(values[from], values[to], foot.t); };

    AxisHit hit{foot};
    hit.offset = offset_of(foot);
    hit.z = mix(points[from].z, points[to].z, foot.t);
    hit.width = at_foot(width);
    hit.s = at_foot(s);
    hit.bank = at_foot(bank);
    hit.reach = mix(mix(reach[from].right, reach[to].right, foot.t), mix(reach[from].left, reach[to].left, foot.t),
                    smoothstep(hit.offset / std::max(hit.width, 0.1) + 0.5));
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
    // The first of the nearest feet is a minimum that no merging of `local_minima` gives up, and every minimum
    // before it is farther: it is the hit of `nearest` that comes first among the nearest, found without the minima.
    // A distance that is not a number would stop the minima from forming, so it takes the long way. Only the nearest
    // feet need their root, and a root never orders two squares the other way: the squares find them, and the roots
    // of the few within rounding of the least square decide which comes first, as the distances did.
    AxisCandidates found = unmeasured_candidates(*this, x, y, radius);
    const Vec2 point{x, y};
    SmallVector<double, 384> squares;
    double least = infinity;
    for (AxisFoot& foot : found.feet) {
        squares.push_back(squared_distance(*this, point, foot));
        if (std::isnan(squares.back())) {
            measure_feet(*this, point, {found.feet.data(), found.feet.size()});
            const AxisHits hits = nearest_among(found, radius);
            if (hits.empty()) return std::nullopt;
            return *std::ranges::min_element(hits, {}, &AxisHit::distance);
        }
        least = std::min(least, squares.back());
    }
    const double near_enough = least + std::max(least * same_root_share, 4 * denorm_min);
    AxisFoot* first_nearest = nullptr;
    for (size_t i = 0; i < found.feet.size(); ++i) {
        if (!(squares[i] <= near_enough)) continue;
        AxisFoot& foot = found.feet[i];
        foot.distance = std::sqrt(squares[i]);
        if (!first_nearest || foot.distance < first_nearest->distance) first_nearest = &foot;
    }
    if (!first_nearest || !(first_nearest->distance <= radius)) return std::nullopt;
    measure_foot(*this, point, *first_nearest);
    return hit_at(*first_nearest);
}

}  // namespace marl::stage
