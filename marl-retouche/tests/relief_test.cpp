/*
 * Checks how relief edits change a raster of ground heights. Most tests start from flat ground,
 * turn strokes or zones into shapes, apply them in list order and look at single nodes or at the
 * summary returned. One test compares a whole raster with the file that the editor's preview is
 * held to.
 */
#include "marl-retouche/relief.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "marl-base/file.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/tests/edits.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::retouche {
namespace {

ReliefResult edit(FloatGrid& ground, std::initializer_list<RetoucheKind> kinds) {
    return apply_relief(relief_shapes(list_of(kinds), origin), view_of(ground));
}

TEST(Stroke, IsDensifiedToAQuarterOfItsRadiusAndCut) {
    // A quarter of 8 is 2, so the 6 m get points at 0, 2, 4 and 6.
    EXPECT_EQ(prepare_stroke(stroke({{0, 0}, {6, 0}}, 8), origin).points,
              (std::vector<Vec2>{{0, 0}, {2, 0}, {4, 0}, {6, 0}}));
    // Points every 0.125 m along 40 km would be some 320000; the stroke is cut at 20000.
    EXPECT_EQ(prepare_stroke(stroke({{0, 0}, {20000, 0}, {0, 0}}, 0.5), origin).points.size(), 20000U);
}

TEST(Relief, OneStampRaisesADiscWithASoftRim) {
    FloatGrid ground = flat_grid(12, 0.125, 0.0F);
    edit(ground, {Relief{ReliefTool::Monter, stroke({{0, 0}}, 10)}});
    // Full effect is 0.15 m for one stamp. It fades over the last 0.25 m of the radius: half is
    // left at 9.875 and nothing at 10.
    EXPECT_FLOAT_EQ(node_at(ground, 9.75, 0), 0.15F);
    EXPECT_FLOAT_EQ(node_at(ground, 9.875, 0), 0.075F);
    EXPECT_EQ(node_at(ground, 10, 0), 0);
}

std::vector<float> heights_of(const Json& rows) {
    std::vector<float> heights;
    for (const Json& row : rows.items()) {
        // A null in the file stands for a node without data and becomes NaN.
        for (const Json& height : row.items()) heights.push_back(static_cast<float>(height.as_f64().value_or(NAN)));
    }
    return heights;
}

// The page's tests hold its preview of the relief to the same file.
TEST(Relief, IsWhatTheEditorPreviews) {
    using namespace marl::test;
    const Json reference = json(must(read_text_file(source_file("marl-retouche/tests/relief_reference.json"))));
    FloatGrid ground = flat_grid(24, 3, 0.0F);
    ground.cells = heights_of(reference["before"]);
    apply_relief(relief_shapes(must(retouches_from_json(reference)).retouches, origin), view_of(ground));
    // Plain comparison would fail on NaN, which equals nothing; this matcher takes two NaN as
    // equal.
    EXPECT_THAT(ground.cells,
                ::testing::Pointwise(::testing::NanSensitiveFloatNear(0.001F), heights_of(reference["after"])));
}

TEST(Relief, LaterStrokesActOnWhatEarlierOnesLeft) {
    const Trait line = stroke({{-10, 0}, {10, 0}}, 10);
    FloatGrid dug = flat_grid(40, 2, 100.0F);
    FloatGrid restored = dug;
    FloatGrid flattened = dug;
    // Stamps lie 2.5 m apart from -10 to 10. The node at x = 2 is within reach of the eight from
    // -7.5 to 10, each 0.15 m deep, and no node is reached by more.
    EXPECT_NEAR(edit(dug, {Relief{ReliefTool::Creuser, line}}).lowest, -8 * 0.15, 1e-9);
    // The wider stroke brings back the heights from before the first edit, and a node that ends
    // where it began is not counted.
    EXPECT_EQ(
        edit(restored, {Relief{ReliefTool::Creuser, line}, Relief{ReliefTool::Retablir, stroke(line.pts, 14)}}).cells,
        0U);
    edit(flattened, {Relief{ReliefTool::Creuser, line}, Relief{ReliefTool::Aplanir, line, 101}});
    EXPECT_EQ(node_at(flattened, 0, 4), 101);
}

TEST(Relief, SmoothingTakesTheMeanOfTheNeighboursThatHaveData) {
    FloatGrid ground = flat_grid(40, 2, 400.3F);
    const Relief smooth{ReliefTool::Adoucir, stroke({{0, 0}}, 16)};  // means over 5 × 5 nodes
    // The mean of equal heights must come out as exactly that height, though 400.3 has no exact
    // binary form.
    EXPECT_EQ(edit(ground, {smooth}).cells, 0U);

    node_at(ground, 0, 0) += 1.2F;
    node_at(ground, 4, 4) = NAN;
    edit(ground, {smooth});
    // The window reaches 4 m each way. Around the centre it holds the node without data, so 24
    // nodes share the 1.2 m; around (-4, -4) it holds 25 good ones; around (-6, 0) it misses the
    // bump.
    EXPECT_NEAR(node_at(ground, 0, 0), 400.3 + 1.2 / 24, 1e-4);
    EXPECT_NEAR(node_at(ground, -4, -4), 400.3 + 1.2 / 25, 1e-4);
    EXPECT_EQ(node_at(ground, -6, 0), 400.3F);
    EXPECT_TRUE(std::isnan(node_at(ground, 4, 4)));
}

TEST(Relief, ACliffBecomesARampOfSlopeOneHalf) {
    FloatGrid ground = flat_grid(120, 1, 0.0F);
    // The half metre puts the edge between two nodes, so that the four sides behave alike.
    edit(ground, {ZonePlane{square_zone(60.5), 30, 0}});
    for (const Vec2 side : {Vec2{1, 0}, Vec2{-1, 0}, Vec2{0, 1}, Vec2{0, -1}}) {
        const auto height_at = [&](double m) { return node_at(ground, m * side.x, m * side.y); };
        EXPECT_EQ(height_at(30), 30);
        // This node is inside the zone, yet the ramp has cut it from 30 to 15.5. Outside, the
        // ground falls 5 m over the 10 m from 80 to 90.
        EXPECT_EQ(height_at(60), 15.5);
        EXPECT_EQ(height_at(80), 5);
        EXPECT_EQ(height_at(90), 0);
    }
}

TEST(Relief, AFlatZoneFadesAcrossItsBorder) {
    FloatGrid ground = flat_grid(40, 1, 0.0F);
    edit(ground, {ZonePlane{square_zone(10), 2, 20}});
    // 10 m into a border of 20 m, half of the height of 2 is left.
    EXPECT_EQ(node_at(ground, 20, 0), 1);
    EXPECT_EQ(node_at(ground, 30, 0), 0);
}

TEST(Relief, AShapeOutsideTheRasterIsStillReported) {
    FloatGrid ground = flat_grid(10, 2, 0.0F);
    RetouchesDocument list{0,
                           list_of({Relief{ReliefTool::Monter, stroke({{500, 0}}, 10)}, ZonePlane{square_zone(5), 9}})};
    list.retouches[1].cachee = true;
    std::string line;
    apply_relief_edits(list, origin, view_of(ground), [&](std::string_view text) { line = text; });
    // The stroke counts though it meets no node; the hidden zone does not.
    EXPECT_EQ(line, "relief retouché sous la route : 1 retouches, 0 mailles, de +0.0 à +0.0 m");
}

}  // namespace
}  // namespace marl::retouche
