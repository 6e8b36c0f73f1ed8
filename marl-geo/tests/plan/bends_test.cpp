/*
 * Draws hairpins as polylines, resamples them and checks how reopen_bends widens the tight turn.
 * The fixture's reopen method chains both steps and collects the notice texts, so one call can be
 * judged by its geometry, its report and its French message together. Points flagged as not drawn
 * must come back unchanged, and without a notice.
 */
#include "marl-geo/plan/bends.hpp"

#include <gmock/gmock.h>

#include "marl-base/math.hpp"
#include "marl-geo/route/polyline.hpp"

namespace marl::geo {
namespace {

/// East along y = 0, a half turn of 3 m radius, and back. `side` is 1 for a left bend and -1 for a right one.
std::vector<Vec2> hairpin(double side) {
    // The arc's centre is (0, 3 * side): k = 0 gives (0, 0), k = 15 the nose at x = 3, and k = 30
    // gives (0, 6 * side).
    std::vector<Vec2> points{{-150, 0}};
    for (int k = 0; k <= 30; ++k) points.push_back({3 * std::sin(k * pi / 30), side * (3 - 3 * std::cos(k * pi / 30))});
    points.push_back({-150, side * 60});
    return points;
}

struct Bends : testing::Test {
    std::vector<std::string> notices;

    ReopenedLine reopen(const std::vector<Vec2>& corners, bool drawn = true) {
        const std::vector<Vec2> points = resample_polyline(corners).points;
        return reopen_bends(points, std::vector<bool>(points.size(), drawn), std::vector<double>(points.size(), 5),
                            [&](std::string_view text) { notices.emplace_back(text); });
    }
};

TEST_F(Bends, CurvatureIsPositiveToTheLeft) {
    std::vector<Vec2> arc;
    for (int k = 0; k < 20; ++k) arc.push_back({20 * std::cos(k / 20.0), 20 * std::sin(k / 20.0)});
    // The arc runs counterclockwise on a 20 m radius, hence +1/20 = 0.05. Index 10 lies far enough
    // from both ends for a full window of 3 on each side.
    EXPECT_NEAR(signed_curvature(arc, 3)[10], 0.05, 1e-4);
}

TEST_F(Bends, AHairpinOpensOutwardsOnEitherSide) {
    for (const double side : {1, -1}) {
        const ReopenedLine line = reopen(hairpin(side));
        EXPECT_EQ(line.report.reopened, 1U);
        EXPECT_LT(line.report.radius_before_m, 3.2);
        EXPECT_GT(line.report.radius_after_m, 0.97 * 6.25);
        EXPECT_GT(std::ranges::max(line.points, {}, &Vec2::x).x, 6);
        EXPECT_EQ(line.points.front(), (Vec2{-150, 0}));
        EXPECT_TRUE(std::ranges::is_sorted(line.source));
        EXPECT_THAT(notices.back(), testing::StartsWith("virages dessinés rouverts : 1 (rayon le plus serré 3."));
    }
}

TEST_F(Bends, AnotherPartOfTheTrackHindersTheOpening) {
    std::vector<Vec2> corners = hairpin(1);
    // Round a wide loop, then south past the hairpin's nose.
    for (int k = 0; k <= 60; ++k) {
        // The angle falls from 250 degrees to 0, which ends the loop at (13, 220). The last leg
        // then runs down x = 13, only 10 m from the hairpin's nose at x = 3.
        const double angle = to_radians(250 - k * 250.0 / 60);
        corners.push_back({-138 + 151 * std::cos(angle) - 20 * (1 - k / 60.0), 220 + 151 * std::sin(angle)});
    }
    corners.push_back({13, -100});
    const ReopenedLine line = reopen(corners);
    EXPECT_EQ(line.report.hindered, 1U);
    EXPECT_THAT(notices.at(0), testing::EndsWith(" m, 1 gênés par une autre portion du tracé)"));
    // Unhindered, the nose passes x = 6; here it must stop short of 4.6.
    for (const Vec2 point : std::span(line.points).first(200)) EXPECT_LT(point.x, 13 - 8.5 + 0.1);
}

TEST_F(Bends, StraightAndSurveyedLinesAreLeftAlone) {
    EXPECT_DOUBLE_EQ(reopen({{0, 0}, {30, 0}}).report.radius_after_m, 1e9);
    EXPECT_EQ(reopen(hairpin(1), false).points, resample_polyline(hairpin(1)).points);
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace marl::geo
