/*
 * Measures, resamples and smooths polylines, and projects points onto them. Resampling walks the
 * running lengths once, since both they and its targets grow from start to end. Smoothing counts
 * its sigma in samples, so its width in metres depends on the spacing of the points it is given.
 * Projecting on a set of polylines runs the search for a single one on each in turn and keeps the
 * nearest hit.
 */
#include "marl-geo/route/polyline.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {

std::vector<double> cumulative_lengths(std::span<const Vec2> points) {
    std::vector<double> lengths(points.size(), 0.0);
    for (size_t i = 1; i < points.size(); ++i) lengths[i] = lengths[i - 1] + distance(points[i], points[i - 1]);
    return lengths;
}

ResampledPolyline resample_polyline(std::span<const Vec2> points) {
    const std::vector<double> lengths = cumulative_lengths(points);
    // Two intervals at least keep a middle point on a very short line: 0.4 m in two intervals
    // gives points at 0, 0.2 and 0.4 m. The input must not be empty, as its total length is read
    // from the back of the list.
    const size_t intervals = std::max<size_t>(2, station_count(lengths.back(), 1));

    ResampledPolyline resampled;
    resampled.points.reserve(intervals + 1);
    resampled.source_segment.reserve(intervals + 1);
    size_t segment = 0;
    for (size_t i = 0; i <= intervals; ++i) {
        const double target = static_cast<double>(i) * lengths.back() / static_cast<double>(intervals);
        while (segment + 2 < points.size() && lengths[segment + 1] < target) ++segment;
        // With running lengths of 0, 4 and 6 m, a target of 5 m falls in segment 1 at t = (5 - 4)
        // / 2 = 0.5. The floor of 1e-9 avoids a division by zero where two points coincide.
        const double t = (target - lengths[segment]) / max_of(lengths[segment + 1] - lengths[segment], 1e-9);
        resampled.points.push_back(mix(points[segment], points[segment + 1], t));
        resampled.source_segment.push_back(segment);
    }
    return resampled;
}

std::vector<Vec2> smooth_polyline(std::span<const Vec2> points, double sigma) {
    const size_t count = points.size();
    std::vector<double> xs(count);
    std::vector<double> ys(count);
    for (size_t i = 0; i < count; ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    xs = gaussian_smooth(xs, sigma);
    ys = gaussian_smooth(ys, sigma);
    std::vector<Vec2> smoothed(count);
    for (size_t i = 0; i < count; ++i) smoothed[i] = {xs[i], ys[i]};

    // A one-sided kernel pulls the ends inwards, so the smoothing fades in from each end.
    const double reach = 3 * sigma;
    // With a sigma of 2 the reach is 6 samples: the end point gets a share of 0 and the fourth
    // point 3 / 6. The cap at `count` keeps both indices inside a short line, where the two ramps
    // overlap and blend some points twice.
    const size_t ramp = std::min(ceil_to<size_t>(reach), count);
    for (size_t i = 0; i < ramp; ++i) {
        for (const size_t at : {i, count - 1 - i}) {
            smoothed[at] = mix(points[at], smoothed[at], static_cast<double>(i) / reach);
        }
    }
    return smoothed;
}

std::optional<Projection> project_on_polyline(std::span<const Vec2> polyline, Vec2 point) {
    std::optional<Projection> nearest;
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
        const Vec2 start = polyline[i];
        const Vec2 along = polyline[i + 1] - start;
        const double length_squared = dot(along, along);
        // From (0, 0) to (10, 0), the point (12, 5) gives 120 / 100 = 1.2, which is cut to 1, the
        // end of the segment. A segment without length counts as its start point.
        const double t = length_squared > 0 ? clamp(dot(point - start, along) / length_squared, 0.0, 1.0) : 0.0;
        const Vec2 gap = start + along * t - point;
        // Most segments lose along one axis alone, which spares the costly hypotenuse.
        if (nearest && (std::abs(gap.x) >= nearest->distance || std::abs(gap.y) >= nearest->distance)) continue;
        const double away = hypot(gap);
        if (!nearest || away < nearest->distance) nearest = Projection{0, i, t, away};
    }
    return nearest;
}

std::optional<Projection> project_on_segment(std::span<const std::vector<Vec2>> polylines, Vec2 point) {
    std::optional<Projection> nearest;
    for (size_t i = 0; i < polylines.size(); ++i) {
        const auto projection = project_on_polyline(polylines[i], point);
        // An equal distance does not replace the earlier polyline. The index is set afterwards
        // because `project_on_polyline` leaves it at 0.
        if (!projection || (nearest && !(projection->distance < nearest->distance))) continue;
        nearest = projection;
        nearest->polyline = i;
    }
    return nearest;
}

}  // namespace marl::geo
