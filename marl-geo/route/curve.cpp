#include "marl-geo/route/curve.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "marl-base/math.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

constexpr size_t samples_per_segment = 96;
constexpr size_t min_station_intervals = 8;
constexpr size_t min_initial_knots = 8;
constexpr double samples_per_initial_knot = 40;
constexpr int max_fitting_passes = 16;

/// One segment of the spline in the Barry-Goldman form: four control points, the first at time 0.
class SplineSegment {
public:
    SplineSegment(std::span<const Vec2> points, size_t segment) {
        const size_t last = points.size() - 1;
        const auto point = [&](size_t i) { return points[std::min(i, last)]; };
        p1_ = point(segment);
        p2_ = point(segment + 1);
        p0_ = segment == 0 ? points[0] * 2.0 - point(1) : point(segment - 1);
        p3_ = segment + 1 == last ? points[last] * 2.0 - p1_ : point(segment + 2);
        t1_ = spacing(p0_, p1_);
        t2_ = t1_ + spacing(p1_, p2_);
        t3_ = t2_ + spacing(p2_, p3_);
    }

    [[nodiscard]] Vec2 at(double t) const {
        const double time = t1_ + t * (t2_ - t1_);
        const auto blend = [time](Vec2 a, double from, Vec2 b, double to) {
            return (a * (to - time) + b * (time - from)) / (to - from);
        };
        const Vec2 a1 = blend(p0_, 0, p1_, t1_);
        const Vec2 a2 = blend(p1_, t1_, p2_, t2_);
        const Vec2 a3 = blend(p2_, t2_, p3_, t3_);
        return blend(blend(a1, 0, a2, t2_), t1_, blend(a2, t1_, a3, t3_), t2_);
    }

private:
    static double spacing(Vec2 a, Vec2 b) { return max_of(std::sqrt(distance(b, a)), 1e-4); }

    Vec2 p0_, p1_, p2_, p3_;
    double t1_, t2_, t3_;
};

/// The index i such that `s` lies between entries i − 1 and i of an ascending table, or the nearest such interval.
size_t interval_end(std::span<const double> table, double s) {
    const auto reached = std::partition_point(table.begin(), table.end(), [s](double entry) { return entry <= s; });
    return clamp<size_t>(static_cast<size_t>(reached - table.begin()), 1, table.size() - 1);
}

std::vector<size_t> initial_knots(size_t count) {
    const size_t wanted = std::min(
        count, std::max(min_initial_knots, station_count(static_cast<double>(count), samples_per_initial_knot)));
    std::vector<size_t> knots;
    for (size_t j = 0; j < wanted; ++j) {
        const size_t knot = station_count(static_cast<double>(j * (count - 1)), static_cast<double>(wanted - 1));
        if (knots.empty() || knots.back() != knot) knots.push_back(knot);
    }
    return knots;
}

/// The sample that strays most from `curve` between knots `interval` and `interval` + 1, if it strays too far.
std::optional<size_t> worst_sample(const Curve& curve, std::span<const Vec2> points, std::span<const size_t> knots,
                                   size_t interval, double tolerance_m) {
    const size_t first = knots[interval];
    const size_t last = knots[interval + 1];
    const double start = curve.knot_s[interval];
    const double extent = curve.knot_s[interval + 1] - start;

    std::optional<size_t> worst;
    double largest = tolerance_m;
    for (size_t i = first + 2; i + 2 <= last; ++i) {
        const double s = start + static_cast<double>(i - first) / static_cast<double>(last - first) * extent;
        const double deviation = distance(points[i], curve.point_at(s));
        if (deviation > largest) {
            largest = deviation;
            worst = i;
        }
    }
    return worst;
}

}  // namespace

std::vector<Vec2> station_positions(std::span<const AxisPoint> stations) {
    std::vector<Vec2> positions;
    positions.reserve(stations.size());
    for (const AxisPoint& station : stations) positions.push_back(station.position());
    return positions;
}

GeoResult<Curve> Curve::through(std::vector<Vec2> points) {
    if (points.size() < 2) return geo_message("une courbe a au moins deux points");

    Curve curve;
    curve.arc_points.reserve(1 + samples_per_segment * (points.size() - 1));
    curve.arc_points.push_back(SplineSegment(points, 0).at(0));
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        const SplineSegment segment(points, j);
        for (size_t k = 1; k <= samples_per_segment; ++k) {
            curve.arc_points.push_back(segment.at(static_cast<double>(k) / samples_per_segment));
        }
    }
    curve.arc_s = cumulative_lengths(curve.arc_points);
    for (size_t j = 0; j < points.size(); ++j) curve.knot_s.push_back(curve.arc_s[samples_per_segment * j]);
    curve.length = curve.arc_s.back();
    curve.points = std::move(points);
    return curve;
}

GeoResult<Curve> Curve::through(std::span<const Vec2> points, std::span<const size_t> knots) {
    std::vector<Vec2> chosen;
    chosen.reserve(knots.size());
    for (const size_t knot : knots) chosen.push_back(points[knot]);
    return through(std::move(chosen));
}

Vec2 Curve::point_at(double s) const {
    s = clamp(s, 0.0, length);
    const size_t i = interval_end(arc_s, s);
    const double extent = arc_s[i] - arc_s[i - 1];
    return mix(arc_points[i - 1], arc_points[i], extent > 0 ? (s - arc_s[i - 1]) / extent : 0.0);
}

std::vector<AxisPoint> Curve::sample_points() const {
    const size_t intervals = std::max(min_station_intervals, station_count(length, 1));
    const double step = length / static_cast<double>(intervals);
    const double reach = min_of(step / 2, 0.5);

    std::vector<AxisPoint> stations;
    stations.reserve(intervals + 1);
    for (size_t i = 0; i <= intervals; ++i) {
        const double s = static_cast<double>(i) * step;
        const Vec2 position = point_at(s);
        const Vec2 along = point_at(s + reach) - point_at(s - reach);
        const double norm = max_of(hypot(along), 1e-12);
        stations.push_back({position.x, position.y, -along.y / norm, along.x / norm, s});
    }
    return stations;
}

std::vector<size_t> fit_curve(std::span<const Vec2> points, double tolerance_m) {
    std::vector<size_t> knots = initial_knots(points.size());
    for (int pass = 0; pass < max_fitting_passes; ++pass) {
        const auto curve = Curve::through(points, knots);
        if (!curve) break;
        std::vector<size_t> refined{knots.front()};
        for (size_t interval = 0; interval + 1 < knots.size(); ++interval) {
            if (const auto worst = worst_sample(*curve, points, knots, interval, tolerance_m))
                refined.push_back(*worst);
            refined.push_back(knots[interval + 1]);
        }
        if (refined.size() == knots.size()) break;
        knots = std::move(refined);
    }
    return knots;
}

size_t index_at_distance(std::span<const double> knot_s, std::span<const size_t> knot_index, double s, size_t count) {
    const size_t i = interval_end(knot_s, s);
    const double extent = knot_s[i] - knot_s[i - 1];
    const double t = extent > 0 ? clamp((s - knot_s[i - 1]) / extent, 0.0, 1.0) : 0.0;
    const auto from = static_cast<double>(knot_index[i - 1]);
    const auto to = static_cast<double>(knot_index[i]);
    return std::min(round_to<size_t>(from + t * (to - from)), count - 1);
}

}  // namespace marl::geo
