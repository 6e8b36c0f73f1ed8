/*
 * Checks the height of the road and the ground beneath it on a synthetic axis with a station at
 * every metre. The axis from axis_of goes either into design_profile, with a ground given as a
 * function of position, or into fit_terrain_to_road, with a flat raster that is changed in place.
 * The edits between the two are tested alone, as offsets per station. Many results turn on whether
 * a station is drawn, because real roads keep more of their own shape.
 */
#include <gmock/gmock.h>

#include "marl-base/math.hpp"
#include "marl-geo/plan/earthwork.hpp"
#include "marl-geo/plan/profile_edits.hpp"
#include "marl-geo/plan/vertical_profile.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

/// 401 stations a metre apart, heading east from the origin and turning left at `curvature`.
AssembledAxis axis_of(bool drawn, double curvature = 1e-12) {
    AssembledAxis axis;
    axis.step = 1;
    for (double s = 0; s <= 400; ++s) {
        const double turn = s * curvature;
        // The third and fourth values are the unit normal to the left of the heading (cos, sin);
        // at s = 0 it is (0, 1).
        axis.stations.push_back(
            {std::sin(turn) / curvature, (1 - std::cos(turn)) / curvature, -std::sin(turn), std::cos(turn), s});
    }
    axis.station_drawn.assign(axis.stations.size(), drawn);
    return axis;
}

struct Profile : testing::Test {
    std::vector<std::string> notices;

    DesignedProfile design(const AssembledAxis& axis, const ProfileGround& ground, std::vector<Span> structures = {}) {
        return design_profile(axis, {}, std::vector<double>(axis.stations.size(), 3), structures, ground,
                              [&](std::string_view text) { notices.emplace_back(text); });
    }
};

TEST_F(Profile, SmoothingFollowsTheRoadClassAndTheRelief) {
    const std::tuple<std::string, bool, double> cases[] = {
        {"primary_link", true, 14}, {"residential", true, 7}, {"motorway", false, 15}};
    for (const auto& [highway, fine, cut_m] : cases) {
        AssembledAxis axis = axis_of(false);
        axis.dominant_highway = highway;
        // The smoothing weight is turned back into a cut-off length for a step of 1 m, which is
        // easier to state than lambda itself.
        EXPECT_NEAR(cut_for_lambda(design(axis, {[](Vec2) { return 0.0; }, fine}).lambda, 1), cut_m, 1e-9);
    }
}

TEST_F(Profile, OnlyADrawnRoadIsKeptToADrivableGrade) {
    // The 20 m rise over 100 m is steepest in its middle, at 1.5 * 20 / 100 = 30 %, and has
    // reached 10 m at x = 200.
    const ProfileGround hill{[](Vec2 p) { return 20 * smoothstep((p.x - 150) / 100); }};
    EXPECT_NEAR(design(axis_of(false), hill).base[200], 10, 0.01);
    EXPECT_TRUE(notices.empty());

    const DesignedProfile drawn = design(axis_of(true), hill);
    // The limit is 15 %; 0.16 m per 1 m station leaves a little tolerance.
    for (size_t k = 1; k < drawn.base.size(); ++k) ASSERT_LT(drawn.base[k] - drawn.base[k - 1], 0.16);
    EXPECT_THAT(notices,
                testing::ElementsAre("pente du sol sous les tronçons dessinés : 30 % au plus, ramenée à 15 %"));
}

TEST_F(Profile, ABridgeSpansItsValley) {
    // The low ground starts 10 m before the bridge and ends 10 m after it. The ground right at the
    // bridge's ends is therefore 70 as well, yet the deck must stay at 100.
    const ProfileGround valley{[](Vec2 p) { return p.x > 90 && p.x < 160 ? 70.0 : 100.0; }};
    EXPECT_NEAR(design(axis_of(false), valley, {{Structure::Bridge, 100, 150}}).elevation[125], 100, 1e-6);
}

