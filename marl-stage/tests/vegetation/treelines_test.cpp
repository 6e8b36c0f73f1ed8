/*
 * Tests the placing of distant tree cards from a forest grid and the writing of those cards into
 * the host level's component. The placement tests build a small land, put woods in it and compare
 * the cards with draws computed elsewhere. The component tests check the bytes around the instance
 * records, the visibility after a whole level rewrite, and the errors for a layout that does not
 * match.
 */
#include "marl-stage/vegetation/treelines.hpp"

#include <gmock/gmock.h>

#include "marl-stage/steps/steps.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/tests/stage_parts.hpp"
#include "marl-stage/vegetation/treeline_component.hpp"
#include "standin/game/host.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::error_of;
using test::must;

/// A short road at the origin, in a land that rises by `gradient` towards the north.
struct FarLand {
    explicit FarLand(double gradient)
        : heights(
              standin::raster_of({-9000, -9000}, {9000, 9000}, 1000, [=](double, double y) { return gradient * y; })) {}

    // The fields are read at the time of the call, so a test may change the terrain between two
    // calls.
    std::vector<TreeLine> cards(const ByteGrid& forest) const {
        return place_treelines({forest, heights, axis, terrain, keep_out});
    }

    FloatGrid heights;
    Axis axis = Axis::build(standin::straight_route(40));
    Lattice terrain{-50, -50, 101, 101};
    Vec2 keep_out{-8000, -8000};
};

/// Forest in the cell of column 3 and row 2 only, which lies at (x, y).
ByteGrid lone_wood(double x, double y) {
    ByteGrid forest{Bytes(20, 9), x - 30, y - 20, 10, 5, 4};
    forest.cells[13] = 4;
    return forest;
}

// The draws of that cell, from a separate implementation.
constexpr double x_draw = 0.0424439732553904, y_draw = 0.8394496941816317, yaw_draw = 0.004655337875434484;
constexpr double full_length = 10 + 15 * 0.7026939264389903;

TEST(TreeLines, ACardStandsOnTheCurvedEarth) {
    const TreeLine card = FarLand(0).cards(lone_wood(0, 5000)).at(0);
    EXPECT_NEAR(card.base.x, 10 * (x_draw - 0.5), 1e-9);
    EXPECT_NEAR(card.base.y, 5000 + 10 * (y_draw - 0.5), 1e-9);
    // The last term is the drop d² / 2R for an Earth radius of 6,371 km. At y = 5003.39 it is
    // about 1.96, so the card's base is near -3.76. Leaving out x changes the result by far less
    // than the tolerance.
    EXPECT_NEAR(card.base.z, -0.3 - 1.5 - square(card.base.y) / 12'742'000, 1e-3);
    EXPECT_DOUBLE_EQ(card.yaw, 2 * pi * yaw_draw);
    EXPECT_DOUBLE_EQ(card.length, full_length);
    EXPECT_DOUBLE_EQ(card.height, 20 + 10 * 0.6601455183838991);
}

TEST(TreeLines, OnASlopeItFollowsTheContourAndShortens) {
    const TreeLine card = FarLand(1).cards(lone_wood(0, 5000)).at(0);
    // The ground rises to the north, so its contours run along the x axis, at 180 degrees. The
    // draw may turn the card up to 25 degrees either way: here 25 * (2 * 0.00466 - 1) = -24.8,
    // which gives about 155.2.
    EXPECT_NEAR(to_degrees(card.yaw), 180 + 25 * (2 * yaw_draw - 1), 1e-3);
    EXPECT_DOUBLE_EQ(card.length, full_length / 2);
    EXPECT_TRUE(FarLand(4).cards(lone_wood(0, 5000)).empty());
}

TEST(TreeLines, KeepAwayFromTheStage) {
    FarLand land(0);
    // The draw puts the card 3.39 north of the cell's centre, at y = 451.39 here and at 448.39 in
    // the next case, so the limit lies between these two.
    EXPECT_EQ(land.cards(lone_wood(0, 448)).size(), 1U);
    EXPECT_EQ(land.cards(lone_wood(0, 445)).size(), 0U) << "too near the road";
    EXPECT_EQ(land.cards(lone_wood(-8000, -7600)).size(), 0U) << "too near the host's point";
    EXPECT_EQ(land.cards(lone_wood(0, 9500)).size(), 0U) << "no ground";
    // More rows stretch the lattice northwards until it covers the wood at y = 900, which is
    // otherwise far enough from the road.
    land.terrain.ny = 1000;
    EXPECT_EQ(land.cards(lone_wood(0, 900)).size(), 0U) << "on the stage's terrain";
}

TEST(TreeLines, OnlyEdgesGetCardsWhateverTheStep) {
    const FarLand land(0);
    ByteGrid forest{Bytes(400, 1), 2000, 2000, 12, 20, 20};
    // A full grid gives nothing, so the border of the grid itself does not count as a forest edge.
    EXPECT_TRUE(land.cards(forest).empty());
    forest.cells[10 * 20 + 10] = 0;
    const auto cards = land.cards(forest);
    EXPECT_GE(cards.size(), 3U);
    // The cleared cell is centred at 2000 + 10 * 12 = 2120 on both axes. A direct neighbour is 12
    // away, and a shift of half a step on each axis puts its card at most √(18² + 6²) = 18.97 from
    // there.
    for (const TreeLine& card : cards) EXPECT_LT(length(card.base.xy() - Vec2{2120, 2120}), 19);

    // With this step the cells practically share one point, so one card is left. The call must
    // also end although any distance divided by the step is enormous.
    forest.step = 1e-300;
    EXPECT_EQ(land.cards(forest).size(), 1U);
}

