/*
 * Checks where spectators and marshals may stand along a stage: ground ruled out by fast bends,
 * the drawing of places, the fitting of a group into one place, and the plan of a whole stage. The
 * tests follow that chain, from the axis built on a test road, through places and groups, to the
 * plan and its summary. Draws come from a seeded generator or from the stage id, so exact
 * positions can be expected. A fixture's site can be changed between calls, and the next call sees
 * the change.
 */
#include <gmock/gmock.h>

#include "marl-stage/race/crowd/marshals.hpp"
#include "marl-stage/race/crowd/measure.hpp"
#include "marl-stage/race/crowd/planner.hpp"
#include "marl-stage/tests/race/test_site.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using enum RoadSide;

WardrobeSetup formation(std::string tag, std::initializer_list<Vec2> positions) {
    WardrobeSetup setup{std::move(tag), {}};
    for (const Vec2 position : positions) setup.elements.push_back({{}, position});
    return setup;
}

// The tests pick formations by index, [0] and [2] as ordinary ones and [1] as the close-up, so
// their order matters.
const Wardrobe wardrobe = {
    formation("Pair", {{0, 0}, {1, 0.25}}),
    formation("HighResOne", {{0.5, 0}}),
    formation("Trio", {{-1, 0}, {0, -1}, {2, 0.5}}),
    formation("Rows", {{0, 0}, {1, 0}, {0, -1}, {1, -1}, {3, -2}}),
};

TEST(CrowdBends, OnlyTheOutsideOfAFastBendIsForbidden) {
    const Axis fast = Axis::build(road_of({{200}, RoadRun::arc(60, 90), {200}}));
    EXPECT_THAT(bend_at(fast, 250), FieldsAre(DoubleNear(0.5, 0.04), DoubleNear(60, 5)));
    // The arc of radius 60 m over 90 degrees is about 94 m long and ends near 294. The forbidden
    // outside begins somewhere between 170 and 200 and runs on well past the bend: 380 is still in
    // it, 390 no longer.
    for (const double station : {200, 315, 380}) {
        EXPECT_TRUE(fast_bend_runoff(fast, station, Right)) << station;
        EXPECT_FALSE(fast_bend_runoff(fast, station, Left)) << station;
    }
    EXPECT_FALSE(fast_bend_runoff(fast, 170, Right));
    EXPECT_FALSE(fast_bend_runoff(fast, 390, Right));

    // A negative angle turns right, so the outside is on the left. The centre of the hairpin is at
    // (200, -25): the point (210, -15) is 14 m from it, inside the 25 m radius, and has no run-off
    // line, while the two other points lie outside.
    const Axis hairpin = Axis::build(road_of({{200}, RoadRun::arc(25, -180), {200}}));
    EXPECT_FALSE(fast_bend_runoff(hairpin, 240, Left));
    const AxisSample apex = hairpin.sample(240);
    EXPECT_THAT(runoff_line(hairpin, apex.position + apex.tangent * 15.5, 240), Optional(Lt(30)));
    EXPECT_THAT(runoff_line(hairpin, {225, -1}, 240), Optional(Gt(100)));
    EXPECT_EQ(runoff_line(hairpin, {210, -15}, 240), std::nullopt);
}

TEST(CrowdBends, SomebodyBesideASideRoadIsJudgedByTheMainRoad) {
    Route route = road_of({{300}, RoadRun::arc(100, 60), {100}});
    for (size_t i = 0; i < route.center.size(); ++i) route.center[i].z = static_cast<double>(i) / 10;
    add_arm(route, 160, {5, -120});
    const Axis axis = Axis::build(route);
    // The points of this road are 2 m apart, so index 160 is station 320, inside the bend. The
    // spot lies along the arm, 1 m above the main road, and that is the height expected below.
    const Vec3 beside_arm = route.center[160] + Vec3{5, -20, 1};
    ASSERT_FALSE(axis.pieces[axis.closest(beside_arm.x, beside_arm.y, 80)->piece].main);
    EXPECT_TRUE(fast_bend_at(axis, fast_bend_mask(axis), beside_arm.xy()));

    const CrowdGroup group = {
        .members = {{.position = beside_arm}, {.position = route.center[160] + Vec3{8, -100, 0}}}};
    const CrowdStats stats = measure_crowd(axis, {&group, 1}, 500);
    // The offset (5, -20) gives 20.6 m. The second member, some 100 m out, leaves the distance
    // figures alone but still counts in the density: 2 people over 0.5 km make 4 per km.
    EXPECT_THAT(stats.distance, FieldsAre(DoubleNear(20.6, 0.1), DoubleNear(20.6, 0.1), DoubleNear(20.6, 0.1)));
    EXPECT_NEAR(stats.height.p50, 1, 0.1);
    EXPECT_THAT(stats.bends[2], FieldsAre(0, 1));
    EXPECT_EQ(stats.outside_fast_bend, 1);
    EXPECT_EQ(stats.people_per_km, 4);
}

