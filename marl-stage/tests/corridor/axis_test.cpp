/*
 * Checks how a route becomes an axis of pieces, how a point in the plane finds the road near it,
 * and which height the ground has there. Small routes with known shapes feed `Axis::build`, and
 * the expected numbers can be worked out by hand from their geometry. Many rely on the points of a
 * straight line being 2 m apart, so that point 50 of a line from the origin lies at 100 m. Other
 * tests sweep a grid and demand that two ways to the same answer agree bit for bit.
 */
#include "marl-stage/corridor/axis.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {
namespace {

using standin::route_along;
using standin::straight_line;

/// 200 m eastwards, with a 10 m wide arm going north from its middle.
Route forked_route(std::optional<ArmKind> continues) {
    // The arm's `at` is the index of a centre point: number 50 is the one at x = 100, where the
    // arm starts.
    Route route = route_along(straight_line({0, 0, 0}, {200, 0, 0}));
    route.arms.push_back(
        {.at = 50, .center = straight_line({100, 0, 0}, {100, 40, 0}), .width = 10, .continues = continues});
    return route;
}

/// Goes east, turns left through half a circle and comes back, climbing 5 %.
Route hairpin_route(double radius) {
    std::vector<Vec3> points = straight_line({-40, -radius, 0}, {0, -radius, 0});
    // The bend leaves out 0 and 180 degrees, because the straight legs already end and begin there
    // and the points would be doubled.
    for (int degrees = 10; degrees < 180; degrees += 10) {
        points.push_back({radius * std::sin(to_radians(degrees)), -radius * std::cos(to_radians(degrees)), 0});
    }
    for (const Vec3& point : straight_line({0, radius, 0}, {-40, radius, 0})) points.push_back(point);
    // Each height builds on the one before, so this must wait until all the points are in place.
    for (size_t i = 1; i < points.size(); ++i)
        points[i].z = points[i - 1].z + 0.05 * length(points[i].xy() - points[i - 1].xy());
    return route_along(points);
}

TEST(Axis, MeasuresFromTheStartAndSamplesTheStageOnly) {
    Route route = route_along(straight_line({0, 0, 10}, {100, 0, 20}));
    // Two arms compete before the start. The expected front of -8 shows that the 8 m one, which
    // lies in line with the road, is joined and not the 90 m one. The arm after the end adds 6 m,
    // hence 106.
    route.arms = {{.kind = ArmKind::Avant, .center = straight_line({0, 0, 10}, {-8, 0, 10}), .width = 4},
                  {.kind = ArmKind::Avant, .center = straight_line({0, 0, 10}, {0, 90, 10}), .width = 4},
                  {.kind = ArmKind::Apres, .at = 50, .center = straight_line({100, 0, 20}, {100, 6, 20}), .width = 4}};
    const Axis axis = Axis::build(route);

    ASSERT_EQ(axis.pieces.size(), 1u);
    EXPECT_EQ(axis.s.front(), -8);
    EXPECT_EQ(axis.main_length, 100);
    EXPECT_EQ(axis.s.back(), 106);
    // Positions outside the stage are held at its ends, although the axis itself runs on into the
    // arms.
    EXPECT_EQ(axis.sample(-10).position, (Vec2{0, 0}));
    // A quarter of the way from 10 up to 20.
    EXPECT_DOUBLE_EQ(axis.sample(25).z, 12.5);
    EXPECT_EQ(axis.sample(500).position, (Vec2{100, 0}));
    EXPECT_EQ(axis.sample(500).tangent, (Vec2{0, 1}));
}

TEST(Axis, GivesWayOnTheSideThatAnArmDoesNotContinue) {
    const Axis axis = Axis::build(forked_route(ArmKind::Apres));
    ASSERT_EQ(axis.pieces.size(), 3u);
    // The main road has 101 points, and the one at the junction appears twice because the road is
    // split there: 50 ends the first piece and 51 begins the second.
    EXPECT_EQ(axis.main_count, 102u);
    EXPECT_EQ(axis.piece_at(100), 1u);
    const struct {
        size_t point;
        double junction;
        int level;
    } cases[] = {{30, 0, 0}, {35, 1, 0}, {36, 1.296, 2}, {40, 2, 2}, {50, 2, 2}, {51, 0, 0}, {52, 0, 0}, {102, 1, 1}};
    for (const auto& [point, junction, level] : cases) {
        EXPECT_NEAR(axis.junction[point], junction, 1e-9) << point;
        EXPECT_EQ(axis.level[point], level) << point;
    }

    // The arm's piece starts with a lead-in on the main road, 8 m beyond the junction. From 8 to
    // 28 m along the piece its width grows from 6 to 10, so it is 8 halfway, at 18 m.
    EXPECT_EQ(axis.sample_in_piece(2, 0).position, (Vec2{108, 0}));
    EXPECT_EQ(axis.sample_in_piece(2, 8).width, 6);
    EXPECT_EQ(axis.sample_in_piece(2, 18).width, 8);
    EXPECT_EQ(axis.sample_in_piece(2, 28).width, 10);

    // With the other kind of arm everything is mirrored: the road gives way after the junction,
    // and the lead-in starts at 92 instead of 108.
    const Axis mirrored = Axis::build(forked_route(ArmKind::Avant));
    EXPECT_EQ(mirrored.junction[50], 0);
    EXPECT_EQ(mirrored.junction[51], 2);
    EXPECT_EQ(mirrored.sample_in_piece(2, 0).position, (Vec2{92, 0}));

    // An arm that continues nothing leaves the main road in one piece and has its full width from
    // its first point, with no lead-in.
    const Axis side_road = Axis::build(forked_route(std::nullopt));
    ASSERT_EQ(side_road.pieces.size(), 2u);
    EXPECT_EQ(side_road.level.back(), road_level::side_arm);
    EXPECT_EQ(side_road.sample_in_piece(1, 0).width, 10);
}

TEST(Axis, BanksALeadInLikeTheRoadThatItOverlaps) {
    for (const ArmKind continues : {ArmKind::Avant, ArmKind::Apres}) {
        Route route = forked_route(continues);
        route.bank.assign(route.center.size(), 0.05);
        const Axis axis = Axis::build(route);
        int lead_in_hits = 0;
        // Both points lie beside a lead-in, which covers x from 100 to 108 or from 92 to 100, so
        // the main road and the lead-in should both be found.
        for (const AxisHit& hit : axis.nearest(continues == ArmKind::Apres ? 105 : 95, -2, 2.5)) {
            // The surface at y = -2 is 0.05 * -2 = -0.1. A lead-in that runs against the main road
            // sees the point on its other side, so its bank must change sign as well to give the
            // same height.
            EXPECT_DOUBLE_EQ(hit.z + hit.bank * hit.offset, -0.1);
            lead_in_hits += hit.piece == 2;
        }
        EXPECT_EQ(lead_in_hits, 1);
    }
}

TEST(Axis, FindsEachLegOfAHairpin) {
    const Axis axis = Axis::build(hairpin_route(8));
    // The first leg has points 0 to 20 and the bend starts at 21 with 10 degrees, so point 29 is
    // the middle of the bend at 90 degrees.
    EXPECT_NEAR(axis.curvature[29], 1.0 / 8, 1e-3);
    EXPECT_EQ(axis.curvature[5], 0);

    // The legs lie at y = -8 and y = 8, so this point is 7 m from one and 9 m from the other. It
    // is level with point 15, where segments 14 and 15 meet.
    const AxisHits hits = axis.nearest(-10, -1, 12);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].segment, 14u) << "on a vertex, the earlier segment";
    EXPECT_DOUBLE_EQ(hits[0].offset, 7);
    EXPECT_DOUBLE_EQ(hits[1].distance, 9);
    EXPECT_DOUBLE_EQ(axis.closest(-10, 1, 12)->distance, 7);
    EXPECT_EQ(axis.nearest(0, 0, 12).size(), 1u) << "no ridge parts the segments around the centre";
    // Both legs are 8 m away, just out of reach.
    EXPECT_FALSE(axis.closest(-10, 0, 7.9));

    // The road starts at (-40, -8). The point lies 3 m before that and 4 m to the right, which
    // makes 5 m in a straight line; offsets to the right are negative.
    const AxisHit past_start = *axis.closest(-43, -12, 6);
    EXPECT_DOUBLE_EQ(past_start.beyond, 3);
    EXPECT_DOUBLE_EQ(past_start.distance, 5);
    EXPECT_DOUBLE_EQ(past_start.offset, -4);
}

