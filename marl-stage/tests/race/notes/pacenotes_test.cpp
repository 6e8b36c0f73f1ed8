/*
 * Checks how a road's shape becomes the calls of a co-driver: corners graded and grouped,
 * straights cut into distances, crests and bumps judged at the expected speed, and marks for
 * junctions, surfaces and widths. Test roads are built metre by metre from bends and an optional
 * height, turned into an axis and passed to the note computation. The notes are then flattened to
 * short strings, so that a whole stage can be compared at once. Some tests call a single step
 * directly to pin its limits, and the last one converts plan distances to distances along the
 * slope.
 */
#include "marl-stage/race/notes/pacenotes.hpp"

#include <gmock/gmock.h>

#include "marl-base/math.hpp"
#include "marl-base/text.hpp"
#include "marl-stage/race/notes/corners.hpp"
#include "marl-stage/race/notes/note_timing.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using Words = std::vector<std::string>;

struct Bend {
    double length_m;
    // Infinity makes the turn per metre 1 / radius zero, which gives a straight.
    double radius_m = infinity;  ///< Negative to the right.
};

/// One point a metre.
Route road_of(std::initializer_list<Bend> bends, const std::function<double(double)>& height = {}) {
    std::vector<Vec3> points{{}};
    double heading = 0;
    for (const auto [length, radius] : bends) {
        for (int metre = 0; metre < length; ++metre, heading += 1 / radius) {
            // The step follows the heading halfway through the metre, so the points stay on the
            // arc instead of drifting outward.
            points.push_back(points.back() +
                             Vec3{std::cos(heading + 0.5 / radius), std::sin(heading + 0.5 / radius), 0});
        }
    }
    // An empty function leaves the road flat.
    for (size_t i = 0; height && i < points.size(); ++i) points[i].z = height(static_cast<double>(i));
    return standin::route_along(points);
}

std::string spoken(const Pacenote& note) { return join(note.tokens, " ") + (note.link ? " →" : ""); }

/// What is said between the start and the finish, which lies 50 m before the end.
Words calls_on(const Route& route, const NoteMarks& marks = {}) {
    const Axis axis = Axis::build(route);
    Words calls;
    for (const Pacenote& note : compute_pacenotes(axis, marks, 0, axis.main_length - 50, axis.main_length)) {
        calls.push_back(spoken(note));
    }
    // Drops the finish and stop notes, which come last; the list must hold at least these two.
    calls.resize(calls.size() - 2);
    return calls;
}

Words placed(const std::vector<Pacenote>& notes) {
    Words lines;
    for (const Pacenote& note : notes)
        lines.push_back(format("{:.1f}+{:.1f} {}", note.position, note.length, spoken(note)));
    return lines;
}

/// A smooth rise of `height_m` around `at_m`.
double hump(double s, double at_m, double height_m, double sigma_m) {
    return height_m * std::exp(-0.5 * square((s - at_m) / sigma_m));
}

TEST(Corners, AreGradedByRadiusAndTurn) {
    // Cases sit on the limits. Below a radius of 12.5 m, a turn above 2.0 is a hairpin and 2.0
    // itself a square; at 12.5 even a turn of 3 is a plain Right1. Radius 164 is still graded 6,
    // 165 is flat. A slight turn of 0.25 over 39 m is a kink, but at radius 12.4 even a turn of
    // 0.2 keeps its grade.
    const std::pair<Corner, std::string> cases[] = {
        {{.end = 30, .radius = 12.4, .turn = 2.01, .left = true}, "LeftHP"},
        {{.end = 30, .radius = 12.4, .turn = 2.0}, "RightSquare"},
        {{.end = 10, .radius = 12.4, .turn = 1.2}, "Right1"},
        {{.end = 10, .radius = 12.4, .turn = 0.2}, "Right1"},
        {{.end = 40, .radius = 12.5, .turn = 3}, "Right1"},
        {{.end = 30, .radius = 20, .turn = 1}, "Right2"},
        {{.end = 30, .radius = 164, .turn = 0.26}, "Right6"},
        {{.end = 40, .radius = 165, .turn = 0.2}, "RightFlat"},
        {{.end = 39, .radius = 30, .turn = 0.25, .left = true}, "LeftKink"},
    };
    for (const auto& [corner, token] : cases) EXPECT_EQ(corner_token({&corner, 1}, {0, 0}), token);
}

TEST(Corners, KinksChainWhenCloseAndOfOppositeSides) {
    const auto kink = [](double start, bool left) { return Corner{start, start + 20, 100, 0.2, 100, 100, left}; };
    // Gaps are 10, 24, 6 and 25 m. The first two chain; the third is short but joins two left
    // kinks, and the last joins opposite kinks but is one metre too long.
    const Corner corners[] = {kink(0, true), kink(30, false), kink(74, true), kink(100, true), kink(145, false)};
    EXPECT_THAT(group_corners(corners), ElementsAre(CornerGroup{0, 2}, CornerGroup{3, 3}, CornerGroup{4, 4}));
    EXPECT_EQ(corner_token(corners, {0, 2}), "KinksStartingLeft");
}

