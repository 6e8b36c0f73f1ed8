/*
 * Checks the chain that turns a rough line into a smooth road axis: resampling and smoothing a
 * polyline, choosing knots on it, running a curve through them and placing stations along that
 * curve. Fast versions are held to slow or plain ones that serve as the reference: a knot search
 * written straight from its rule, stations computed one at a time, and runs on one thread. Most of
 * these comparisons are exact to the bit, so a reordered floating-point sum is enough to fail
 * them.
 */
#include "marl-geo/route/curve.hpp"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <thread>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/smoothing.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using namespace test;
using testing::Contains;
using testing::ElementsAre;

TEST(Polyline, IsResampledAboutEveryMetre) {
    // Even a line of 0.4 m is split in two, so a middle point exists.
    EXPECT_EQ(resample_polyline(std::vector<Vec2>{{0, 0}, {0.4, 0}}).points.size(), 3u);
    const auto resampled = resample_polyline(std::vector<Vec2>{{0, 0}, {2, 0}, {2, 0}, {2, 2}});
    EXPECT_THAT(resampled.points, ElementsAre(Vec2{0, 0}, Vec2{1, 0}, Vec2{2, 0}, Vec2{2, 1}, Vec2{2, 2}));
    // The point given twice makes segment 1 empty, and no sample refers to it. The corner at (2,
    // 0) counts as the end of segment 0, not the start of segment 2.
    EXPECT_THAT(resampled.source_segment, ElementsAre(0, 0, 0, 2, 2));
}

TEST(Polyline, KeepsItsEndsWhenItsCornersAreRounded) {
    const auto corner = resample_polyline(std::vector<Vec2>{{0, 0}, {30, 0}, {30, 30}}).points;
    const auto smooth = smooth_polyline(corner, 2.5);
    EXPECT_EQ(smooth.front(), corner.front());
    EXPECT_EQ(smooth.back(), corner.back());
    // Index 30 is the corner itself, as points lie 1 m apart. Half of the spread falls on the leg
    // that climbs, which lifts the corner to about 1.0 m.
    EXPECT_NEAR(smooth[30].y, 2.5 / std::sqrt(2 * pi), 0.03);  // The mean of a half-normal spread.
}

TEST(Curve, ThroughTwoPointsIsStraight) {
    const Curve curve = must(Curve::through({{0, 0}, {4, 0}}));
    EXPECT_NEAR(curve.length, 4, 1e-9);
    // Distances before the start or past the end give the end points.
    EXPECT_NEAR(curve.point_at(-1).x, 0, 1e-9);
    EXPECT_NEAR(curve.point_at(9).x, 4, 1e-9);
    const auto stations = curve.sample_points();
    // A short curve gets closer stations: nine on 4 m, 0.5 m apart, so station 3 lies at 1.5 m.
    ASSERT_EQ(stations.size(), 9u);
    EXPECT_NEAR(stations[3].x, 1.5, 1e-9);
    // The normal points left of the direction of travel: north on a curve that heads east.
    EXPECT_EQ(stations[8].ny, 1);
    EXPECT_EQ(error_of(Curve::through(std::vector<Vec2>(1))), "une courbe a au moins deux points");
}

