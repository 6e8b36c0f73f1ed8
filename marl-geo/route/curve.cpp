#include "marl-geo/route/curve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

constexpr size_t samples_per_segment = 96;
constexpr size_t min_station_intervals = 8;
constexpr size_t min_initial_knots = 8;
constexpr double samples_per_initial_knot = 40;
constexpr int max_fitting_passes = 16;
// Of a curve's size: how much less than the tolerance a kept interval must have strayed to be left unmeasured. Some
// ten thousand times what rounding can move its deviations by.
constexpr double kept_deviation_margin = 0x1p-30;
// Work handed to one thread at a time, about a tenth of a millisecond each; shorter curves stay on the caller's.
constexpr size_t segments_a_batch = 256;
constexpr size_t stations_a_batch = 2048;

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

/// Where sample k + 1 of a segment lies on it, from 0 at its first control point to 1 at its second: the quotients
/// worked out once, as dividing at each sample would give them.
constexpr auto sample_times = [] {
    std::array<double, samples_per_segment> times{};
    for (size_t k = 0; k < samples_per_segment; ++k) times[k] = static_cast<double>(k + 1) / samples_per_segment;
    return times;
}();

/// The samples of a whole spline, `samples_per_segment` a segment after the first, and the distance of each from the
/// one before it. A sample depends only on its segment's four control points, so it can be made on any thread, or kept
/// from an earlier spline that had the same segment.
struct SplineSamples {
    std::vector<Vec2> points;
    std::vector<double> steps;  ///< The first is zero.

    SplineSamples() = default;
    explicit SplineSamples(size_t segments) { resize(segments); }

    /// Room for `segments`, in the storage that it has where it is large enough: a fitting pass writes every sample
    /// again, so the tables of a pass before are reused as they stand rather than allocated and cleared afresh.
    void resize(size_t segments) {
        points.resize(1 + samples_per_segment * segments);
        steps.resize(1 + samples_per_segment * segments);
        steps[0] = 0;
    }

    /// Samples segment `segment` of the spline through `controls`, and the distances within it.
    void sample(std::span<const Vec2> controls, size_t segment) {
        const SplineSegment spline(controls, segment);
        const size_t first = samples_per_segment * segment + 1;
        for (size_t k = 0; k < samples_per_segment; ++k) points[first + k] = spline.at(sample_times[k]);
        sample_steps(first + 1, first + samples_per_segment);
    }

    /// The distance of each sample from `begin` to `end` from the one before it, two at a time where it can.
    void sample_steps(size_t begin, size_t end) {
        size_t i = begin;
#ifdef __SSE2__
        static_assert(sizeof(Vec2) == 2 * sizeof(double));
        const auto* xy = reinterpret_cast<const double*>(points.data());
        for (; i + 2 <= end; i += 2) {
            // Lanes of x and of y for samples i and i + 1, less those of i − 1 and i.
            const __m128d here = _mm_loadu_pd(xy + 2 * i);
            const __m128d next = _mm_loadu_pd(xy + 2 * i + 2);
            const __m128d before = _mm_loadu_pd(xy + 2 * i - 2);
            const __m128d x = _mm_sub_pd(_mm_unpacklo_pd(here, next), _mm_unpacklo_pd(before, here));
            const __m128d y = _mm_sub_pd(_mm_unpackhi_pd(here, next), _mm_unpackhi_pd(before, here));
            _mm_storeu_pd(steps.data() + i, hypotenuse(x, y));
        }
#endif
        for (; i < end; ++i) steps[i] = distance(points[i], points[i - 1]);
    }

    /// Takes segment `from` of `other` as its segment `to`.
    void copy_segment(const SplineSamples& other, size_t from, size_t to) {
        const auto offset = [](size_t segment) { return static_cast<ptrdiff_t>(samples_per_segment * segment + 1); };
        std::copy_n(other.points.begin() + offset(from), samples_per_segment, points.begin() + offset(to));
        std::copy_n(other.steps.begin() + offset(from), samples_per_segment, steps.begin() + offset(to));
    }