TEST(TreeLines, AreCappedWithoutFavouringOneEnd) {
    ByteGrid stripes{Bytes(400 * 400), 1000, 1000, 16, 400, 400};
    // The row length is even, so the wooded cells line up in north-south stripes and each of them
    // has open ground beside it. That makes 80,000 candidates, spread evenly over y.
    for (size_t cell = 0; cell < stripes.cells.size(); cell += 2) stripes.cells[cell] = 1;
    const auto cards = FarLand(0).cards(stripes);
    EXPECT_EQ(cards.size(), max_treelines);
    // The rows run from y = 1000 to 7384, so 4200 is close to the middle and about half the cards
    // should lie beyond it. Taking candidates row by row up to the cap would favour one end.
    const auto northern = std::ranges::count_if(cards, [](const TreeLine& card) { return card.base.y > 4200; });
    EXPECT_NEAR(static_cast<double>(northern), 30'000, 1000);
}

TEST(TreeLineComponent, TakesTheCardsAndKeepsWhatSurroundsThem) {
    test::HostGame& game = test::host_game();
    auto level = game.open(game.package(standin::host_level_path));
    const size_t index = must(level.find_export(".ISM_Var2"));
    const Bytes before = must(level.read_properties(game.schema, index)).trailing;

    const std::vector<TreeLine> cards(2, {{1, 2, 3}, 0, 10, 25});
    must(write_treelines(level, game.schema, cards, {}));
    const auto after = must(level.read_properties(game.schema, index));
    EXPECT_FALSE(after.properties.contains("CachedBounds"));

    Bytes expected(before.begin(), before.begin() + 60);
    const auto append = [&](ByteView bytes) { expected.insert(expected.end(), bytes.begin(), bytes.end()); };
    // The game's x and y are the stage's y and x in centimetres, so the base (1, 2, 3) becomes
    // (200, 100, 300). The length 10 and the height 25 appear as scales in the first and third
    // rows.
    const double matrix[] = {0, 10, 0, 0, -8, 0, 0, 0, 0, 0, 25, 0, 200, 100, 300, 1};
    for (const ByteView part :
         {as_bytes({"\2\0\0\0", 4}), raw_bytes(matrix), raw_bytes(matrix), ByteView(before).last(12)}) {
        append(part);
    }
    EXPECT_EQ(after.trailing, expected);
}

TEST(TreeLineComponent, ShowsAgainAfterTheHostsDecorIsHidden) {
    test::HostGame& game = test::host_game();
    const FarLand land(0);
    Route route;
    route.far_forest = lone_wood(0, 5000);
    const StageEdits edits;
    iostore::ContainerWriter writer("unused", "../../../", {});
    StageBuild build{{game.index, game.schema, "Far", route, edits}, writer};
    build.axis = land.axis;
    static_cast<Lattice&>(build.ground.terrain.grid) = land.terrain;
    // The ring keeps a pointer to the heights, so the land must outlive the build.
    build.rings.push_back({{}, {}, "Far", &land.heights, nullptr, {}});

    must(run_task(build, steps::line_far_forests));
    must(run_task(build, steps::sort_into_cells));
    const auto host_level = must(game.index.read_package(standin::host_level_path));
    const auto level = game.open(must(steps::rewrite_level(test::clone_context(build), host_level, build.level)));
    EXPECT_EQ(build.report.treeline_planes, 1U);
    // Being shown means that the property is absent, whereas the neighbouring component must keep
    // an explicit false.
    EXPECT_FALSE(game.properties(level, ".ISM_Var2").contains("bVisible"));
    EXPECT_EQ(game.properties(level, ".ISM_Var1")["bVisible"], false);
}

TEST(TreeLineComponent, RefusesAnotherLayout) {
    test::HostGame& game = test::host_game();
    const auto error_with = [&](const std::function<void(standin::Export&)>& alter) {
        auto package = game.package(standin::host_level_path);
        alter(test::export_named(package, ".ISM_Var2"));
        auto level = game.open(package);
        return error_of(write_treelines(level, game.schema, {}, {}));
    };
    const auto error_with_data = [&](uint32_t record_size, uint32_t count) {
        // These 19 words are 76 bytes: 56 bytes, the record size, the count and 12 closing bytes.
        // A count of 0 therefore fits exactly, while a count of 1 would need 128 bytes more.
        std::vector<uint32_t> words(19);
        words[14] = record_size;
        words[15] = count;
        return error_with([&](standin::Export& component) { component.native = standin::native_words(words); });
    };
    EXPECT_EQ(error_with_data(128, 0), "(no error)");
    EXPECT_EQ(error_with_data(64, 0), "lisières invalide : queue d'instances inattendue");
    EXPECT_EQ(error_with_data(128, ~0U), "lisières invalide : queue d'instances inattendue");
    EXPECT_EQ(error_with_data(128, 1), "lisières invalide : queue de 76 octets pour 1 instances");
    EXPECT_EQ(error_with([](standin::Export& component) { component.name += "b"; }),
              "lisières invalide : BP_TreelinesContainer.ISM_Var2 absent du niveau");
}

}  // namespace
}  // namespace marl::stage