TEST(Curve, HasItsStationsAtTheirDistancesAlongIt) {
    // Some 5 km, so that stations are made in several batches, with a control point twice over: samples repeat there.
    std::vector<Vec2> controls;
    for (double x = 0; x < 5'000; x += 37) controls.push_back({x, 40 * std::sin(x / 90)});
    controls.insert(controls.begin() + 60, controls[60]);
    // The cast compiles only while a station is exactly five 8-byte numbers without padding; a new
    // field needs a new size here and a value in the expected station below.
    const auto bits = [](const AxisPoint& station) { return std::bit_cast<std::array<uint64_t, 5>>(station); };
    for (const auto& points : {controls, std::vector<Vec2>{{0, 0}, {3, 1}}}) {
        const Curve curve = must(Curve::through(points));
        const auto stations = curve.sample_points();
        const double step = curve.length / static_cast<double>(stations.size() - 1);
        // The direction is taken between two points half a step to either side, and never more
        // than 0.5 m away.
        const double reach = min_of(step / 2, 0.5);
        for (size_t i = 0; i < stations.size(); ++i) {
            // Multiplied out for each station instead of summed up, so rounding errors don't pile
            // up along the curve.
            const double s = static_cast<double>(i) * step;
            // At both ends one of the two points is held at the end of the curve, so the
            // difference becomes one-sided.
            const Vec2 along = curve.point_at(s + reach) - curve.point_at(s - reach);
            // The floor keeps the division defined should both points coincide.
            const double norm = max_of(hypot(along), 1e-12);
            // The normal is the direction turned a quarter to the left, (x, y) becoming (-y, x).
            const AxisPoint expected{curve.point_at(s).x, curve.point_at(s).y, -along.y / norm, along.x / norm, s};
            ASSERT_EQ(bits(stations[i]), bits(expected)) << i;
        }
    }
}

TEST(Curve, NeedsNoMoreKnotsOnAStraightLine) {
    const auto line = resample_polyline(std::vector<Vec2>{{0, 0}, {99, 0}}).points;
    // Eight knots is the least for a line of this size. They lie at the rounded multiples of 99 /
    // 7: 14.14 gives 14 and 56.57 gives 57.
    EXPECT_THAT(fit_curve(line, 0.1), ElementsAre(0, 14, 28, 42, 57, 71, 85, 99));
    // With fewer points than eight, each point is a knot.
    EXPECT_THAT(fit_curve(std::span(line).first(3), 0.1), ElementsAre(0, 1, 2));
}

TEST(Curve, FollowsAWindingLineWithinTheToleranceGiven) {
    std::vector<Vec2> wave;
    for (double x = 0; x < 600; x += 0.5) wave.push_back({x, 30 * std::sin(x / 25)});
    const auto dense = resample_polyline(wave).points;
    // Starts as an upper bound of one knot per four points, then holds the count of the tighter
    // tolerance before, as a looser one must need fewer knots.
    size_t finer_count = dense.size() / 4;
    for (const double tolerance : {0.1, 0.25, 1.0}) {
        const auto knots = fit_curve(dense, tolerance);
        EXPECT_LT(knots.size(), finer_count);
        finer_count = knots.size();
        const Curve curve = must(Curve::through(dense, knots));
        for (const AxisPoint& station : curve.sample_points()) {
            // Measured against the original wave, not its resampled points. The fit tests strays
            // only at points, and leaves out those next to knots, hence the margin of a tenth.
            ASSERT_LT(project_on_polyline(wave, station.position())->distance, 1.1 * tolerance);
            // Points lie about a metre apart, so the one found may be half a metre away along the
            // line, besides the stray across it.
            const Vec2 source = dense[index_at_distance(curve.knot_s, knots, station.s, dense.size())];
            ASSERT_LT(distance(source, station.position()), 0.6 + tolerance);
        }
        std::vector<size_t> searched;
        for (const AxisPoint& station : curve.sample_points()) {
            searched.push_back(index_at_distance(curve.knot_s, knots, station.s, dense.size()));
        }
        // Looking up all stations together must give the same indices as one search for each.
        EXPECT_EQ(indices_at_distances(curve.knot_s, knots, curve.sample_points(), dense.size()), searched);
    }
}

/// `fit_curve` as its rule reads: from evenly spaced knots, each pass puts a knot at the point that strays most from
/// the curve through the knots of the pass before, in every interval where one strays more than the tolerance, the
/// first of equal ones; the point at its share of the interval's arc length, the first and last two left out.
std::vector<size_t> fit_by_definition(std::span<const Vec2> points, double tolerance_m) {
    // About one knot for 40 points, at least 8, and no more than there are points: 100 points give
    // 8 and 4,000 give 100.
    const size_t wanted = std::min(points.size(), std::max<size_t>(8, station_count(double(points.size()), 40)));
    std::vector<size_t> knots;
    for (size_t j = 0; j < wanted; ++j) {
        const size_t knot = station_count(double(j * (points.size() - 1)), double(wanted - 1));
        if (knots.empty() || knots.back() != knot) knots.push_back(knot);
    }
    for (int pass = 0; pass < 16 && knots.size() >= 2; ++pass) {
        const Curve curve = must(Curve::through(points, knots));
        // The new knots go into a separate list, so each interval of a pass is judged against the
        // same curve.
        std::vector<size_t> refined{knots.front()};
        for (size_t interval = 0; interval + 1 < knots.size(); ++interval) {
            const size_t first = knots[interval];
            const size_t last = knots[interval + 1];
            const double start = curve.knot_s[interval];
            const double extent = curve.knot_s[interval + 1] - start;
            std::optional<size_t> worst;
            // Starting from the tolerance lets one comparison do both jobs: a point must exceed it
            // to count at all, and a later equal one doesn't replace the first.
            double largest = tolerance_m;
            // An interval must span at least four points to have a candidate: from 0 to 4 only
            // point 2 is tried, from 0 to 3 none. The sum avoids wrapping below zero.
            for (size_t i = first + 2; i + 2 <= last; ++i) {
                const double s = start + double(i - first) / double(last - first) * extent;
                const double deviation = distance(points[i], curve.point_at(s));
                if (deviation > largest) {
                    largest = deviation;
                    worst = i;
                }
            }
            if (worst) refined.push_back(*worst);
            refined.push_back(last);
        }
        // Knots are only added, never taken away, so an equal count means that no interval strayed
        // and the fit is done.
        if (refined.size() == knots.size()) break;
        knots = std::move(refined);
    }
    return knots;
}

TEST(Curve, FitsTheKnotsOfItsRule) {
    // Hairpins, a point twice over (a segment whose samples are one point) and runs of points that stray alike, so
    // that equal deviations and intervals too short to walk on come up.
    std::vector<Vec2> line;
    for (double x = 0; x <= 2'000; x += 0.5) line.push_back({x, 40 * std::sin(x / 6) + std::round(x / 300) * 0.3});
    auto dense = resample_polyline(line).points;
    dense.insert(dense.begin() + 700, dense[700]);
    // Forty points whose heights repeat 0, 0.05 and 0.1 m.
    for (size_t i = 1'500; i < 1'540; ++i) dense[i].y = 0.05 * static_cast<double>(i % 3);
    for (const double tolerance_m : {0.01, 0.1, 0.25, 1.0}) {
        EXPECT_EQ(fit_curve(dense, tolerance_m), fit_by_definition(dense, tolerance_m)) << tolerance_m;
    }
    // Two neighbours a metre off a straight line, which the first curve follows exactly: both stray by 1 m to the bit.
    auto line_with_bump = resample_polyline(std::vector<Vec2>{{0, 0}, {99, 0}}).points;
    // Both points lie between the starting knots 28 and 42, so they compete for one new knot, and
    // 34 must win as the first.
    line_with_bump[34].y = line_with_bump[35].y = 1;
    EXPECT_THAT(fit_curve(line_with_bump, 0.1), Contains(34));
    EXPECT_EQ(fit_curve(line_with_bump, 0.1), fit_by_definition(line_with_bump, 0.1));
}

TEST(Curve, OfAFitIsTheCurveThroughItsKnots) {
    // Compares the raw bytes, so one helper serves lists of numbers and lists of points alike.
    const auto bits = [](const auto& values) {
        const auto bytes = std::as_bytes(std::span(values));
        return std::vector<std::byte>(bytes.begin(), bytes.end());
    };
    const struct {
        const char* name;
        double (*y)(double x);
        double length_m;
        double tolerance_m;
    } lines[] = {
        {"straight", [](double) { return 0.0; }, 99, 0.1},
        {"winding", [](double x) { return 30 * std::sin(x / 25); }, 600, 0.1},
        {"tight hairpins", [](double x) { return 40 * std::sin(x / 6); }, 400, 0.01},
        {"long road", [](double x) { return 30 * std::sin(x / 25) + 80 * std::sin(x / 400); }, 6000, 0.1},
    };
    for (const auto& [name, y, length_m, tolerance_m] : lines) {
        std::vector<Vec2> line;
        for (double x = 0; x <= length_m; x += 0.5) line.push_back({x, y(x)});
        const auto dense = resample_polyline(line).points;
        // The fit hands back the curve along with its knots; it must be the very curve that
        // building it anew from those knots would give.
        const CurveFit fit = fit_curve_through(dense, tolerance_m);
        EXPECT_EQ(fit.knots, fit_curve(dense, tolerance_m)) << name;
        ASSERT_TRUE(fit.curve) << name;
        const Curve through = must(Curve::through(dense, fit.knots));
        EXPECT_EQ(bits(fit.curve->points), bits(through.points)) << name;
        EXPECT_EQ(bits(fit.curve->arc_points), bits(through.arc_points)) << name;
        EXPECT_EQ(bits(fit.curve->arc_s), bits(through.arc_s)) << name;
        EXPECT_EQ(bits(fit.curve->knot_s), bits(through.knot_s)) << name;
        EXPECT_EQ(std::bit_cast<uint64_t>(fit.curve->length), std::bit_cast<uint64_t>(through.length)) << name;
    }
    EXPECT_FALSE(fit_curve_through(std::vector<Vec2>{{0, 0}}, 0.1).curve) << "one point has no curve";
}

TEST(Curve, FitsAtOnceInSeveralThreadsAreThoseOfOneAlone) {
    const auto line_of = [](double bends) {
        std::vector<Vec2> line;
        for (double x = 0; x < 3000; x += 0.5) line.push_back({x, 30 * std::sin(x / bends)});
        return resample_polyline(line).points;
    };
    const std::vector<std::vector<Vec2>> lines{line_of(25), line_of(9), line_of(60), line_of(14)};
    std::vector<std::vector<double>> alone;
    for (const auto& line : lines) alone.push_back(must(Curve::through(line, fit_curve(line, 0.1))).arc_s);
    // Sized before the threads start, so each writes to its own element and the list never moves
    // under them.
    std::vector<std::vector<double>> together(lines.size());
    {
        // The inner block ends the life of the threads, which joins them before the results are
        // compared.
        std::vector<std::jthread> threads;
        for (size_t t = 0; t < lines.size(); ++t) {
            // The index is captured by value, as the loop changes it while the threads run.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 3; ++round) together[t] = fit_curve_through(lines[t], 0.1).curve->arc_s;
            });
        }
    }
    EXPECT_EQ(together, alone);
}