    /// Samples the listed segments side by side, then joins each segment to the one before it.
    void complete(std::span<const Vec2> controls, std::span<const size_t> missing) {
        parallel_batches(missing.size(), segments_a_batch, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) sample(controls, missing[i]);
        });
        points[0] = SplineSegment(controls, 0).at(0);
        for (size_t first = 1; first < points.size(); first += samples_per_segment) {
            steps[first] = distance(points[first], points[first - 1]);
        }
    }

    /// The curve through `controls`, which takes the samples; its lengths are summed in order as one thread would, into
    /// `arc_s`, whose storage it takes too.
    [[nodiscard]] Curve to_curve(std::vector<Vec2> controls, std::vector<double> arc_s = {}) {
        Curve curve;
        curve.arc_points = std::move(points);
        curve.arc_s = std::move(arc_s);
        curve.arc_s.resize(steps.size());
        curve.arc_s[0] = 0;
        for (size_t i = 1; i < steps.size(); ++i) curve.arc_s[i] = curve.arc_s[i - 1] + steps[i];
        for (size_t j = 0; j < controls.size(); ++j) curve.knot_s.push_back(curve.arc_s[samples_per_segment * j]);
        curve.length = curve.arc_s.back();
        curve.points = std::move(controls);
        return curve;
    }
};

/// The tables that earlier fits were done with, for the next fits to write over rather than have the system map and
/// clear new memory for each: a 10 km road's are near 3 MB each, and a request that drags it fits a few curves. Fits
/// run at once in several requests; the few tables kept, and none over 48 MB, bound what stays with the process.
class SpareSamples {
public:
    SpareSamples() { spares_.reserve(max_kept); }  // so that `give`, called as a fit ends, never allocates

    [[nodiscard]] SplineSamples take() {
        const std::scoped_lock lock(mutex_);
        if (spares_.empty()) return {};
        SplineSamples samples = std::move(spares_.back());
        spares_.pop_back();
        return samples;
    }

    void give(SplineSamples samples) noexcept {
        if (samples.steps.capacity() > max_kept_samples) return;
        const std::scoped_lock lock(mutex_);
        if (spares_.size() < max_kept) spares_.push_back(std::move(samples));
    }

private:
    static constexpr size_t max_kept = 4;
    static constexpr size_t max_kept_samples = size_t{1} << 21;

    std::mutex mutex_;
    std::vector<SplineSamples> spares_;
};

/// Never destroyed: a fit may still run on another thread while the process ends.
SpareSamples& spare_samples() {
    static auto* const spares = new SpareSamples;
    return *spares;
}

/// Two tables of samples for one fit, given back when it ends.
struct FitTables {
    SplineSamples samples = spare_samples().take();
    SplineSamples earlier = spare_samples().take();

    FitTables() = default;
    FitTables(const FitTables&) = delete;
    FitTables& operator=(const FitTables&) = delete;
    ~FitTables() {
        spare_samples().give(std::move(samples));
        spare_samples().give(std::move(earlier));
    }
};

/// Whether segment `j` of the spline through `knots` has the same control points as segment `m` of the one through
/// `earlier`, and so the same samples: the same two ends, the same neighbours, or none on the same side.
bool same_segment(std::span<const size_t> knots, size_t j, std::span<const size_t> earlier, size_t m) {
    const auto same_neighbour = [&](bool present, bool earlier_present, size_t knot, size_t earlier_knot) {
        return present == earlier_present && (!present || knot == earlier_knot);
    };
    return m + 1 < earlier.size() && knots[j] == earlier[m] && knots[j + 1] == earlier[m + 1] &&
           same_neighbour(j > 0, m > 0, j > 0 ? knots[j - 1] : 0, m > 0 ? earlier[m - 1] : 0) &&
           same_neighbour(j + 2 < knots.size(), m + 2 < earlier.size(), j + 2 < knots.size() ? knots[j + 2] : 0,
                          m + 2 < earlier.size() ? earlier[m + 2] : 0);
}