// The radius must not decide how much is searched: visiting every cell within 1e18 m would not
// end. A negative radius or a coordinate that is not a number finds nothing.
TEST(Axis, AnswersAtOnceWhateverTheRadius) {
    const Axis axis = Axis::build(route_along(straight_line({0, 0, 0}, {2000, 0, 0})));
    EXPECT_DOUBLE_EQ(axis.closest(1000, 9e6, 1e18)->distance, 9e6);
    EXPECT_FALSE(axis.closest(0, 0, -1e18));
    EXPECT_FALSE(axis.closest(NAN, 0, 10));
}

TEST(Axis, FindsTheSameCandidatesThroughItsIndexAsThroughItsCells) {
    Route winding = route_along([] {
        std::vector<Vec3> points;
        for (double x = 0; x <= 400; x += 2) points.push_back({x, 30 * std::sin(x / 35), 0});
        return points;
    }());
    winding.arms.push_back({.at = 60, .center = straight_line({120, 30 * std::sin(120 / 35.0), 0}, {150, 90, 0})});
    for (const Route& route : {forked_route(ArmKind::Apres), forked_route(std::nullopt), hairpin_route(8), winding}) {
        const Axis axis = Axis::build(route);
        const double radius = axis.max_width / 2 + earthworks_extent_m;
        // Without a built index both axes would search the same way, and the comparison would
        // prove nothing.
        ASSERT_GE(axis.candidate_index.rings, 1);
        Axis searched = axis;
        searched.candidate_index = {};
        // Comparing bits is stricter than `==`: it tells 0.0 from -0.0 and allows no rounding
        // difference between the two ways.
        const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
        for (double x = -100; x < 520; x += 1.7) {
            for (double y = -110; y < 150; y += 1.3) {
                const AxisCandidates indexed = axis.candidates(x, y, radius);
                const AxisCandidates found = searched.candidates(x, y, radius);
                ASSERT_EQ(indexed.feet.size(), found.feet.size()) << x << ", " << y;
                for (size_t i = 0; i < found.feet.size(); ++i) {
                    const AxisFoot& a = indexed.feet[i];
                    const AxisFoot& b = found.feet[i];
                    ASSERT_TRUE(a.segment == b.segment && bits(a.t) == bits(b.t) &&
                                bits(a.distance) == bits(b.distance) && bits(a.across) == bits(b.across) &&
                                bits(a.beyond) == bits(b.beyond))
                        << x << ", " << y;
                }
                ASSERT_EQ(indexed.runs.size(), found.runs.size()) << x << ", " << y;
                for (size_t i = 0; i < found.runs.size(); ++i) {
                    ASSERT_TRUE(indexed.runs[i].first == found.runs[i].first &&
                                indexed.runs[i].end == found.runs[i].end)
                        << x << ", " << y;
                }
            }
        }
    }
    // A negative number of rings is how the result says that no index was made.
    EXPECT_LT(index_candidates(Axis::build(hairpin_route(8)), 1000).rings, 0) << "too wide to index";
}