TEST(Pacenotes, AStraightIsCalledInEqualPiecesThenTheFinishAndTheStop) {
    const Axis axis = Axis::build(road_of({{1100}}));
    // The straight runs from 10 m after the start to the finish, 790 m, cut in three steps of
    // 263.3 m. Each piece ends 2.5 m before the next, hence 260.8, and is called as 250. The stop
    // note lies 10 m past the stop.
    EXPECT_THAT(placed(compute_pacenotes(axis, {}, 110, 910, 1000)),
                ElementsAre("120.0+260.8 Dist250", "383.3+260.8 Dist250", "646.7+260.8 Dist250", "910.0+90.0 Finish",
                            "1010.0+13.0 Pause0.5s SlowDown StopAtMarshals"));
    // With the finish before the start there is no straight to call, and the finish note comes
    // first.
    EXPECT_THAT(placed(compute_pacenotes(axis, {}, 110, 100, 102)), ElementsAre("100.0+9.5 Finish", _));
}

TEST(Pacenotes, StraightsAreCutBetweenTheirEvents) {
    const auto split = [](double length, std::vector<VerticalEvent> events = {}) {
        std::vector<Pacenote> notes;
        split_note_interval(notes, 100, length, events);
        return placed(notes);
    };
    EXPECT_THAT(split(34), IsEmpty());
    EXPECT_THAT(split(45), ElementsAre("100.0+45.0 Dist40"));
    EXPECT_THAT(split(360), ElementsAre("100.0+180.0 Dist170", "280.0+180.0 Dist170"));
    // The interval runs from 100 to 400, so the events at 90 and 410 do not count, and the cut
    // falls midway between 200 and 300. In the next case a cut midway, at 370, would leave a piece
    // of 30 m, too short to be called, and the straight stays whole.
    EXPECT_THAT(split(300, {{"", 90}, {"", 200}, {"", 300}, {"", 410}}),
                ElementsAre("100.0+150.0 Dist150", "250.0+150.0 Dist150"));
    EXPECT_THAT(split(300, {{"", 350}, {"", 390}}), ElementsAre("100.0+300.0 Dist300"));
}

TEST(Pacenotes, CornersAreLinkedBrakedForAndQualified) {
    // Right4 comes after a long straight and is braked for, while the corners 20 m further on are
    // joined by Into and And.
    EXPECT_THAT(calls_on(road_of({{215}, {60, -70}, {20}, {40, 25}, {20}, {130, -100}, {260}})),
                ElementsAre("Dist200", "Brake Right4", "Into Left2", "And Right5 VeryLong →", "Dist200"));
    // The second hairpin comes before the car has picked up speed.
    EXPECT_THAT(
        calls_on(road_of({{215}, {30, 10}, {55}, {16, -10}, {160}, {45, 140}, {40, 45}, {70}})),
        ElementsAre("Dist200", "Brake LeftHP →", "Dist50", "RightSquare Short →", "Dist150", "Left3 Long Tightens"));
    // The radius grows from 45 to 140 m without a straight between, so the two arcs are one corner
    // that opens. The last two bends turn 0.2 rad each to opposite sides, 15 m apart, and make a
    // chain of kinks.
    EXPECT_THAT(calls_on(road_of({{115}, {30, -45}, {35, -140}, {105}, {20, 100}, {15}, {20, -100}, {60}})),
                ElementsAre("Dist100", "Brake Right3 Opens →", "Dist100", "KinksStartingLeft"));
}

TEST(Pacenotes, TheSpeedRecoversSlowlyAndDropsFast) {
    const SpeedLimit limit{500, 520, corner_speed("Left1")};
    const SpeedProfile speed = speed_profile(100, 1000, {&limit, 1});
    constexpr double top = 150 / 3.6;
    EXPECT_EQ(speed.at(510), 12.5);
    // From 150 km/h (41.7 m/s) to 12.5 m/s the squares of the speeds differ by 1580. Braking at 6
    // m/s² takes 1580 / 12 = 131.7 m, and regaining the speed at 3 m/s² takes twice that, 263.3 m,
    // so both limits fall between two whole metres.
    EXPECT_EQ(speed.at(500 - 132), top);
    EXPECT_LT(speed.at(500 - 131), top);
    EXPECT_LT(speed.at(520 + 263), top);
    EXPECT_EQ(speed.at(520 + 264), top);
}