TEST(CrowdPlaces, JunctionsWithinTenMetresAreOne) {
    Route route = road_of({{400}});
    // With points 2 m apart, indices 150 and 154 are stations 300 and 308, which merge into the
    // first; 50 and 56 are 100 and 112, 12 m apart, and stay two.
    add_arm(route, 150, {0, 40});
    add_arm(route, 154, {0, -40});
    add_arm(route, 50, {0, 40});
    add_arm(route, 56, {0, -40});
    EXPECT_THAT(junction_stations(Axis::build(route)), Pointwise(DoubleNear(0.01), {100.0, 112.0, 300.0}));
}

TEST(CrowdPlaces, AHairpinDrawsPeopleToItsOutsideAndAnSBendNobody) {
    const Axis axis =
        Axis::build(road_of({{700}, RoadRun::arc(25, 180), {300}, RoadRun::arc(80, -40), RoadRun::arc(80, 40), {800}}));
    SplitMix64 random{1};
    const auto places = draw_crowd_places(axis, {20, 50, 1850, 1900}, {}, 3000, random);
    const auto count = [&](Stretch stretch, RoadSide side) {
        return std::ranges::count_if(places,
                                     [&](auto place) { return stretch.contains(place.station) && place.side == side; });
    };
    // The stretches are 50 m long, so their counts compare directly. The hairpin runs from 700 to
    // about 778 and turns left, which puts its outside on the right; 1145 to 1195 covers most of
    // the second arc of the S.
    EXPECT_GT(count({715, 765}, Right), 6 * count({715, 765}, Left));
    EXPECT_GT(count({715, 765}, Right), 5 * count({550, 600}, Right));
    EXPECT_EQ(count({1145, 1195}, Left) + count({1145, 1195}, Right), 0);
}

struct CrowdGroups : Test {
    // Declaration order counts: the mask is computed from the road, and the roadside is built on
    // both.
    TestSite road{road_of({{300}})};
    const FastBendMask mask = fast_bend_mask(road.axis);
    Roadside roadside{road.site, mask};

    /// This seed draws a set-back of 1.63 m, and no mirror.
    std::optional<CrowdGroup> draw(const WardrobeSetup& setup, double station = 100) {
        SplitMix64 random{21};
        auto group = draw_crowd_groups(roadside, station, Left, setup.elements, random);
        // Two draws are used whether or not a group comes out, so a refused place does not shift
        // the draws that follow it.
        EXPECT_EQ(random.state, 21 + 2 * SplitMix64::increment);
        return group;
    }
    Vec3 lone_spectator(double station = 100) { return draw(wardrobe[1], station).value().members[0].position; }
};

TEST_F(CrowdGroups, AFormationMovesOffWhatIsInItsWay) {
    // The first try would put a shoulder within 1.5 m of the road.
    EXPECT_THAT(lone_spectator(), FieldsAre(100, DoubleNear(5.13, 0.01), -0.02));
    EXPECT_NEAR(lone_spectator(0.5).x, 3.5, 1e-9);
    // Obstacles add up from here on: the trunk sends the spectator 3 m forward, then the box near
    // 103 closes that spot too and the spectator goes 3 m back instead.
    road.site.add_trunk({100, 5.2});
    EXPECT_THAT(lone_spectator(), FieldsAre(103, DoubleNear(5.13, 0.01), -0.02));
    roadside.obstacles.push_back({{103.7, 5}, {1, 0}, 0.2, 0.2});
    EXPECT_THAT(lone_spectator(), FieldsAre(97, DoubleNear(5.13, 0.01), -0.02));
}

TEST_F(CrowdGroups, NobodyStandsOnBadGround) {
    // Pairs of cases straddle a limit: about 6 m above the road, 1.5 m below it, and a slope
    // between 0.6 and 0.65. The narrow dip repeats every 3 m, the distance by which a group
    // slides, so sliding cannot avoid it.
    const std::pair<GroundFunction, bool> cases[] = {
        {[](double, double) { return 5.9; }, true},
        {[](double, double) { return 6.1; }, false},
        {[](double, double) { return -1.4; }, true},
        {[](double, double) { return -1.6; }, false},
        {[](double, double y) { return 0.6 * (y - 4); }, true},
        {[](double, double y) { return 0.65 * (y - 4); }, false},
        {[](double x, double) { return std::abs(std::remainder(x - 100.25, 3)) < 0.02 ? -0.3 : 0; }, false},
        {[](double, double) { return std::nullopt; }, false},
    };
    for (const auto& [ground, stands] : cases) {
        road.site.ground = ground;
        EXPECT_EQ(draw(wardrobe[1]).has_value(), stands) << ground(100.25, 5).value_or(NAN);
    }
}