/// A segment of a fit that was made afresh rather than taken from the pass before.
constexpr size_t new_segment = SIZE_MAX;

/// Writes into `samples` those of the spline through `points` at `knots`, with the segments it shares with `earlier`
/// (through `earlier_knots`) taken from there. Knots only ever come in between, so most segments of a fit stay as they
/// were. Gives for each segment the one of `earlier` it was taken from, or `new_segment`.
std::vector<size_t> sample_knots(std::span<const Vec2> points, std::span<const size_t> knots,
                                 const SplineSamples* earlier, std::span<const size_t> earlier_knots,
                                 SplineSamples& samples) {
    std::vector<Vec2> controls;
    for (const size_t knot : knots) controls.push_back(points[knot]);
    samples.resize(knots.size() - 1);
    std::vector<size_t> taken_from(knots.size() - 1, new_segment);
    std::vector<size_t> missing;
    for (size_t j = 0; j + 1 < knots.size(); ++j) {
        const auto m = static_cast<size_t>(std::ranges::lower_bound(earlier_knots, knots[j]) - earlier_knots.begin());
        if (earlier && same_segment(knots, j, earlier_knots, m)) {
            samples.copy_segment(*earlier, m, j);
            taken_from[j] = m;
        } else {
            missing.push_back(j);
        }
    }
    samples.complete(controls, missing);
    return taken_from;
}

/// The index i such that `s` lies between entries i − 1 and i of an ascending table, or the nearest such interval.
size_t interval_end(std::span<const double> table, double s) {
    const auto reached = std::partition_point(table.begin(), table.end(), [s](double entry) { return entry <= s; });
    return clamp<size_t>(static_cast<size_t>(reached - table.begin()), 1, table.size() - 1);
}

/// `Curve::point_at` of arc lengths that never decrease and nearly all lie on spline segment `segment`, as a fit asks
/// them: those are found by walking on along that segment's samples, any other by the search of the whole table.
class WalkOnSegment {
public:
    WalkOnSegment(const Curve& curve, size_t segment)
        : curve_(curve),
          first_(samples_per_segment * segment),
          last_(first_ + samples_per_segment),
          reached_(first_ + 1) {}

    [[nodiscard]] Vec2 point_at(double s) {
        s = clamp(s, 0.0, curve_.length);
        if (!on_segment(s)) return curve_.point_at(s);
        const size_t i = reach(s);
        const std::span<const double> table = curve_.arc_s;
        const double extent = table[i] - table[i - 1];
        return mix(curve_.arc_points[i - 1], curve_.arc_points[i], extent > 0 ? (s - table[i - 1]) / extent : 0.0);
    }

    /// Whether `s` lies on the segment, where the curve's length bounds it too, so that clamping it changes nothing.
    [[nodiscard]] bool on_segment(double s) const {
        const std::span<const double> table = curve_.arc_s;
        return last_ < table.size() && table[first_] <= s && s < table[last_];
    }

    /// The end of the interval between two samples that `s`, on the segment, lies in.
    [[nodiscard]] size_t reach(double s) {
        // The first entry beyond `s` lies in (first, last], where the search over the whole table would find it too;
        // those before `reached_` are at most an earlier `s`, so the walk stops on it, at `last_` at the latest.
        while (curve_.arc_s[reached_] <= s) ++reached_;
        return reached_;
    }

private:
    const Curve& curve_;
    size_t first_;
    size_t last_;
    size_t reached_;  ///< Past `first_`, and at most the first entry beyond the last `s` on the segment.
};

