/*
 * Follows roadside trees from candidate to finished instance: edits to the list, choice of mesh,
 * pushing away from the road, spacing, height on the ground, crown clearance and trunk capsules.
 * The fixture supplies a flat road and two shortcuts, one that only plants and one that also
 * applies edits. Other tests feed hand-made crowns to the clearance step, so that each outcome has
 * one known cause.
 */
#include "marl-stage/vegetation/trees.hpp"

#include <gmock/gmock.h>

#include <atomic>

#include "marl-stage/vegetation/trunks.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {
namespace {

using retouche::Essence;
using standin::flat_route_z;
using testing::ElementsAre;

constexpr TreeHeights heights{19.7, 13.0, 13.3, 22.1, 18.2, 10.2, 22.8, 15.5, 9.0, 22.6, 11.5, 18.9};

/// A flat road, 6 m wide, along the x axis.
class Trees : public testing::Test {
protected:
    Route route = standin::straight_route(100);
    // Built once from the route, so a test that changes the arms must build it again. The forest
    // and the terrain are read at each planting and need no such step.
    Axis axis = Axis::build(route);

    std::vector<PlacedInstance> plant(const std::vector<Vec2>& positions) const {
        std::vector<TreeCandidate> candidates;
        for (const Vec2 position : positions) candidates.push_back({position, 13});
        return plant_trees(candidates, axis, heights, route.forest, bind_tree_ground_height(axis, route.terrain));
    }