TEST(Curve, IsTheSameOnAnyNumberOfThreads) {
    // Long enough for every step to be shared out among threads.
    std::vector<Vec2> road;
    for (double x = 0; x < 12'000; x += 0.5) road.push_back({x, 30 * std::sin(x / 25) + 80 * std::sin(x / 400)});
    const auto made_with = [&](size_t threads) {
        // The worker count outlives this call, so it is set to 0 again before returning; otherwise
        // the 1 or 7 would carry over into later work.
        set_worker_count(threads);
        const auto dense = resample_polyline(smooth_polyline(road, 6)).points;
        const auto knots = fit_curve(dense, 0.1);
        const Curve curve = must(Curve::through(dense, knots));
        // Knots, arc lengths and station values go into one list, so that a single comparison
        // covers each step of the chain.
        std::vector<double> numbers(knots.begin(), knots.end());
        numbers.insert(numbers.end(), curve.arc_s.begin(), curve.arc_s.end());
        for (const AxisPoint& station : curve.sample_points()) numbers.insert(numbers.end(), {station.x, station.nx});
        set_worker_count(0);
        return numbers;
    };
    const auto alone = made_with(1);
    // Guards the test itself: on a shorter road the work might not be split, and the comparison
    // would prove nothing.
    EXPECT_GT(alone.size(), 100'000U) << "more knots than one thread is given at a time";
    EXPECT_TRUE(made_with(7) == alone);
}

}  // namespace
}  // namespace marl::geo