/// `Curve::point_at` of arc lengths that never decrease, as the stations ask them: the interval of each is found by
/// walking on from that of the one before, not by a search of the whole table.
class WalkAlong {
public:
    WalkAlong(const Curve& curve, double s)
        : curve_(curve), reached_(interval_end(curve.arc_s, clamp(s, 0.0, curve.length))) {}

    [[nodiscard]] Vec2 point_at(double s) {
        const std::span<const double> table = curve_.arc_s;
        s = clamp(s, 0.0, curve_.length);
        // Every entry before `reached_` is at most the last `s`, so at most this one: the first entry beyond `s` lies
        // ahead, and it is the one that the search over the whole table finds.
        while (reached_ < table.size() && table[reached_] <= s) ++reached_;
        const size_t i = clamp<size_t>(reached_, 1, table.size() - 1);
        const double extent = table[i] - table[i - 1];
        return mix(curve_.arc_points[i - 1], curve_.arc_points[i], extent > 0 ? (s - table[i - 1]) / extent : 0.0);
    }

private:
    const Curve& curve_;
    size_t reached_;  ///< At most the number of entries that are at most the last `s`.
};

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

#ifdef __SSE2__
/// The distances of `point_a` and `point_b` from the curve at arc lengths `s_a` and `s_b`, both on the walk's segment
/// and in that order, in two lanes: the operations of `distance(point, walk.point_at(s))` for each.
__m128d two_deviations(const Curve& curve, WalkOnSegment& walk, Vec2 point_a, Vec2 point_b, double s_a, double s_b) {
    const size_t a = walk.reach(s_a);
    const size_t b = walk.reach(s_b);
    const std::span<const double> table = curve.arc_s;
    const std::span<const Vec2> samples = curve.arc_points;
    const __m128d before = _mm_set_pd(table[b - 1], table[a - 1]);
    const __m128d extent = _mm_sub_pd(_mm_set_pd(table[b], table[a]), before);
    // Where the two samples are one point, the quotient is not a number and gives way to 0.
    const __m128d t = _mm_and_pd(_mm_cmpgt_pd(extent, _mm_setzero_pd()),
                                 _mm_div_pd(_mm_sub_pd(_mm_set_pd(s_b, s_a), before), extent));
    const auto mix_lanes = [&](double from_a, double from_b, double to_a, double to_b) {
        const __m128d from = _mm_set_pd(from_b, from_a);
        return _mm_add_pd(from, _mm_mul_pd(_mm_sub_pd(_mm_set_pd(to_b, to_a), from), t));
    };
    const __m128d x = mix_lanes(samples[a - 1].x, samples[b - 1].x, samples[a].x, samples[b].x);
    const __m128d y = mix_lanes(samples[a - 1].y, samples[b - 1].y, samples[a].y, samples[b].y);
    return hypotenuse(_mm_sub_pd(_mm_set_pd(point_b.x, point_a.x), x), _mm_sub_pd(_mm_set_pd(point_b.y, point_a.y), y));
}
#endif

struct IntervalFit {
    std::optional<size_t> worst;  ///< The sample that strays most, where one strays too far.
    double farthest_m = 0;        ///< How far the farthest sample strays; 0 where none is measured.
};