TEST_F(Profile, RealRoadsTakeTheCrossSlopeAndDrawnOnesLeanIntoBends) {
    const ProfileGround hillside{[](Vec2 p) { return 0.03 * p.y; }};
    // The axis heads east, so y grows to its left and a positive bank means that the left side is
    // higher. A bend to the left lowers that side, hence -0.06 below.
    EXPECT_NEAR(design(axis_of(false), hillside).bank[200], 0.03, 1e-6);
    EXPECT_NEAR(design(axis_of(true), hillside).bank[200], 0, 1e-6);
    EXPECT_NEAR(design(axis_of(true, 1 / 15.0), hillside).bank[200], -0.06, 1e-6);
}

TEST(ProfileEdits, OverlappingBumpsPassThroughEachPoint) {
    // The bumps at 96 and 100 overlap, yet station 100 must get exactly its own 3. The last edit
    // lies past the final station at 400 m and adds nothing, even there.
    const auto offsets = profile_offsets(401, 1, std::vector<ProfilPoint>{{96, 9}, {100, 3}, {130, 2, 60}, {401, 5}});
    EXPECT_NEAR(offsets[100], 3, 1e-9);
    EXPECT_NEAR(offsets[130], 2, 1e-9);
    EXPECT_EQ(offsets[400], 0);
    // A height of 3 m needs more room than the 20 m asked for, so the reach is widened.
    EXPECT_EQ(profile_reach({0, 3, 20}), 46.875);
}

TEST(ProfileEdits, ContradictoryPointsFallBackOnTheirOwnBumps) {
    // Passing through +3 and -3 only 6 m apart with bumps 200 m wide would take huge opposed
    // heights. Added as they are, the two nearly cancel.
    const auto offsets = profile_offsets(401, 1, std::vector<ProfilPoint>{{100, 3, 200}, {106, -3, 200}});
    EXPECT_LT(std::ranges::max(offsets), 0.2);
}

struct Earthwork : testing::Test {
    // Samples lie 2 m apart from (-40, -40), so at(i, j) is the point (2i - 40, 2j - 40) and j =
    // 20 is the axis. The ground starts at height 0.
    HeightRaster ground = HeightRaster::filled({-40, -40, 2, 241, 41});
    AssembledAxis axis = axis_of(false);

    std::optional<EarthworkReport> fit(double level_m, double edit_offset_m) {
        const auto each = [&](double value) { return std::vector<double>(axis.stations.size(), value); };
        return fit_terrain_to_road(ground,
                                   {axis.stations, each(level_m), each(3), axis.station_drawn, each(edit_offset_m)});
    }
};

TEST_F(Earthwork, ARealRoadIsFittedOnlyWhereItWasMoved) {
    // The first call must leave the ground untouched, or the 3 m cut of the second would not come
    // out.
    EXPECT_FALSE(fit(3, 0.04));
    EXPECT_NEAR(fit(-3, -0.06).value().cut_m, 3, 1e-9);
}

TEST_F(Earthwork, AFillHasAPlatformAndSideSlopes) {
    ground.at(50, 20) = NAN;
    // Turns every station from real to drawn, so the fill is made without any edit.
    axis.station_drawn.flip();
    EXPECT_EQ(fit(10, 0).value().cut_m, 0);
    EXPECT_FLOAT_EQ(ground.at(100, 20), 10);
    // Row 27 is 14 m from the axis. The platform ends at 5 m and falls by 0.4 per metre, which
    // gives 6.4; it meets the ground at 30 m, so row 38, at 36 m, keeps its 0.
    EXPECT_FLOAT_EQ(ground.at(100, 27), 10 - 0.4 * (14 - 5));
    EXPECT_EQ(ground.at(100, 38), 0);
    // A sample without a height stays so, even under the road.
    EXPECT_TRUE(std::isnan(ground.at(50, 20)));
}

TEST_F(Earthwork, StationsThatDisagreeMeetHalfway) {
    // Both stations are value-initialised and so share the origin, which is sample (20, 20);
    // levels 10 and 20 give 15.
    const std::vector<AxisPoint> stations(2);
    const std::vector<double> levels{10, 20}, half_widths{3, 3}, offsets{0, 0};
    fit_terrain_to_road(ground, {stations, levels, half_widths, {true, true}, offsets});
    EXPECT_FLOAT_EQ(ground.at(20, 20), 15);
}

}  // namespace
}  // namespace marl::geo