TEST_F(CrowdGroups, HalfAFormationIsEnough) {
    // Elements 0.1 m apart cannot both stand, so the later one is dropped: two of four remain,
    // which is enough, while one of three is not. Members keep the index of their element in the
    // setup.
    EXPECT_THAT(draw(formation("", {{0, 0}, {0.1, 0}, {5, 0}, {5, 0.1}}))->members,
                ElementsAre(Field(&CrowdMember::element, 0), Field(&CrowdMember::element, 2)));
    EXPECT_FALSE(draw(formation("", {{0, 0}, {0.1, 0}, {0, 0.1}})));
}

struct CrowdPlans : Test {
    TestSite road{road_of({{2400}})};
    Anchors anchors = {.control = 170, .start = 200, .finish = 2100, .stop = 2300};

    CrowdPlan plan(Result<Wardrobe> formations = wardrobe, std::string_view id = "Col") const {
        return plan_crowds(std::move(formations), road.site, anchors, {}, id);
    }
};

// The figures come from a separate calculation: any change in the order of the draws shows here.
TEST_F(CrowdPlans, TheStageIdDecidesWhoStandsWhere) {
    // Ground 2 m down is too low to stand on, which closes both sides from 900 to 1300 and the
    // left side beyond.
    road.site.ground = [](double x, double y) { return x > 900 && (x < 1300 || y > 0) ? -2 : 0; };
    const CrowdPlan crowd = plan();
    const CrowdSummary summary = crowd_summary(crowd, 0);
    const auto about = [](double value) { return DoubleNear(value, 1e-5); };
    EXPECT_THAT(summary, FieldsAre(std::nullopt, 46, 140, 6, 0, 3, _, 17));
    EXPECT_THAT(summary.stats.distance, FieldsAre(about(5.412379), about(8.624916), about(13.949888)));
    EXPECT_THAT(crowd.groups.back().members[0].position, FieldsAre(about(2306.224574), about(-8.107331), -0.02));
    EXPECT_THAT(crowd.marshals.back(), FieldsAre(1, FieldsAre(about(2291.552490), about(-14.282920), -0.02), _, false));
    // Comparing sines makes yaws that differ by a full turn equal.
    EXPECT_NEAR(std::sin(crowd.marshals.back().yaw), std::sin(3.220407), 1e-5);
    EXPECT_EQ(std::ranges::count(crowd.marshals, true, &MarshalPost::alternate), 2);
    EXPECT_NE(plan(wardrobe, "Cols").groups[0].station, crowd.groups[0].station);
}

TEST_F(CrowdPlans, EitherKindOfFormationMayBeMissing) {
    // With the close-up formation alone, six groups are placed and the other places stay empty
    // rather than repeat it further.
    const CrowdSummary close_ups = crowd_summary(plan(Wardrobe{wardrobe[1]}), 0);
    EXPECT_EQ(close_ups.groups, 6);
    EXPECT_EQ(close_ups.close_up_groups, 6);
    EXPECT_GT(close_ups.empty_places, 60);

    const CrowdPlan plain = plan(Wardrobe{wardrobe[0], wardrobe[2]});
    EXPECT_EQ(plain.empty_places, 0);
    // No two neighbours share a setup, which with two formations means that they alternate.
    EXPECT_EQ(std::ranges::adjacent_find(plain.groups, {}, &CrowdGroup::setup), plain.groups.end());
}

TEST_F(CrowdPlans, AShortRangeEndsItsPasses) {
    // The range ends 10 m past the stop, so a stop of -20 puts its end before its start; the
    // planner must still return, with no group.
    for (const double stop : {-20, 39, 44, 47}) {
        anchors = {.control = 5, .start = 10, .finish = 20, .stop = stop};
        EXPECT_EQ(plan(Wardrobe{wardrobe[1]}).groups.empty(), stop < 41) << stop;
    }
}

TEST_F(CrowdPlans, ADensityThatBarelyGrowsEndsItsPassesToo) {
    // The range, from 1 m to 10 m past the stop, asks for a hair more than one group.
    anchors = {.control = 5, .start = 10, .finish = 20, .stop = 1000.0 / 18 - 9 + 1e-9};
    road.site.ground = [](double, double) { return std::nullopt; };
    EXPECT_THAT(plan().groups, IsEmpty());
}

TEST_F(CrowdPlans, WithoutAWardrobeTheStageGoesOnEmpty) {
    // An unreadable wardrobe does not fail the plan: the reason goes into the note, and the
    // marshals are left out too.
    const CrowdPlan crowd = plan(invalid("paquet", "absent"));
    EXPECT_EQ(crowd.note, "garde-robe illisible : paquet invalide : absent");
    EXPECT_THAT(crowd.marshals, IsEmpty());
}

}  // namespace
}  // namespace marl::stage
