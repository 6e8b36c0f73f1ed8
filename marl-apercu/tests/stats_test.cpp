/*
 * Checks the figures that `route_stats` draws from a line of points: climb, descent, steepest
 * grade, heights and hairpins. The routes are computed, so that the expected values can be worked
 * out by hand.
 */
#include "marl-apercu/stats.hpp"

#include <gtest/gtest.h>

#include "marl-base/math.hpp"
#include "tests/support/must.hpp"

namespace marl::apercu {
namespace {

/// Points a metre apart along stretches of so many metres, each turning so many degrees a metre.
Json hairpins_of(std::initializer_list<std::pair<int, double>> stretches) {
    // Starts from one point at the origin. The heading carries over from one stretch to the next,
    // so {30, 6.1} after a straight turns the road by 183 degrees.
    std::vector<Vec3> points(1);
    double heading = 0;
    for (const auto& [length_m, turn] : stretches) {
        for (int i = 0; i < length_m; ++i) {
            heading += to_radians(turn);
            points.push_back(points.back() + Vec3{std::cos(heading), std::sin(heading), 0});
        }
    }
    return route_stats(points)["hairpins"];
}

TEST(Stats, MeasureTheSmoothedProfile) {
    std::vector<Vec3> points;
    // Climbs 60 m at 10 %, then drops 50 m at 12.5 %. The smoothing rounds off the ends and the
    // top, hence 59 and 49.
    for (double x = 0; x <= 1000; ++x) points.push_back({x, 0, x <= 600 ? 100.5 + x / 10 : 160.5 - (x - 600) / 8});
    EXPECT_EQ(route_stats(points).text(),
              R"({"up":59,"down":49,"grade":12.5,"hairpins":0,"zmin":100,"zmax":160,"z0":100,"z1":110})");
    // These 19 m climb at 10 % and still report no grade.
    EXPECT_EQ(route_stats(std::span(points).first(20))["grade"], 0.0);
}

TEST(Stats, CountEachHairpinOnce) {
    EXPECT_EQ(hairpins_of({{100, 0}, {30, 6.1}, {100, 0}, {30, -6.1}, {100, 0}}), 2);
    EXPECT_EQ(hairpins_of({{480, 1.5}, {480, -1.5}}), 0) << "wide circles, through the west where headings wrap";
    EXPECT_EQ(hairpins_of({{60, 3}}), 0);
    // Sixty segments head from 3 to 180 degrees, 177 apart, and do not count; the 61st brings the
    // span to 180.
    EXPECT_EQ(hairpins_of({{61, 3}}), 1);
}

}  // namespace
}  // namespace marl::apercu
