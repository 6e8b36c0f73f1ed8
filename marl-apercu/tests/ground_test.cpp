/*
 * Checks the relief and the trees of the preview on small rasters made by formulas, where the
 * expected numbers can be worked out by hand. Packed results are unpacked to 16-bit values before
 * they are compared. Grids without a file serve where the size alone must lead to a refusal.
 */
#include "marl-apercu/relief.hpp"
#include "marl-apercu/tests/route_folder.hpp"
#include "marl-apercu/trees.hpp"

namespace marl::apercu {
namespace {

using Relief = RouteFolder;
using Trees = RouteFolder;
using testing::ElementsAre;

TEST_F(Relief, IsPulledToTheRoad) {
    // Blocks of 14 m, whose middles lie 5, 19, 33... m from the road.
    const PreviewRaster terrain = raster("terrain", {-0.6, -5.6, 2.8, 27, 5}, [](double column, double row) {
        // Of the five blocks, the first three average to 310.2 in spite of the NaN row, the fourth
        // has no finite cell and the fifth is far too high. The last two columns fill no block.
        return column >= 20 ? 20'000 : column >= 15 || row == 1 ? NAN : 310.2;
    });
    // The second point falls between the strides, so its 900 must leave no trace.
    const std::vector<Vec3> center{{0, 0, 300}, {5, 0, 900}};
    Json relief = must(relief_preview(terrain, center, {-100, 50}));
    // Heights of 299.4, 304.8 and 310.2 above a base of 299, then NaN as 0 and 20,000 m held at
    // the 16-bit limit.
    EXPECT_THAT(unpack(*relief.remove("h")->as_string()), ElementsAre(4, 58, 112, 0, 32767));
    EXPECT_EQ(relief.text(), R"({"x0":105.0,"y0":50.0,"step":14.0,"nx":5,"ny":1,"base":299.0})");
}

TEST_F(Relief, HasBlocksThatSuitItsSize) {
    EXPECT_EQ(fit_blocks({0, 1000}, {0, 1000}, 5, 250'000).side, 5U);
    // A side of 5 would make 600 × 600 blocks, which is too many; 6 makes 500 × 500, exactly the
    // limit.
    EXPECT_EQ(fit_blocks({0, 3000}, {0, 3000}, 5, 250'000).side, 6U);
    EXPECT_EQ(error_of(relief_preview({{0, 0, 1, 4, 100}}, {}, {})),
              "relief de 4 × 100 mailles : trop petit pour l'aperçu");
}

TEST_F(Trees, StandOnHighVegetationAwayFromTheRoad) {
    const PreviewRaster canopy =
        raster("canopy", {0, 0, 1, 200, 200}, [](double column, double) { return column < 100 ? 41 : 5; });
    std::vector<Vec2> road;
    for (double x = 0; x <= 200; ++x) road.push_back({x, 100});

    const PackedTrees all = must(preview_trees(canopy, road, 1000, {0, 200}));
    const std::vector<int16_t> values = unpack(all.text);
    ASSERT_EQ(values.size(), 3 * all.count);
    EXPECT_NEAR(static_cast<double>(all.count), 11 * 20, 10);
    // The generator's first two numbers from the state 7 are 0.3898 and 0.0168.
    EXPECT_THAT(std::vector(values.begin(), values.begin() + 3), ElementsAre(3, 199, 380));
    for (size_t i = 0; i < values.size(); i += 3) {
        // The road lies at 100 on the map too, as 200 - 100, and the trees keep 8 m from it.
        EXPECT_TRUE(values[i] <= 100 && std::abs(values[i + 1] - 100) >= 8 && values[i + 2] == 380) << i;
    }

    const std::vector<int16_t> few = unpack(must(preview_trees(canopy, road, 40, {0, 200})).text);
    ASSERT_EQ(few.size(), 3 * 40U);
    // Values 1, 4, 7... are the map's y, which falls towards the north; a tree may stand up to 7 m
    // out of order.
    for (size_t i = 4; i < few.size(); i += 3) EXPECT_LE(few[i], few[i - 3] + 7) << "still from south to north";
    EXPECT_TRUE(few[1] > 150 && few[few.size() - 2] < 50) << "and from all over";
    // This left edge moves x past 40,000, more than 16 bits can hold.
    EXPECT_EQ(must(preview_trees(canopy, road, 40, {-40'000, 200})).count, 0U) << "beyond 16 bits";
}

TEST_F(Trees, AreNotSoughtOverHalfACountry) {
    EXPECT_EQ(error_of(preview_trees({{0, 0, 100, 1000, 900}}, {}, 1000, {})),
              "végétation de 100000 × 90000 m : trop grande pour l'aperçu");
}

}  // namespace
}  // namespace marl::apercu