/// The sample that strays most from `curve` between knots `interval` and `interval` + 1, if it strays too far.
IntervalFit worst_sample(const Curve& curve, std::span<const Vec2> points, std::span<const size_t> knots,
                         size_t interval, double tolerance_m) {
    const size_t first = knots[interval];
    const size_t last = knots[interval + 1];
    const double start = curve.knot_s[interval];
    const double extent = curve.knot_s[interval + 1] - start;
    const auto arc_length = [&](size_t i) {
        return start + static_cast<double>(i - first) / static_cast<double>(last - first) * extent;
    };

    // The arc lengths asked grow with the sample, so the walk along the interval's segment only goes on.
    WalkOnSegment walk(curve, interval);
    std::optional<size_t> worst;
    double largest = tolerance_m;
    double farthest_m = 0;
    const auto weigh = [&](size_t i, double deviation) {
        farthest_m = max_of(farthest_m, deviation);
        if (deviation > largest) {
            largest = deviation;
            worst = i;
        }
    };
    size_t i = first + 2;
#ifdef __SSE2__
    // Two samples at a time where both lie on the segment, as all but those of a segment too short to walk on do.
    const __m128d span = _mm_set1_pd(static_cast<double>(last - first));
    for (; i + 3 <= last; i += 2) {
        // The arc lengths of `arc_length`, in lanes.
        const __m128d steps = _mm_set_pd(static_cast<double>(i + 1 - first), static_cast<double>(i - first));
        alignas(16) double along[2];
        _mm_store_pd(along, _mm_add_pd(_mm_set1_pd(start), _mm_mul_pd(_mm_div_pd(steps, span), _mm_set1_pd(extent))));
        const double s_a = along[0];
        const double s_b = along[1];
        if (!walk.on_segment(s_a) || !walk.on_segment(s_b)) {
            weigh(i, distance(points[i], walk.point_at(s_a)));
            weigh(i + 1, distance(points[i + 1], walk.point_at(s_b)));
            continue;
        }
        alignas(16) double deviations[2];
        _mm_store_pd(deviations, two_deviations(curve, walk, points[i], points[i + 1], s_a, s_b));
        weigh(i, deviations[0]);
        weigh(i + 1, deviations[1]);
    }
#endif
    for (; i + 2 <= last; ++i) weigh(i, distance(points[i], walk.point_at(arc_length(i))));
    return {worst, farthest_m};
}

/// Whether interval `interval`, whose segment and points a pass kept from the one before, where its farthest point
/// strayed `earlier_farthest_m`, must be measured again. Its deviations differ from those of before only by the
/// rounding of the arc lengths, which the segments before it moved: each of the hundred or so sums and quotients that
/// lead to a point on the curve errs by half a unit in the last place of the curve's length or coordinates, so its
/// deviations move by less than a few hundred such units, some 10⁻¹³ of that size. One that strayed less than the
/// tolerance by a margin far beyond that cannot stray too far now: its interval gets no knot, as measuring it again
/// would find.
bool measure_again(const Curve& curve, std::span<const Vec2> points, std::span<const size_t> knots, size_t interval,
                   double earlier_farthest_m, double tolerance_m) {
    const Vec2 corner = points[knots[interval]];
    const double scale_m = curve.length + std::abs(corner.x) + std::abs(corner.y);
    return !(earlier_farthest_m <= tolerance_m - scale_m * kept_deviation_margin);
}

/// Which of the `count` fitted points a curve passes at arc length `s`, in interval [i − 1, i] of its knots.
size_t index_in_interval(std::span<const double> knot_s, std::span<const size_t> knot_index, size_t i, double s,
                         size_t count) {
    const double extent = knot_s[i] - knot_s[i - 1];
    const double t = extent > 0 ? clamp((s - knot_s[i - 1]) / extent, 0.0, 1.0) : 0.0;
    const auto from = static_cast<double>(knot_index[i - 1]);
    const auto to = static_cast<double>(knot_index[i]);
    return std::min(round_to<size_t>(from + t * (to - from)), count - 1);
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
    SplineSamples samples(points.size() - 1);
    std::vector<size_t> segments(points.size() - 1);
    std::iota(segments.begin(), segments.end(), 0);
    samples.complete(points, segments);
    return samples.to_curve(std::move(points));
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

    std::vector<AxisPoint> stations(intervals + 1);
    parallel_batches(stations.size(), stations_a_batch, [&](size_t begin, size_t end) {
        const double first_s = static_cast<double>(begin) * step;
        WalkAlong before(*this, first_s - reach);
        WalkAlong here(*this, first_s);
        WalkAlong after(*this, first_s + reach);
        for (size_t i = begin; i < end; ++i) {
            const double s = static_cast<double>(i) * step;
            const Vec2 position = here.point_at(s);
            const Vec2 along = after.point_at(s + reach) - before.point_at(s - reach);
            const double norm = max_of(hypot(along), 1e-12);
            stations[i] = {position.x, position.y, -along.y / norm, along.x / norm, s};
        }
    });
    return stations;
}

