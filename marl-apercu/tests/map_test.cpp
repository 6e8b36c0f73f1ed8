/*
 * Checks the map from single contour segments up to the finished layer. The first tests feed cells
 * and segments in directly; those of the Map fixture go through map_layer with rasters made by
 * formulas, and compare paths, levels and frame.
 */
#include "marl-apercu/isolines.hpp"
#include "marl-apercu/map_layer.hpp"
#include "marl-apercu/tests/route_folder.hpp"

namespace marl::apercu {
namespace {

using testing::ElementsAre;

TEST(Isolines, CutASaddleInTwoAndSkipWhatIsUnknown) {
    FloatGrid grid{{1, 0, 0, 1}, 100, 200, 10, 2, 2};
    // The high corners are the south-west and north-east ones. Each segment cuts off a low corner,
    // so the high ground stays joined through the middle.
    EXPECT_THAT(level_segments(grid, 0.5),
                ElementsAre(Segment{{{105, 200}, {110, 205}}}, Segment{{{105, 210}, {100, 205}}}));
    EXPECT_TRUE(level_segments(grid, 1).empty()) << "equal to the level is below it";
    // One unknown corner is enough to drop the square.
    grid.cells[1] = NAN;
    EXPECT_TRUE(level_segments(grid, 0.5).empty());
}

TEST(Isolines, AreJoinedBothWaysAndSimplified) {
    const std::vector<Segment> segments{{{{10, 0}, {20, 4}}},
                                        {{{70, 70}, {80, 80}}},
                                        {{{40, 0}, {20.004, 4}}},
                                        {{{10, 0}, {0, 0}}},
                                        {{{40, 0}, {40, 30}}}};
    const std::vector<Line> lines = trace_isolines(segments);
    // Four segments form one line although two are stored backwards and two ends lie 0.004 apart.
    EXPECT_THAT(lines, ElementsAre(Line{{0, 0}, {10, 0}, {20, 4}, {40, 0}, {40, 30}}, Line{{70, 70}, {80, 80}}));
    // The points at 10 and 20 lie within 5 of the straight line to (40, 0) and disappear. On the
    // map x loses 5 and y is taken from 100, so (40, 30) becomes 35 70. The short second line is
    // dropped.
    EXPECT_EQ(lines_to_path(lines, {5, 100}, {5, 3, false}), "M-5 100 35 100 35 70");
    EXPECT_EQ(lines_to_path(lines, {5, 100}, {5, 4, true}), "");
}

struct Map : RouteFolder {
    /// Five by five cells at `low`, but for the middle one.
    Json peak(double low, double high) const {
        const auto height = [&](double column, double row) { return column == 2 && row == 2 ? high : low; };
        return must(map_layer(road, raster("relief", {0, 0, 1000, 5, 5}, height), {})).map;
    }

    const Rect road{{800, 800}, {4500, 4500}};
};

TEST_F(Map, DrawsAClosedContourAroundAPeak) {
    // Level 20 is halfway between 10 and 30, so the contour crosses 500 m from the peak on each
    // side. With the top at 5000, north 1500 becomes 3500.
    EXPECT_EQ(peak(10, 30).text(),
              R"({"w":5000,"h":5000,"idx":100,"contours":[[20,"M2000 3500 1500 3000 2000 2500 2500 3000 2000 3500"]],)"
              R"("forest":""})");
}

TEST_F(Map, KeepsToSixtyLevels) {
    // Each row holds the two heights, the step and the index expected. From 100 to 1400, steps of
    // 20 would make 66 levels, so 25 is taken; from 180 to 1350 they make 59, which still fits.
    for (const auto [low, high, step, index] : {std::array{180, 1350, 20, 100},
                                                {100, 1400, 25, 100},
                                                {0, 2000, 50, 250},
                                                {0, 5000, 100, 500},
                                                {0, 14000, 250, 1000}}) {
        const Json map = peak(low, high);
        EXPECT_EQ(map["idx"], index);
        // The first contour lies at `low` itself, a multiple of the step in each row, so the
        // second shows the step.
        EXPECT_EQ(map["contours"][1][0], low + step);
    }
}

TEST_F(Map, EndsOnHeightsThatAreNoHeights) {
    EXPECT_EQ(peak(-3.4e38, -3.4e38)["contours"].size(), 0U);
    // The difference between these two heights is beyond the range of a float, yet the number of
    // levels must stay bounded.
    EXPECT_LE(peak(-3.4e38, 3.4e38)["contours"].size(), 60U);
    EXPECT_EQ(peak(NAN, NAN)["contours"].size(), 0U);
    EXPECT_EQ(peak(NAN, NAN)["idx"], 100);
}

TEST_F(Map, ShowsTheSurroundingsOfTheRoadAsFarAsTheReliefGoes) {
    const PreviewRaster relief = raster("relief", {0, 0, 100, 50, 50}, [](double, double) { return 1; });
    const auto [map, frame] = must(map_layer({{500, 2000}, {600, 2100}}, relief, {}));
    // The map reaches 900 m past the road: 2100 + 900 gives the top, while 500 - 900 would be west
    // of the relief and stops at 0.
    EXPECT_EQ(std::tuple(frame.left, frame.top, frame.left_inside, frame.top_inside), std::tuple(0, 3000, false, true));
    // From 0 to 600 + 900 across, and from 2000 - 900 to 3000 upwards.
    EXPECT_EQ(map["w"], 1500);
    EXPECT_EQ(map["h"], 1900);
    EXPECT_EQ(error_of(map_layer({{5900, 0}, {6000, 10}}, relief, {})), "la route sort de la grille de son relief");
}

TEST_F(Map, OutlinesTheForestClassesOnly) {
    const PreviewRaster relief = raster("relief", {0, 0, 1000, 5, 5}, [](double, double) { return 1; });
    const auto outlines = [&](double forest_class) {
        // Sixteen cells of the class in the south-west corner of the forest raster, and 0 around
        // them.
        const auto corner = [&](double column, double row) { return column < 4 && row < 4 ? forest_class : 0; };
        return must(map_layer(road, relief, raster<uint8_t>("forest", {1000, 1000, 25, 8, 8}, corner))).map["forest"];
    };
    // Class 8 counts as forest and is drawn as a closed path; class 9 must leave nothing.
    EXPECT_EQ(outlines(8), "M1050 4000 1000 3950 1050 3900 1100 3950 1050 4000Z");
    EXPECT_EQ(outlines(9), "");
}

}  // namespace
}  // namespace marl::apercu
