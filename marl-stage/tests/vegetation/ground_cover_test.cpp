/*
 * Checks the scattering of ground items beside a straight road, their resting on slopes and their
 * removal by an edit mask. The scatter tests compare a run on flat ground with a run under one
 * changed condition, and match items by exact position or whole value. This works only while a
 * carriageway or rough ground leaves the draws of the remaining items untouched.
 */
#include "marl-stage/vegetation/ground_cover.hpp"

#include <gmock/gmock.h>

#include "marl-stage/vegetation/ground_rest.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {
namespace {

using testing::ElementsAre;

std::vector<PlacedInstance> scatter(const GroundFunction& ground, const GrassIndex& carriageway = {}) {
    return scatter_ground_cover(Axis::build(standin::straight_route(40)), carriageway, ground);
}

std::optional<double> flat(double, double) { return 7; }

// The figures come from a separate implementation of the draws.
TEST(GroundCover, AStraightRoadAlwaysGetsTheSameItems) {
    const auto items = scatter(flat);
    std::array<int, GROUND_COVER_MESHES.size()> counts{};
    double scales = 0;
    for (const PlacedInstance& item : items) {
        ++counts[item.mesh];
        scales += item.scale;
    }
    EXPECT_THAT(counts, ElementsAre(1012, 341, 198, 584, 321, 237, 92, 24, 22, 27, 21, 24, 15, 17));
    EXPECT_NEAR(scales, 5080.76058260472, 1e-6);
    EXPECT_LT(length(items.back().position() - Vec3{39.76805803296816, -23.781626184140258, 7}), 1e-9);
    EXPECT_DOUBLE_EQ(items.back().yaw, 3.659918782400596);
}

TEST(GroundCover, OnlyStonesLieOnOrBesideACarriageway) {
    LayerMesh lay_by;
    lay_by.positions = {{10, 3, 0}, {30, 3, 0}, {30, 9, 0}, {10, 9, 0}};
    lay_by.triangles = {{0, 1, 2}, {0, 2, 3}};
    const GrassIndex index = GrassIndex::build({}, lay_by);
    // The lay-by spans x 10 to 30 and y 3 to 9, so this point is 0.39 outside its edge. The next
    // lies 0.3 past the corner on both axes, which is 0.424 away and beyond the reach.
    EXPECT_TRUE(index.query(30.39, 5, 0.4));
    EXPECT_FALSE(index.query(30.3, 9.3, 0.4));

    auto expected = scatter(flat);
    EXPECT_GT(std::erase_if(expected,
                            [&](const PlacedInstance& item) {
                                return item.mesh >= first_grass_mesh && index.query(item.x, item.y, 0.4);
                            }),
              50U);
    EXPECT_EQ(scatter(flat, index), expected);
}

TEST(GroundCover, ItemsShrinkOrGoWhereTheGroundIsRough) {
    // A cliff at y = 15, and no ground on the right of the road.
    const auto items =
        scatter([](double, double y) { return y < 0 ? std::nullopt : std::optional(y < 15 ? 0.0 : -5.0); });
    const auto on_flat_ground = scatter(flat);
    size_t shrunk = 0;
    for (const PlacedInstance& item : items) {
        EXPECT_GE(item.y, 0);
        EXPECT_FALSE(item.y > 14.6 && item.y < 15);
        // The search result is dereferenced unchecked, so an item that moved, rather than shrank,
        // would break this line.
        const double full_scale = std::ranges::find(on_flat_ground, item.xy(), &PlacedInstance::xy)->scale;
        if (item.scale == full_scale * 0.6) ++shrunk;
    }
    EXPECT_GT(shrunk, 5U);
}

TEST(GroundRest, TiltsWithTheSlopeUpToALimit) {
    const GroundRest gentle = rest_on_ground([](double x, double) { return 0.75 * x; }, {}, 1);
    EXPECT_LT(length(gentle.up - Vec3{-0.6, 0, 0.8}), 1e-12);
    EXPECT_NEAR(gentle.gap, 0, 1e-12);

    // A slope of 2 is about 63 degrees, so the tilt stops at 55. With tan 55° = 1.428, the
    // remaining gap is 2 - 1.428 - 0.15 = 0.422.
    const GroundRest steep = rest_on_ground([](double, double y) { return 2 * y; }, {}, 1);
    EXPECT_NEAR(steep.up.z, std::cos(to_radians(55)), 1e-12);
    EXPECT_NEAR(steep.z, -0.15, 1e-12);
    EXPECT_NEAR(steep.gap, 2 - std::tan(to_radians(55)) - 0.15, 1e-12);

    const auto three_rim_points = [](double x, double) { return x > 0.1 ? std::optional(x) : std::nullopt; };
    EXPECT_EQ(rest_on_ground(three_rim_points, {}, 1).up, (Vec3{0, 0, 1}));
}

TEST(GroundCover, ErasingLeavesTheStones) {
    std::vector<PlacedInstance> items{{.x = 1, .y = 1, .mesh = 2}, {.x = 1, .y = 1, .mesh = 3}, {.x = 90, .mesh = 8}};
    EXPECT_EQ(clear_edited_ground_cover(std::nullopt, items), 0U);
    // Only mesh 3 goes: mesh 2 shares its place but is a stone, and mesh 8 lies outside the mask.
    EXPECT_EQ(clear_edited_ground_cover(retouche::VegetationMask{0, 0, 1, 4, 4, std::vector<float>(16)}, items), 1U);
    EXPECT_THAT((std::array{items.at(0).mesh, items.at(1).mesh}), ElementsAre(2, 8));
}

}  // namespace
}  // namespace marl::stage