TEST(Axis, FindsTheClosestRoadAsTheNearestOfItsApproaches) {
    Route winding = route_along([] {
        std::vector<Vec3> points;
        for (double x = 0; x <= 400; x += 2) points.push_back({x, 30 * std::sin(x / 35), 0});
        return points;
    }());
    winding.arms.push_back({.at = 60, .center = straight_line({120, 30 * std::sin(120 / 35.0), 0}, {150, 90, 0})});
    const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
    for (const Route& route : {forked_route(ArmKind::Apres), hairpin_route(8), hairpin_route(3), winding}) {
        const Axis axis = Axis::build(route);
        // A radius of 0 leaves hits only for points exactly on the road.
        for (const double radius : {0.0, 2.5, 9.0, 33.0}) {
            for (double x = -60; x < 430; x += 1.9) {
                for (double y = -50; y < 110; y += 1.1) {
                    const AxisHits hits = axis.nearest(x, y, radius);
                    const auto closest = axis.closest(x, y, radius);
                    ASSERT_EQ(closest.has_value(), !hits.empty()) << x << ", " << y << ", " << radius;
                    if (!closest) continue;
                    // Among equal distances this takes the first hit, so `closest` has to settle
                    // ties in the same way.
                    const AxisHit& wanted = *std::ranges::min_element(hits, {}, &AxisHit::distance);
                    ASSERT_TRUE(closest->segment == wanted.segment && bits(closest->t) == bits(wanted.t) &&
                                bits(closest->distance) == bits(wanted.distance) &&
                                bits(closest->offset) == bits(wanted.offset))
                        << x << ", " << y << ", " << radius;
                }
            }
        }
    }
    EXPECT_FALSE(Axis::build(hairpin_route(8)).closest(NAN, 0, 10));
}

TEST(SideReach, ShrinksOnSteepGroundUnlessAStepNeedsIt) {
    const struct {
        double slope;
        double drop;
        double reach;
    } cases[] = {{0, 0, 8}, {0.75, 0, 5}, {1, 0, 2}, {1, 2.75, 4.5}, {1, 20, 8}};
    for (const auto& [slope, drop, reach] : cases) {
        Route route = route_along(straight_line({0, 0, 0}, {60, 0, 0}));
        // The ground is level with the road on the right, which therefore keeps the full 8 m. On
        // the left it lies `drop` below the road at y = 3, the road's edge, and falls by `slope`
        // from there.
        route.terrain = standin::raster_of({-10, -10}, {70, 10}, 1,
                                           [&](double, double y) { return y > 0 ? -drop - slope * (y - 3) : 0; });
        // Point 15 is at x = 30, halfway along the road and far from its ends.
        const SideReach found = Axis::build(route).reach[15];
        EXPECT_NEAR(found.left, reach, 1e-6) << slope << ", " << drop;
        EXPECT_EQ(found.right, 8);
    }
}

