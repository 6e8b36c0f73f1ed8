/*
 * Checks how edits change the rasters of canopy height and forest class, the mask of ground cover
 * and the lists of markers, trees and objects that are handed on. Edits are built in local metres
 * with the helpers of edits.hpp, applied, then judged by single nodes and by the counts in the
 * outcome. The fixture's two rasters last for a whole test, so a second call works on what the
 * first one left. One test compares crowns with a JSON reference, which it can also rewrite.
 */
#include "marl-retouche/apply.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/tests/edits.hpp"
#include "marl-retouche/vegetation.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::retouche {
namespace {

struct Vegetation : testing::Test {
    // 161 × 161 nodes, a metre apart. The classes cover the same square with 2 · 80 / 4 + 1 = 41
    // nodes on a side.
    FloatGrid canopy = flat_grid(80, 1, 0.0F);
    ByteGrid classes = flat_grid<uint8_t>(80, 4, 0);

    RetoucheOutcome edit(std::initializer_list<RetoucheKind> kinds) {
        return apply_retouches(list_of(kinds), origin, {.canopy = view_of(canopy), .forest = view_of(classes)});
    }
};

TEST_F(Vegetation, ACrownNeverLowersTheCanopy) {
    node_at(canopy, 1, 0) = 30;
    node_at(canopy, -1, 0) = NAN;
    stamp_crown(view_of(canopy), {{0, 0}, 20});
    EXPECT_EQ(node_at(canopy, 0, 0), 20);
    EXPECT_EQ(node_at(canopy, 1, 0), 30);
    // A node without data takes the crown's height, here about 18.2 m. The crown's radius is 3.338
    // m, so the node at 4 m stays at 0.
    EXPECT_NEAR(node_at(canopy, -1, 0), 20 * (1 - 1 / (3.338 * 3.338)), 1e-4);
    EXPECT_EQ(node_at(canopy, 4, 0), 0);
}

TEST_F(Vegetation, AZoneGetsItsDensityAndSpecies) {
    const auto outcome = edit({ForetZone{square_zone(45), 100, 20, Essence::Melangee}});
    // 100 trees per hectare stand √(10000 / 100) = 10 m apart, and the nine lattice lines from -40
    // to 40 fit in the zone on each axis: 9 · 9 = 81.
    EXPECT_EQ(outcome.crowns, 81U);
    // Class nodes are 4 m apart, so those from -44 to 44 lie inside, 23 on an axis.
    EXPECT_EQ(outcome.classes, 23U * 23);
    EXPECT_EQ(node_at(classes, 44, 44), 7);
    EXPECT_EQ(node_at(classes, 48, 44), 0);
    // 160,000 hectares at 800 trees each would be 128 million candidates; such a zone plants
    // nothing at all, not a part.
    EXPECT_EQ(edit({ForetZone{square_zone(20000), 800, 20}}).crowns, 0U) << "too many candidates";
}

TEST_F(Vegetation, AStrokePlantsInProportionToItsForce) {
    const auto full = edit({Foret{false, stroke({{0, 0}}, 70), 400, 10}});
    const auto half = edit({Foret{false, stroke({{0, 0}}, 70, 0.5), 400, 10}});
    // The disc covers π · 70² m², or 1.54 hectares, and 1.54 · 400 is about 615. Force scales each
    // candidate's chance, so half the force keeps about half of them.
    EXPECT_NEAR(full.crowns, 615, 15);
    EXPECT_NEAR(half.crowns, 308, 35);
    EXPECT_EQ(full.classes, 0U);
}

TEST_F(Vegetation, ErasingAndClearingCountTheNodesThatTheyChange) {
    node_at(canopy, 0, 0) = node_at(canopy, 30, 0) = 12;
    node_at(canopy, 1, 0) = NAN;
    // 12 · (1 - 0.75) = 3. Nodes under the stroke that are at 0 or have no data are not counted.
    EXPECT_EQ(edit({Foret{true, stroke({{0, 0}}, 10, 0.75)}}).lowered, 1U);
    EXPECT_EQ(node_at(canopy, 0, 0), 3);
    // The two are the node left at 3 m and the one without data, which a clearing sets to 0.
    EXPECT_EQ(edit({Vide{square_zone(10)}}).lowered, 2U);
    EXPECT_EQ(node_at(canopy, 1, 0), 0);
    EXPECT_EQ(node_at(canopy, 30, 0), 12);
}

// The page's tests hold the trees that its editor shows to the same file. BRIX_RECORD_REFERENCES=1 writes its crowns
// again from these rules, when they change on purpose.
TEST(VegetationEdits, PlantTheTreesThatTheEditorShows) {
    using namespace marl::test;
    const Path file = source_file("marl-retouche/tests/vegetation_reference.json");
    Json reference = json(must(read_text_file(file)));
    FloatGrid canopy = flat_grid(80, 1, 0.0F);
    std::vector<Crown> stamped;
    apply_vegetation_edits(must(retouches_from_json(reference)).retouches, origin, view_of(canopy), {}, &stamped);
    // Keeps a nearly empty list from passing, and from being recorded as the reference.
    ASSERT_GT(stamped.size(), 20U);

    Json crowns = Json::array();
    for (const Crown& crown : stamped) {
        crowns.push(Json::array({crown.position.x, crown.position.y, crown.height_m}));
    }
    if (environment("BRIX_RECORD_REFERENCES") == "1") {
        // Only the crowns are replaced; the edits they come from stay as they are in the same
        // file.
        reference.set("crowns", crowns);
        must(write_file(file, reference.text() + "\n"));
        return;
    }
    ASSERT_EQ(crowns.size(), reference["crowns"].size()) << "BRIX_RECORD_REFERENCES=1 records them again";
    for (size_t i = 0; i < crowns.size(); ++i) {
        for (size_t axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(crowns[i][axis].as_f64().value(), reference["crowns"][i][axis].as_f64().value(), 1e-6)
                << "crown " << i;
        }
    }
}

TEST(GroundCover, PaintingGivesBackWhatErasingTook) {
    const auto edits = list_of({Herbe{true, stroke({{0, 0}, {40, 0}}, 10)}, Herbe{false, stroke({{0, 0}}, 10, 0.5)}});
    const VegetationMask mask = build_ground_cover_mask(edits, origin).value();
    int kept = 0;
    for (int i = 0; i < 1000; ++i) kept += keep_plant(mask, {i * 0.01 - 5, 1});
    // Erasing at full force takes the share to 0, then painting at force 0.5 gives back half of
    // what is missing, so about 500 of 1000 places keep their plant.
    EXPECT_NEAR(kept, 500, 50);
    EXPECT_FALSE(keep_plant(mask, {30, 0}));
    EXPECT_TRUE(keep_plant(mask, {51, 0}));
    EXPECT_TRUE(keep_plant(mask, {30, -500}));
}

TEST(GroundCover, AWideAreaGetsCoarserCells) {
    const auto edits = list_of({Herbe{true, stroke({{0, 0}}, 10)}, Herbe{true, stroke({{4100, 4100}}, 10)}});
    // The strokes span 4120 m on each axis, which is too wide for cells of 1 m.
    EXPECT_EQ(build_ground_cover_mask(edits, origin)->cell, 2);
    EXPECT_FALSE(build_ground_cover_mask(list_of({ZonePlane{square_zone(5)}}), origin));
}

TEST(ApplyRetouches, HandsOnWhatNoRasterHolds) {
    const Geo north{origin.lat + 0.001, origin.lon};
    auto edits = list_of({Repere{RepereKind::Depart, origin}, Repere{RepereKind::Depart, north},
                          ArbreDeplace{origin, north}, Vide{square_zone(5)}, ObjetAjoute{"cone", north, 90},
                          ZonePlane{square_zone(5), 9}, ArbreRetire{origin}});
    edits.back().cachee = true;
    const RetoucheOutcome outcome = apply_retouches(edits, origin, {});

    // Markers are indexed by their kind, and the later of two edits of a kind wins: 0.001° of
    // latitude north is 111.319 m.
    EXPECT_FALSE(outcome.markers[0]);
    EXPECT_NEAR(outcome.markers[1].value().y, 111.319, 1e-3);
    // The hidden removal is left out. The clearing counts among the tree edits and among the
    // object edits, and it empties the ground cover too.
    ASSERT_EQ(outcome.tree_edits.size(), 2U);
    EXPECT_EQ(std::get<TreeMove>(outcome.tree_edits[0]).to, outcome.markers[1]);
    EXPECT_EQ(std::get<Clear>(outcome.object_edits.at(0)).polygon, square_zone(5).poly);
    EXPECT_EQ(std::get<ObjectAdd>(outcome.object_edits.at(1)).angle, 90);
    EXPECT_FALSE(keep_plant(outcome.ground_cover.value(), {0, 0}));
    // Six visible edits and the hidden one make 7. The second line holds zeros because no raster
    // was given.
    EXPECT_EQ(retouches_report(edits, outcome),
              "retouches (7) : relief 1, arbres 1, zones vides 1, repères 2, objets 1 (1 masquées)\n"
              "    relief : 0 mailles, de +0.00 à +0.00 m ; végétation : 0 houppiers posés, 0 mailles baissées, "
              "0 essences\n");
    EXPECT_TRUE(retouches_report({}, {}).starts_with("retouches (0) : aucune\n"));
}

}  // namespace
}  // namespace marl::retouche