    TreePlacement place(const std::vector<retouche::TreeEdit>& edits) const {
        return place_trees(route, axis, heights, std::vector<CrownProfile>(heights.size()), 0, edits);
    }
};

template <class Item, class Field>
auto each(const std::vector<Item>& items, Field field) {
    std::vector<std::remove_cvref_t<std::invoke_result_t<Field, const Item&>>> values;
    for (const Item& item : items) values.push_back(std::invoke(field, item));
    return values;
}

TEST_F(Trees, SpeciesMeshAndYawFollowFromThePlaceAndTheForest) {
    const PlacedInstance maple = plant({{12.3, -45.6}}).at(0);
    EXPECT_EQ(maple.mesh, 2U);
    // The scale is the wanted height over the height of the chosen mesh: entry 2 of the table is
    // 13.3.
    EXPECT_DOUBLE_EQ(maple.scale, 13 / 13.3);
    EXPECT_DOUBLE_EQ(maple.yaw, 4.935847580713353);

    // The offsets from the grid's origin are 12.3 and 19.4. Divided by the step of 20 they round
    // to column 1 and row 1, the cell that holds 7.
    route.forest = ByteGrid{{0, 0, 0, 7}, 0, -65, 20, 2, 2};
    EXPECT_EQ(plant({{12.3, -45.6}}).at(0).mesh, 7U);
}

TEST(Species, AMeshIsOnlyStretchedWithinLimits) {
    constexpr TreeHeights round{0, 0, 0, 0, 20, 16};
    // A draw of 0.9 picks mesh 5, which is 16 high. Reaching 21.6 stretches it by exactly 1.35,
    // which is still allowed, but 21.7 needs 1.356 and falls back to mesh 4.
    EXPECT_EQ(draw_mesh(TreeSpecies::Silverbirch, 21.6, round, 0.9).mesh, 5U);
    EXPECT_EQ(draw_mesh(TreeSpecies::Silverbirch, 21.7, round, 0.9).mesh, 4U);
    // The wanted scale is at most 4 / 16 = 0.25 here and at least 44 / 20 = 2.2 below, so both
    // results are the limits, not the ratios.
    EXPECT_EQ(draw_mesh(TreeSpecies::Silverbirch, 4, round, 0).scale, 0.4);
    EXPECT_EQ(draw_mesh(TreeSpecies::Silverbirch, 44, round, 0).scale, 1.8);
    EXPECT_EQ(mesh_for_essence(Essence::Melangee, 10.3, heights).mesh, 10U);
}

TEST_F(Trees, ArePushedOffTheRoadOnTheirOwnSide) {
    // On the centre line, the side is drawn.
    const auto trees = plant({{10, 2}, {15, -0.1}, {20, 0.04}, {30, -0.04}, {60, 6.6}});
    // Trees are kept 6.5 from the centre line, half the road's width plus 3.5. The offset -0.1
    // still decides the side, but 0.04 and -0.04 do not, and both happen to be drawn to the
    // opposite one. The tree at 6.6 is already far enough and stays.
    EXPECT_THAT(each(trees, &PlacedInstance::y), ElementsAre(6.5, -6.5, -6.5, 6.5, 6.6));
}

TEST_F(Trees, NoneStandsBetweenTwoCloseRoads) {
    route.arms.push_back({.kind = ArmKind::Embranchement,
                          .at = 10,
                          .back = {},
                          .center = standin::straight_line({20, 0, flat_route_z}, {100, 16, flat_route_z}),
                          .bank = {},
                          .width = 6,
                          .surface = "gravel",
                          .continues = {}});
    route.arms[0].bank.resize(route.arms[0].center.size());
    axis = Axis::build(route);
    // At x = 70 the arm's centre line is at y = 10. A tree between the roads would need 6.5 from
    // each, and there is not that much room, so candidate 0 is dropped.
    EXPECT_THAT(each(plant({{70, 4}, {70, -4}}), &PlacedInstance::candidate), ElementsAre(1));
}

TEST_F(Trees, KeepTheirDistanceAndNeedGround) {
    const auto trees = plant({{10, 20}, {11.49, 20}, {11.5, 20}, {10, 40}, {10, 400}});
    // Candidate 1 is 1.49 from the first tree and is refused, while candidate 2 at exactly 1.5 is
    // accepted. A refused tree reserves no space, or candidate 1 would block candidate 2, only
    // 0.01 away. Candidate 4 has no ground.
    EXPECT_THAT(each(trees, &PlacedInstance::candidate), ElementsAre(0, 2, 3));
    EXPECT_NEAR(trees[0].z, *ground_height(axis, route.terrain, 10, 20) - 0.3, 1e-9);
    EXPECT_NEAR(trees[2].z, flat_route_z - 0.8, 1e-9);

    route.terrain.reset();
    // Without terrain, ground is still known 20 from the road but no longer at 40.
    EXPECT_THAT(each(plant({{10, 40}, {10, 20}}), &PlacedInstance::candidate), ElementsAre(1));
}

TEST_F(Trees, GroundIsAskedOnceEvenForACrowdedCandidate) {
    std::atomic<int> questions = 0;
    const auto ground = [&](double, double) { return ++questions; };
    const std::vector<TreeCandidate> twins(2, {{10, 20}, 13});
    EXPECT_EQ(plant_trees(twins, axis, heights, {}, ground).size(), 1U);
    // One question per candidate, including the twin that is then refused for spacing.
    EXPECT_EQ(questions, 2);
}

TEST(TreeEdits, ApplyInOrderToTheNearestCandidate) {
    std::vector<TreeCandidate> trees{{{0, 0}, 1}, {{10, 0}, 2}, {{20, 0}, 3}, {{30, 0}, 4}, {{40, 0}, 5}};
    const std::vector<retouche::TreeEdit> edits{
        retouche::TreeRemove{{2.51, 0}},
        retouche::TreeMove{{15, 0}, {0, 0}},
        retouche::TreeRemove{{2.5, 0}},
        retouche::TreeMove{{11, 0}, {21, 1}},
        retouche::TreeAdd{{}, {50, 0}, 6},
        retouche::TreeAdd{{}, {22, 0}, 7},
        retouche::Clear{{{15, -5}, {25, -5}, {25, 5}, {15, 5}}},
    };
    // An edit reaches a tree up to 2.5 away, so the removal at 2.51 and the move from 15, which is
    // 5 from two trees, are the two that fail.
    EXPECT_EQ(apply_tree_lists(trees, edits), 2U);
    // The last tree fills the hole left by a removed one, so 5 takes the place of 1. The clearing
    // then takes the moved tree 2 and the added tree 7, but leaves the untouched tree 3 although
    // it stands inside the outline.
    EXPECT_THAT(each(trees, &TreeCandidate::height), ElementsAre(5, 6, 3, 4));
}

TEST_F(Trees, AChosenEssenceFollowsItsOwnTree) {
    const TreePlacement placed =
        place({retouche::TreeAdd{Essence::Melezes, {10, 1}, 13}, retouche::TreeAdd{{}, {12.3, -45.6}, 13},
               retouche::TreeAdd{Essence::Pins, {12.3, -45.6}, 13}});
    // The third tree shares the second one's place and is dropped. Its essence must go with it and
    // not pass to the tree that stays.
    EXPECT_THAT(each(placed.instances, &PlacedInstance::mesh), ElementsAre(11, 2));
    EXPECT_EQ(placed.instances[0].y, 6.5);
    EXPECT_EQ(placed.candidates.size(), 3U);
}

TEST(TreeTops, ATinyStepIsNoLongerToSearch) {
    FloatGrid canopy{std::vector<float>(25, 10), 0, 0, 1e-300, 5, 5};
    canopy.cells[12] = 20;
    EXPECT_EQ(find_tree_tops(canopy).size(), 1U);
}

TEST(Crowns, AreMeasuredBySectorAndBand) {
    const std::vector<Vec3f> vertices{{0, -300, 1999}, {0, -200, 1999}, {900, 0, 2000}, {900, 0, -1}, {100, 1, 60}};
    const CrownProfile profile = measure_crown(vertices);
    // Sectors are 10 degrees wide and bands half a metre high, with vertices in centimetres. The
    // direction -y is 270 degrees, hence sector 27, and 19.99 m falls in band 39. The larger
    // radius of the two vertices wins.
    EXPECT_DOUBLE_EQ(profile[27 * crown_bands + 39], 3);
    EXPECT_NEAR(profile[1], 1, 1e-3);
    // Only two entries are filled: the vertices at 20 m and below the base are outside the bands
    // and are ignored.
    EXPECT_EQ(std::ranges::count(profile, 0.0), std::ssize(profile) - 2);
}

/// Sectors from `first` up to `end` reach `radius`, at one height.
CrownProfile crown(size_t first, size_t end, double height, double radius) {
    CrownProfile profile{};
    for (size_t sector = first; sector < end; ++sector)
        profile[sector * crown_bands + to_int<size_t>(2 * height)] = radius;
    return profile;
}

TEST_F(Trees, ACrownOverTheRoadIsTurnedThenMovedThenRemoved) {
    const std::vector profiles{crown(0, 36, 5, 6), crown(17, 19, 2, 6), crown(0, 36, 2, 6)};
    const auto tree = [](double x, size_t mesh, double scale = 1) {
        return PlacedInstance{.x = x, .y = 7, .z = flat_route_z, .mesh = mesh, .scale = scale};
    };
    const std::vector before{tree(10, 0), tree(30, 1), tree(90, 2), tree(50, 2), tree(70, 0, 0.75)};
    const auto ground = [](double x, double) { return x < 80 ? std::optional(42.0) : std::nullopt; };

    auto trees = before;
    const CrownClearance counts = clear_crowns(trees, axis, ground, profiles, 0);
    // The four turned trees include those for which turning was not enough. Of these, the ones at
    // x = 50 and 70 are moved, and the one at 90 is removed because there is no ground beyond 80.
    EXPECT_THAT((std::array{counts.rotated, counts.moved, counts.removed}), ElementsAre(4, 2, 1));
    ASSERT_EQ(trees.size(), 4U);
    EXPECT_EQ(trees[0], before[0]) << "its crown is above the car";
    EXPECT_EQ(trees[1].position(), before[1].position());
    EXPECT_NE(trees[1].yaw, 0);
    EXPECT_NEAR(trees[2].y, 3.5 + 6 + 0.1, 0.05);
    EXPECT_EQ(trees[2].z, 42);
    // At a scale of 0.75 the crown that was 5 m up comes down to 3.75 m and its radius shrinks to
    // 4.5.
    EXPECT_GT(trees[3].y, 7.9) << "scaled down, the high crown is in the way";

    // With the stage turned half round in the level, the lone branch points away from the road.
    trees = {before[1]};
    EXPECT_EQ(clear_crowns(trees, axis, ground, profiles, pi).rotated, 0U);
}

TEST_F(Trees, ATreeMovedDownABankMustBeClearThereToo) {
    CrownProfile profile = crown(0, 36, 6, 9);
    // Low branches in four directions a quarter turn apart leave no yaw that clears the road, so
    // the tree has to be moved.
    profile[18 * crown_bands] = profile[0] = profile[9 * crown_bands] = profile[27 * crown_bands] = 6;
    const auto removed_on = [&](double base) {
        std::vector<PlacedInstance> trees{{.x = 50, .y = 7, .z = flat_route_z}};
        return clear_crowns(
                   trees, axis, [&](double, double) { return base; }, {&profile, 1}, 0)
            .removed;
    };
    // On ground 1 m lower the wide crown is still 5 m above the road. At 2 m lower it is only 4 m
    // above and reaches over the road, so the tree goes.
    EXPECT_EQ(removed_on(flat_route_z - 1), 0U);
    EXPECT_EQ(removed_on(flat_route_z - 2), 1U);
}

TEST_F(Trees, TrunksNearTheRoadGetACapsule) {
    const std::vector<PlacedInstance> trees{{.x = 10, .y = 42.9, .z = 2, .height = 5},
                                            {.x = 10, .y = 43, .height = 5},
                                            {.x = 20, .y = -9, .height = 2},
                                            {.x = 30, .y = 9, .height = 50}};
    const auto capsules = tree_trunk_capsules(trees, axis, {.origin_x = 1000, .z_offset = 1});
    // The second tree, exactly 40 from the road's edge, gets no capsule, while the first at 39.9
    // does. The radii 12 and 45 do not keep the first tree's ratio of 14 to a height of 5.
    EXPECT_THAT(each(capsules, &TrunkCapsule::radius), ElementsAre(14, 12, 45));
    // The axes swap and become centimetres: 42.9 * 100 + 1000 = 5290, and the height (2 + 1) * 100
    // = 300 is the base to which the rest is added.
    EXPECT_EQ(capsules[0], (TrunkCapsule{{5290, 1000, 300 + 14 + 220}, 14, 500}));
}

}  // namespace
}  // namespace marl::stage