TEST(Pacenotes, CrestsAreCalledByTheLoadAtSpeed) {
    // At 150 km/h, such a hump unloads the car by 0.40 g a metre of its height, and its feet load it by half that.
    const std::pair<double, std::string> cases[] = {{0.3, "Dist200"},
                                                    {0.6, "Dist200 OverCrest"},
                                                    {1.1, "Dist200 JumpMaybe"},
                                                    {1.3, "Dist200 OverJumpSmall"},
                                                    {2, "Dist200 OverJump"}};
    for (const auto& [height, calls] : cases) {
        EXPECT_THAT(calls_on(road_of({{260}}, [&](double s) { return hump(s, 110, height, 20); })), ElementsAre(calls));
    }
}

TEST(Pacenotes, CloseEventsMergeAndBumpsGiveWayToCrests) {
    const auto height = [](double s) {
        // The two crests are 30 m apart and merge into the stronger, at 130. The hollow of 1.5 m
        // at 300 loads the car by 1.5 * 0.40 = 0.6 g.
        double z = hump(s, 100, 0.12, 6) + hump(s, 130, 0.16, 6) + hump(s, 300, -1.5, 20);
        // The bump at 165 is too near the crest to be called. Those at 500, 530 and 560 follow at
        // 30 m and make one call; 601 is 41 m after the last and stands alone.
        for (const double at : {165, 500, 530, 560, 601}) z += hump(s, at, 0.035, 1);
        return z;
    };
    const Axis axis = Axis::build(road_of({{700}}, height));
    const SpeedProfile speed = speed_profile(0, 700, {});
    const auto events = vertical_events(axis, 700, speed);
    EXPECT_THAT(events, Contains(FieldsAre("OverCrest", 130, _)).Times(1));
    EXPECT_THAT(events, Each(Field(&VerticalEvent::distance, Gt(125))));
    EXPECT_THAT(events, Contains(FieldsAre("Dip", 300, DoubleNear(0.6, 0.05))));
    EXPECT_THAT(bump_events(axis, 700, speed, events),
                ElementsAre(FieldsAre("OverBumps", 500, _), FieldsAre("OverBump", 601, _)));
}

TEST(Pacenotes, JunctionsSurfacesAndWidthsJoinTheNoteTheyFallIn) {
    Route route = road_of({{215}, {60, 140}, {260}});
    std::fill(route.width.begin() + 100, route.width.begin() + 380, 8.0);
    // Junctions at 150 and 160 give a single GoStraight, 250 falls in the corner from 215 to 275,
    // and 5 and 500 lie outside the notes: the first starts at 10 m and the finish is at 485.
    const NoteMarks marks{.junctions = {5, 150, 160, 250, 500}, .surface_changes = {{120, true}, {400, false}}};
    EXPECT_THAT(calls_on(route, marks),
                ElementsAre("Dist200 Widens OnAsphalt GoStraight", "Left6 AtJunction →", "Dist200 Narrows OnGravel"));
}

TEST(NoteMarks, OnlyLastingSurfacesAndTrueForksCount) {
    Route route = standin::route_along({});
    // The road climbs as much as it advances, so marks at 20 and 400 show that distances are
    // measured in plan.
    for (double x = 0; x < 800; ++x) route.center.push_back({x, 0, x});
    route.surface.assign(800, "gravel");
    // A patch of 49 points is passed over, while one of 51 counts and gives two changes, onto
    // asphalt at 400 and off it at 451.
    std::fill_n(route.surface.begin() + 200, 49, "asphalt");
    std::fill_n(route.surface.begin() + 400, 51, "asphalt");
    // Of these arms the one at 20 is kept as a junction. The last lies at 800, one past the final
    // point, and must not be read.
    route.arms = {{.at = 10},
                  {.at = 20, .continues = ArmKind::Avant},
                  {.kind = ArmKind::Apres, .at = 30, .continues = ArmKind::Apres},
                  {.at = 800, .continues = ArmKind::Apres}};
    const NoteMarks marks = note_marks(route);
    EXPECT_THAT(marks.junctions, ElementsAre(20));
    EXPECT_THAT(marks.surface_changes, ElementsAre(SurfaceChange{400, true}, SurfaceChange{451, false}));
}

TEST(NoteTiming, FollowsTheSlopeAndStopsAtTheEnd) {
    // 100 m in plan, and 125 m along the slope.
    std::vector<Vec3> points_cm;
    // Each step is 10 m in plan and 7.5 m up, so 12.5 m along the slope, and plan distances grow
    // by 1.25.
    for (double i = 0; i <= 10; ++i) points_cm.push_back({1000 * i, 0, 750 * i});
    // A's 44 m become 55. B starts at 80 * 1.25 = 100 and would last 37.5 m, but is cut at the
    // end, 125. C starts past the end, so it is moved there with no length.
    EXPECT_THAT(placed(time_note_calls({{{"A"}, 0, 44, true}, {{"B"}, 80, 30}, {{"C"}, 120, 13}}, points_cm, 100)),
                ElementsAre("0.0+55.0 A →", "100.0+25.0 B", "125.0+0.0 C"));
}

}  // namespace
}  // namespace marl::stage