TEST(GroundHeight, GoesFromTheRoadThroughItsEmbankmentToTheTerrain) {
    Route route = standin::straight_route(100);
    for (Vec3& point : route.center) point.z = 104;
    route.bank.assign(route.center.size(), 0.04);
    const Axis axis = Axis::build(route);
    const auto height = [&](double y) { return ground_height(axis, route.terrain, 51, y); };

    // On the road the bank alone counts: 104 - 0.04 * 2 = 103.92, and 104 + 0.04 * 3.25 = 104.13.
    EXPECT_NEAR(*height(-2), 103.92, 1e-9);
    EXPECT_NEAR(*height(3.25), 104.13, 1e-9);
    // Halfway down the embankment: the mean of 104.13 and the terrain's 100.
    EXPECT_NEAR(*height(7.25), 102.065, 1e-9);
    EXPECT_NEAR(*height(12), 100, 1e-9);
    // Further out the ground sinks slightly below the terrain, until past 28 m there is no height
    // at all.
    EXPECT_NEAR(*height(24), 99.86, 1e-9);
    EXPECT_NEAR(*height(28), 99.72, 1e-9);
    EXPECT_FALSE(height(28.01));
    // With no terrain to run down to, the height of the road's edge is kept.
    EXPECT_NEAR(*ground_height(axis, std::nullopt, 51, 5), 104.13, 1e-9);
}

TEST(GroundHeight, HasNoStepInsideAHairpin) {
    Route route = hairpin_route(7);
    route.terrain = standin::raster_of({-80, -50}, {50, 50}, 2, [](double, double y) { return 2 + 0.1 * y; });
    const Axis axis = Axis::build(route);
    const auto height = [&](double x, double y) { return *ground_height(axis, route.terrain, x, y); };
    // Heights are compared 0.05 m apart, so even a jump of 5 cm would count as a steepness of 1
    // and fail.
    double steepest = 0;
    for (double x = -12; x < 8; x += 0.5) {
        for (double y = -8; y < 8; y += 0.05)
            steepest = std::max(steepest, std::abs(height(x, y + 0.05) - height(x, y)) / 0.05);
    }
    EXPECT_LT(steepest, 1.0) << "the legs are 1 to 2.3 m apart in height";
}

TEST(GroundHeight, IsTheSameInTheCellsThatTheIndexFindsClearOfTightBends) {
    Route winding = route_along([] {
        std::vector<Vec3> points;
        for (double x = 0; x <= 300; x += 2) points.push_back({x, 30 * std::sin(x / 25), 0.02 * x});
        return points;
    }());
    for (const Route& route : {hairpin_route(8), hairpin_route(25), winding}) {
        const Axis axis = Axis::build(route);
        const auto& clear = axis.candidate_index.clear_of_tight_bends;
        ASSERT_EQ(clear.size(), axis.candidate_index.cells.size());
        // Both kinds of cell must occur, or one of the two ways to a height would go untested.
        EXPECT_GT(std::ranges::count(clear, 1), 0);
        EXPECT_GT(std::ranges::count(clear, 0), 0);
        Axis searched = axis;
        searched.candidate_index = {};
        const auto bits = [](std::optional<double> height) { return height ? std::bit_cast<uint64_t>(*height) : 0; };
        const double radius = axis.max_width / 2 + earthworks_extent_m;
        // Counts the compared points that have a height but are not clear of tight bends, so that
        // the test cannot pass on easy ground alone.
        size_t near_bends = 0;
        for (double x = -80; x < 340; x += 0.53) {
            for (double y = -70; y < 70; y += 0.47) {
                const auto height = ground_height(axis, std::nullopt, x, y);
                ASSERT_EQ(bits(height), bits(ground_height(searched, std::nullopt, x, y))) << x << ", " << y;
                if (height && !axis.candidates(x, y, radius).clear_of_tight_bends) ++near_bends;
            }
        }
        EXPECT_GT(near_bends, 1000U);
    }
}

TEST(GroundHeight, KeepsTheMainRoadLevelAcrossASteepSideRoad) {
    Route route = forked_route(std::nullopt);
    // The side road climbs 6 m in 40, or 0.15 per metre. At 2.9 m it would already be 0.435 high,
    // but that is still within the main road, which stays at 0. At 21 m the side road's own height
    // counts: 21 * 0.15 = 3.15.
    route.arms[0].center = straight_line({100, 0, 0}, {100, 40, 6});
    const Axis axis = Axis::build(route);
    EXPECT_NEAR(*ground_height(axis, std::nullopt, 100, 2.9), 0, 1e-9);
    EXPECT_NEAR(*ground_height(axis, std::nullopt, 100, 21), 3.15, 1e-9);
}

}  // namespace
}  // namespace marl::stage