std::vector<size_t> fit_curve(std::span<const Vec2> points, double tolerance_m) {
    return fit_curve_through(points, tolerance_m).knots;
}

CurveFit fit_curve_through(std::span<const Vec2> points, double tolerance_m) {
    std::vector<size_t> knots = initial_knots(points.size());
    // Two tables of samples take turns: each pass writes one and copies the segments it keeps from the other.
    FitTables tables;
    SplineSamples& samples = tables.samples;
    SplineSamples& earlier = tables.earlier;
    std::vector<double> arc_s;
    std::vector<size_t> earlier_knots;
    std::vector<IntervalFit> earlier_fits;
    for (int pass = 0; pass < max_fitting_passes && knots.size() >= 2; ++pass) {
        const std::vector<size_t> taken_from =
            sample_knots(points, knots, pass > 0 ? &earlier : nullptr, earlier_knots, samples);
        std::vector<Vec2> controls;
        for (const size_t knot : knots) controls.push_back(points[knot]);
        Curve curve = samples.to_curve(std::move(controls), std::move(arc_s));

        // Each interval is looked at on its own; the knots are then put together in order.
        std::vector<IntervalFit> fits(knots.size() - 1);
        parallel_batches(fits.size(), segments_a_batch, [&](size_t begin, size_t end) {
            for (size_t interval = begin; interval < end; ++interval) {
                // An interval kept whole from the pass before, where it fitted well within the tolerance, still does.
                const size_t kept = taken_from[interval];
                const bool known = kept != new_segment && !measure_again(curve, points, knots, interval,
                                                                         earlier_fits[kept].farthest_m, tolerance_m);
                fits[interval] = known ? earlier_fits[kept] : worst_sample(curve, points, knots, interval, tolerance_m);
            }
        });
        std::vector<size_t> refined{knots.front()};
        for (size_t interval = 0; interval + 1 < knots.size(); ++interval) {
            if (fits[interval].worst) refined.push_back(*fits[interval].worst);
            refined.push_back(knots[interval + 1]);
        }
        // This pass's curve is the one through its knots, as `Curve::through` would sample it again.
        if (refined.size() == knots.size()) return {std::move(knots), std::move(curve)};
        samples.points = std::move(curve.arc_points);
        arc_s = std::move(curve.arc_s);
        std::swap(samples, earlier);
        earlier_knots = std::exchange(knots, std::move(refined));
        earlier_fits = std::move(fits);
    }
    return {std::move(knots), std::nullopt};
}

size_t index_at_distance(std::span<const double> knot_s, std::span<const size_t> knot_index, double s, size_t count) {
    return index_in_interval(knot_s, knot_index, interval_end(knot_s, s), s, count);
}

std::vector<size_t> indices_at_distances(std::span<const double> knot_s, std::span<const size_t> knot_index,
                                         std::span<const AxisPoint> stations, size_t count) {
    std::vector<size_t> indices;
    indices.reserve(stations.size());
    // Every entry before `reached` is at most the last arc length, so at most this one: the interval that the search
    // of `index_at_distance` finds lies ahead.
    size_t reached = 0;
    for (const AxisPoint& station : stations) {
        while (reached < knot_s.size() && knot_s[reached] <= station.s) ++reached;
        const size_t i = clamp<size_t>(reached, 1, knot_s.size() - 1);
        indices.push_back(index_in_interval(knot_s, knot_index, i, station.s, count));
    }
    return indices;
}

}  // namespace marl::geo
