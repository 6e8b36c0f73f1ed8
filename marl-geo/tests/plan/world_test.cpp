/*
 * Checks the functions that invent a world from its seed: noise, heights, forest, trees and ground
 * colours. Each raster is filled from the same Monde values and a grid area, so the tests change
 * one value or one frame and compare the cells. Equal inputs must give equal ground, whatever the
 * frame, the way of sampling or the number of threads.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "marl-base/parallel.hpp"
#include "marl-geo/plan/world_rasters.hpp"
#include "marl-geo/plan/world_vegetation.hpp"

namespace marl::geo {
namespace {

constexpr Monde hills{7, 300, 800, 0.6, 0.4};
// Samples 2 m apart cover 300 × 260 m; at the 1 m step of the vegetation that makes 301 × 261.
constexpr GridArea patch{-150, -130, 2, 151, 131};

Monde with_forest(double share) {
    Monde monde = hills;
    monde.foret = share;
    return monde;
}

TEST(Noise, ARowGivesWhatSinglePointsGiveAndIsContinuous) {
    NoiseRow row(-0.3, 5);
    // The last x goes back to an earlier cell, so a row must not count on rising values.
    for (const double x : {-2.5, -2.25, -2.0, 0.0, 0.75, -1.5}) EXPECT_EQ(row.at(x), gradient_noise(x, -0.3, 5));
    EXPECT_NEAR(row.at(-1e-9), row.at(0), 1e-8);
    // Gradient noise is 0 at whole coordinates.
    EXPECT_EQ(gradient_noise(-3, 8, 5), 0);
}

TEST(World, ForestThresholdInterpolatesItsTable) {
    EXPECT_EQ(forest_threshold(std::nullopt), 0.08);
    EXPECT_DOUBLE_EQ(forest_threshold(0.5), 0.0004);
    // 0.975 lies halfway between two entries of the table, so the result is their mean. A larger
    // share lowers the threshold.
    EXPECT_NEAR(forest_threshold(0.975), (-0.3109 - 0.6608) / 2, 1e-12);
}

TEST(World, AFrameAwayFromTheCentreSeesTheSameGround) {
    const auto frame = LocalFrame::at({45.08, 3.9});
    const Vec2 local{2500, -700};
    WorldTerrain terrain{hills, world_frame(frame), std::nullopt};
    const double expected_m = terrain_height(hills, world_coordinates.to_local(frame.to_lat_lon(local)));
    EXPECT_NEAR(world_height(terrain, local), expected_m, 1e-6);
    EXPECT_FLOAT_EQ(fill_world_heights(hills, terrain.frame, {2500, -700, 2, 1, 1}).cells[0], expected_m);

    // The point is 1 m past the first column of a 4 m grid, so a quarter of the way from 0 to 8
    // adds 2 m. Its y of -700 lies outside the raster, and the nearest row, at -600, is used.
    terrain.correction = HeightRaster{{2499, -600, 4, 2, 2}, {0, 8, 100, 100}};
    EXPECT_NEAR(world_height(terrain, local), expected_m + 2, 1e-6);
}

TEST(World, TheForestShareRulesMaskAndTrees) {
    // The maximum being None proves that no cell is wooded; below, the minimum proves that every
    // cell is.
    EXPECT_EQ(std::ranges::max(fill_forest_mask(with_forest(0), {}, patch).cells), ForestClass::None);
    EXPECT_EQ(std::ranges::min(fill_forest_mask(with_forest(1), {}, patch).cells), ForestClass::Broadleaf);
    EXPECT_EQ(std::ranges::max(fill_vegetation_heights(with_forest(0), {}, patch).heights.cells), 0);

    const WorldVegetation forest = fill_vegetation_heights(with_forest(1), {}, patch);
    EXPECT_EQ(forest.heights.area, (GridArea{-150, -130, 1, 301, 261}));
    EXPECT_NEAR(forest.forest_percent, 57, 5);
    EXPECT_NEAR(std::ranges::max(forest.heights.cells), 25.8, 0.2);
}

TEST(World, ColoursShowForestThenRock) {
    // The mottling is 0 at the world's origin.
    const auto colour = [](float slope, float canopy_m) {
        // Three samples 1 m apart give exactly `slope` at the middle one, where the single colour
        // cell lies.
        const HeightRaster heights{{-1, 0, 1, 3, 1}, {-slope, 0, slope}};
        const auto canopy = HeightRaster::filled({0, 0, 1, 1, 1}, canopy_m);
        return fill_ground_colours(hills, {}, canopy.area, heights, &canopy).cells[0];
    };
    EXPECT_EQ(colour(0.5, 0), (PhotoCell{96, 108, 62}));
    EXPECT_EQ(colour(0.75, 0), (PhotoCell{112, 114, 85}));
    // Under 4 m of canopy the colour is midway between grass and full forest: (96 + 52) / 2 = 74.
    // Under 20 m it is all forest, and even a slope of 2 shows no rock.
    EXPECT_EQ(colour(0, 4), (PhotoCell{74, 85, 50}));
    EXPECT_EQ(colour(2, 20), (PhotoCell{52, 62, 38}));
}

TEST(World, RastersDoNotDependOnTheNumberOfThreads) {
    const auto fill = [](size_t threads) {
        set_worker_count(threads);
        const HeightRaster heights = fill_world_heights(hills, {}, patch);
        // The colours use a 1 m grid over heights 2 m apart, so they also cover cells between
        // height samples.
        return std::tuple(heights.cells, fill_forest_mask(hills, {}, patch).cells,
                          fill_ground_colours(hills, {}, with_step(patch, 1), heights, nullptr).cells);
    };
    EXPECT_TRUE(fill(1) == fill(5));
    set_worker_count(0);
}

}  // namespace
}  // namespace marl::geo
