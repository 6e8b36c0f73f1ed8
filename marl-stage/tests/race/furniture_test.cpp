/*
 * Checks the furniture of a start, a finish and a stop: how pieces find room beside the road,
 * which instances and collision capsules they leave, and how hand-made edits change the result.
 * Most tests shape the ground, trunks or anchors first, then furnish the road or place one piece,
 * and read the shared setup back. A piece that finds no room becomes a French note instead of an
 * error, so the exact texts are part of what is checked. The edit tests start from a furnished
 * road and follow the effects through the setup and a tally. The last one compares with a
 * reference file that can be recorded again.
 */
#include <gmock/gmock.h>

#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-retouche/apply.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-stage/race/furniture/gantry.hpp"
#include "marl-stage/race/furniture/layout.hpp"
#include "marl-stage/race/furniture/meshes.hpp"
#include "marl-stage/race/furniture/objects.hpp"
#include "marl-stage/side_files.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/tests/race/test_site.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using namespace test;
using enum FurnitureKind;

struct Furniture : Test {
    TestSite road{road_of({{700}})};
    Anchors anchors = {.control = 50, .start = 80, .finish = 400, .stop = 600};
    const MeshSet meshes = must(load_furniture_meshes(host_game().index, host_game().schema));
    StartFinishSetup setup{meshes, road.site.placement, anchors};
    // Works on the site and setup above, so they must be declared first. Pieces placed through it
    // appear in `setup`, and what they occupy is remembered for the next piece.
    Placing placing{road.site, setup};

    void furnish() { setup = place_furniture(road.site, anchors, meshes); }

    // Returns copies in the order of the instances, so an index taken here goes stale once an edit
    // removes or moves a piece.
    std::vector<PlacedInstance> pieces(FurnitureKind kind) const {
        std::vector<PlacedInstance> found = setup.instances;
        std::erase_if(found, [&](const PlacedInstance& piece) { return kind_of(piece) != kind; });
        return found;
    }
};

Matcher<Vec3> is_at(double x, double y, double z) {
    return FieldsAre(DoubleNear(x, 1e-6), DoubleNear(y, 1e-6), DoubleNear(z, 1e-6));
}

TEST_F(Furniture, APlainTakesEveryPiece) {
    furnish();
    EXPECT_THAT(setup.notes, IsEmpty());
    // Gantries and legs, signs, barriers and covers, a tent, desks and laptops, no-public signs.
    EXPECT_THAT(setup.instances, SizeIs(3 * 3 + 13 + 14 * 2 + 1 + 2 * 2 + 6));
    // Two legs with one capsule per gantry, and three capsules per barrier. The 14 barriers are
    // four a side at the start and three a side at the stop.
    EXPECT_THAT(setup.capsules, SizeIs(3 * 2 + 14 * 3));
    EXPECT_THAT(furniture_summary(setup, 0).openings, ElementsAre("7 m", "7 m", "7 m"));

    EXPECT_THAT(setup.instances[0].position(), is_at(80, 0, 0.3));
    EXPECT_THAT(setup.instances[1].position(), is_at(80, 4, -0.03));
    // The third gantry stands 4 m past the stop, at 600 + 4.
    EXPECT_THAT(pieces(Gantry7m)[2].position(), is_at(604, 0, 0.3));
    // The leg runs from 3 cm in the ground up to 3.3 m, 333 cm in all. Taking off the two round
    // ends of 40 cm leaves the capsule length of 253.
    const Vec3 leg_middle = setup.placement.to_game_point({80, 4, (-0.03 + 3.3) / 2});
    EXPECT_THAT(setup.capsules[0],
                FieldsAre(is_at(leg_middle.x, leg_middle.y, leg_middle.z), 40, DoubleNear(253, 1e-6)));

    EXPECT_THAT(pieces(Tent)[0].position(), is_at(50, -4.8, -0.03));
    EXPECT_THAT(pieces(Laptop)[0].position(), is_at(50, -4.2, 0.71));
    // The cosine accepts a heading of pi as well as -pi.
    EXPECT_NEAR(std::cos(setup.heading_of(pieces(Laptop)[0])), -1, 1e-9);
    // Legs are not listed apart, so the three gantries take entries 0 to 2 and this is the first
    // object after them.
    EXPECT_THAT(list_stage_objects(setup)[3], FieldsAre("pre-controle", Field(&Vec3::x, 54), DoubleNear(287, 1e-9)));
}

TEST_F(Furniture, WhatFindsNoRoomIsNoted) {
    // The stop gantry would stand at 696 + 4 = 700 m, the very end of the road, and is refused
    // there.
    anchors = {.control = 9, .start = 80, .finish = 400, .stop = 696};
    // There is no ground on the right around the finish, and a 45 degree bank on the left from 680
    // m on, so the two sides fail for different reasons.
    road.site.ground = [](double x, double y) -> std::optional<double> {
        if (x > 390 && x < 405 && y < -3) return std::nullopt;
        return x > 680 && y > 0 ? y - 3 : 0;
    };
    // This row of trunks across the right verge costs the start one barrier of four.
    for (double y = 3; y < 8; y += 0.5) road.site.add_trunk({68.6, -y});
    for (double x = 686; x < 700; ++x) {
        // The trunks stand from 694 to 707 m, which leaves the stop control sign at 698 m no place
        // on the right either.
        for (double y = 3; y < 8; ++y) road.site.add_trunk({x + 8, -y});
    }
    furnish();
    EXPECT_THAT(
        setup.notes,
        IsSupersetOf({
            "portique de l'arrivée : pas de place pour les jambes (route de 6.0 m ; ouverture 9 m : hors du sol)",
            "portique du stop : hors de la route (700 m)",
            "SM_RaceFlyingFinish : pas de place à 399 m (droite : hors du sol)",
            "SM_RaceStopControl : pas de place à 698 m (gauche : pente (74 cm sous l'objet))",
            "SM_RaceStopControl : pas de place à 698 m (droite : tronc)",
            "barrières du départ : 3 sur 4 (droite)",
            "barrières du stop : 0 sur 3 (gauche)",
        }));
    EXPECT_THAT(pieces(PreControlSign), IsEmpty());
    EXPECT_THAT(pieces(Tent), IsEmpty());
}

TEST_F(Furniture, AGantryWidensForATreeAndNotesALegInADitch) {
    // The trunk stands where a leg of the 7 m gantry would go, so the next opening, 8 m, is taken.
    road.site.add_trunk({100, 3.3});
    // A ditch on the right does not refuse the gantry: it is placed, and the gap under its leg is
    // noted.
    road.site.ground = [](double, double y) { return y < -3.2 ? -3.6 : 0; };
    place_gantry(placing, 100, "du départ");
    EXPECT_THAT(pieces(Gantry8m), SizeIs(1));
    EXPECT_THAT(setup.notes, ElementsAre("portique du départ : jambe 50 cm au-dessus du sol"));

    // On a road 12 m wide no gantry is placed, and the list of reasons after the semicolon comes
    // out empty.
    std::ranges::fill(road.axis.width, 12);
    place_gantry(placing, 200, "du stop");
    EXPECT_EQ(setup.notes.back(), "portique du stop : pas de place pour les jambes (route de 12.0 m ; )");
}

TEST_F(Furniture, ATentOnUnevenGroundStaysEmpty) {
    // The step of 21 cm begins at the station of the tent. The tent accepts it but the desk does
    // not, so that desk and its laptop are left out and those of the other control remain.
    road.site.ground = [](double x, double) { return x > 50 && x < 60 ? 0.21 : 0; };
    furnish();
    EXPECT_THAT(setup.notes,
                ElementsAre("table du contrôle horaire : table sous la tente impossible (pente (21 cm sous l'objet))"));
    EXPECT_THAT(pieces(Tent), SizeIs(1));
    EXPECT_THAT(pieces(Laptop), SizeIs(1));
}

TEST_F(Furniture, TheDeskUnderATentFacesTheMainRoadNotASideRoad) {
    Route route = road_of({{700}});
    // Index 27 is station 54, so the arm passes 4 m from the tent, nearer than the main road at
    // 4.8 m. A heading taken from the nearest road would follow the arm.
    add_arm(route, 27, {0, -40});
    TestSite junction(route);
    // The carriageway test of the plain road ignores the arm, which would otherwise count as road
    // beside the tent.
    junction.site.near_carriageway = road.site.near_carriageway;
    setup = place_furniture(junction.site, anchors, meshes);
    EXPECT_THAT(pieces(Tent).at(0).position(), is_at(50, -4.8, -0.03));
    EXPECT_THAT(pieces(Desk).at(0).position(), is_at(50, -4.2, -0.03));
}

TEST_F(Furniture, APieceBacksAwayThenSlidesForwardFirst) {
    const PieceWish cone = {.kind = Cone, .station = 100, .side = RoadSide::Left, .lateral_m = 4, .slide_m = 1.5};
    EXPECT_THAT(must(place_piece(placing, cone, {})).position, is_at(100, 4, -0.03));
    // The first cone now occupies its spot, so the same wish backs away by half a metre.
    EXPECT_THAT(must(place_piece(placing, cone, {})).position, is_at(100, 4.5, -0.03));

    // This box lies across the verge and blocks backing away, which leaves sliding along the road;
    // forward is tried before back.
    placing.occupied.push_back({{100, 5}, {0, 1}, 2, 0.2});
    EXPECT_THAT(must(place_piece(placing, cone, {})).position, is_at(101, 4, -0.03));
    // The wider box also covers the spots within the 1.5 m of slide, so the wish fails with the
    // reason met.
    placing.occupied.push_back({{100, 5}, {0, 1}, 2, 1.2});
    EXPECT_EQ(error_of(place_piece(placing, cone, {})), "pas de place à 100 m (gauche : objet voisin)");
    // The box is centred 0.3 m outside the edge of the 6 m road and still counts as being on it.
    EXPECT_EQ(error_of(ground_fit(road.site, {{200, 3.3}, {1, 0}, 0.2, 0.2}, {})), "chaussée");
}

TEST_F(Furniture, BarriersFollowTheSlopeUpToTenDegrees) {
    road.site.ground = [](double x, double) { return x / 4; };
    const Footing footing = must(ground_fit(road.site, {{100, 5}, {1, 0}, 1, 0.2}, {0.3, true}));
    // The ground rises by 0.25 but the barrier tilts by no more than 0.176, the tangent of 10
    // degrees. Over its half length of 1 m the difference is 0.074, so it is lowered by that much
    // and its low end meets the ground at 24.75.
    EXPECT_THAT(footing, FieldsAre(DoubleNear(25 - 0.074, 1e-9), 0.176));

    setup.add_barrier(footing.pose({100, 5}, 0));
    EXPECT_NEAR(setup.instances[1].up.x / setup.instances[1].up.z, -0.176, 1e-9);
    // The outer capsules of a barrier are 140 cm apart along it, so the tilt raises one above the
    // other by 140 * 0.176 = 24.6 cm.
    EXPECT_NEAR(setup.capsules[2].centre.z - setup.capsules[0].centre.z, 140 * 0.176, 1e-6);
}

TEST_F(Furniture, BarriersStayEndToEndOnBothSidesOfABend) {
    const Axis bend = Axis::build(road_of({RoadRun::arc(20, 180)}));
    for (const RoadSide side : {RoadSide::Left, RoadSide::Right}) {
        const std::vector<double> chain = barrier_chain(bend, side, 4, 30, 4);
        EXPECT_NEAR(chain.front() + chain.back(), 60, 1e-9);
        // Stations are measured on the centre line, and barriers 2.25 m long stand 4 m from it. On
        // the inside, at radius 16, three gaps take 3 * 2.25 * 20 / 16 = 8.4 m of station; on the
        // outside, at 24, they take 5.6 m.
        EXPECT_NEAR(chain.back() - chain.front(), 3 * 2.25 * 20 / (side == RoadSide::Left ? 16 : 24), 0.5);
    }
}

TEST_F(Furniture, AFootprintFollowsTheMirroredFrameOfItsMesh) {
    setup.meshes[row_of(Cone)].bounds = {.origin = {100, 50, 0}, .box_extent = {30, 20, 10}};
    setup.add_piece(Cone, {{10, 20, 0}, pi / 2});
    const FootprintBox box = furniture_footprints(setup).at(0);
    // The mesh origin is 1 m along and 0.5 m across. Turned by 90 degrees, the 1 m goes to y; the
    // 0.5 m goes to +x because the mesh frame is mirrored, where a plain rotation would give 9.5.
    EXPECT_THAT(at_height(box.centre, 0), is_at(10.5, 21, 0));
    // The half sizes turn with the piece: 0.3 m now lies along y and 0.2 m along x.
    EXPECT_TRUE(box.contains({10.5, 21.29}, 0));
    EXPECT_FALSE(box.contains({10.79, 21}, 0));
}

struct ObjectEdits : Furniture {
    EditTally tally;

    void SetUp() override {
        // Ground stops at y = 50, so edits that aim at y = 60 fall off it.
        road.site.ground = [](double, double y) { return y < 50 ? std::optional(0.0) : std::nullopt; };
        furnish();
    }
    void apply(const std::vector<retouche::ObjectEdit>& edits) {
        apply_object_edits(edits, setup, road.site.ground, tally);
    }
};

using retouche::ObjectAdd, retouche::ObjectMove, retouche::ObjectRemove;

TEST_F(ObjectEdits, AnEditWithoutEffectChangesNothing) {
    const StartFinishSetup before = setup;
    // The tent stands at y = -4.8, and a click 2.6 m away is too far to find it. The barrier keeps
    // its old place when its target has no ground.
    apply({ObjectAdd{"girafe", {10, 10}}, ObjectAdd{"portique", {10, 0}}, ObjectAdd{"cone", {10, 60}},
           ObjectRemove{"cone", {80, 0}}, ObjectMove{"tente", {50, -7.4}, {10, 10}},
           ObjectMove{"portique", {80, 0}, {90, 0}}, ObjectMove{"barriere", pieces(Barrier)[0].xy(), {10, 60}}});
    EXPECT_THAT(tally.objects_without_effect,
                ElementsAre("objet girafe inconnu", "portique : ne s'ajoute pas à la main", "cone hors du sol",
                            "cone à retirer introuvable", "tente à déplacer introuvable",
                            "portique : ne s'ajoute pas à la main", "barriere hors du sol"));
    EXPECT_EQ(setup.instances, before.instances);
    EXPECT_EQ(setup.capsules, before.capsules);
    EXPECT_EQ(tally.objects_added + tally.objects_removed, 0);
}

TEST_F(ObjectEdits, AnObjectGoesWithItsPartsAndCountsOnce) {
    const StartFinishSetup before = setup;
    // A click 1.4 m from the gantry is near enough. The gantry goes with its two legs and their
    // capsules, the barrier with its cover and three capsules.
    apply({ObjectRemove{"portique", {81, 1}}, ObjectRemove{"barriere", pieces(Barrier)[1].xy()}});
    EXPECT_THAT(setup.instances, SizeIs(before.instances.size() - 3 - 2));
    EXPECT_THAT(setup.capsules, SizeIs(before.capsules.size() - 2 - 3));
    // The former third barrier moves up to second. Its old index skips 9 gantry parts, 13 signs
    // and two pairs of barrier and cover.
    EXPECT_THAT(pieces(Barrier)[1], Eq(before.instances[9 + 13 + 2 * 2]));

    // A moved object is taken out and added again at the end, and its laptop follows. The heading
    // of -10 is listed as 350.
    apply({ObjectMove{"table", {50, -4}, {200, 0}, -10}, ObjectAdd{"barriere", {300, 0}, 90}});
    EXPECT_THAT(pieces(Laptop), ElementsAre(_, Property(&PlacedInstance::position, is_at(200, 0, 0.71))));
    EXPECT_THAT(list_stage_objects(setup).end()[-2], FieldsAre("table", is_at(200, 0, -0.03), DoubleNear(350, 1e-9)));
    // Turned by 90 degrees, the barrier lies along y, which puts its last capsule 0.7 m to the
    // side of its centre.
    const Vec3 end = setup.placement.to_game_point({300, 0.7, 0.52});
    EXPECT_THAT(setup.capsules.back(), FieldsAre(is_at(end.x, end.y, end.z), 30, 50));
    // Two removals and a move by name: what goes by name is not counted, what is added is.
    EXPECT_THAT(tally, FieldsAre(IsEmpty(), 0, 0, 2, 0));
}

TEST_F(ObjectEdits, AZoneClearsAllButTheGantries) {
    const size_t objects = list_stage_objects(setup).size();
    // The zone covers the whole road, gantries included, and these stay with their legs: 3 * 3
    // instances and 3 * 2 capsules.
    apply({retouche::Clear{{{0, -20}, {700, -20}, {700, 20}, {0, 20}}}});
    EXPECT_THAT(setup.instances, SizeIs(9));
    EXPECT_THAT(setup.capsules, SizeIs(6));
    EXPECT_EQ(tally.objects_removed, objects - 3);
}

// The page's tests hold the objects that its editor shows to the same file: the furniture as placed ("base") and as
// the edits leave it ("objets"), in the form of objets.json. BRIX_RECORD_REFERENCES=1 writes both again from these
// rules, when they change on purpose.
TEST_F(ObjectEdits, LeaveTheObjectsThatTheEditorShows) {
    const Path file = source_file("marl-stage/tests/race/objects_reference.json");
    Json reference = json(must(read_text_file(file)));
    const RouteOrigin origin{reference["origine"][0].as_f64().value(), reference["origine"][1].as_f64().value()};
    // Must be taken before the edits are applied, since they change `setup` in place.
    const Json base = stage_objects_json(list_stage_objects(setup), origin);
    const auto edits = must(retouche::retouches_from_json(reference)).retouches;
    apply(retouche::apply_retouches(edits, {origin.lat, origin.lon}, {}).object_edits);
    const Json objects = stage_objects_json(list_stage_objects(setup), origin);
    const Json notes = Json::array_of(tally.objects_without_effect);

    // Recording replaces the three results and keeps the origin and the edits they were computed
    // from. It returns before the comparisons, so such a run checks nothing.
    if (environment("BRIX_RECORD_REFERENCES") == "1") {
        reference.set("base", base);
        reference.set("objets", objects);
        reference.set("sans_effet", notes);
        must(write_file(file, reference.text() + "\n"));
        return;
    }
    EXPECT_EQ(base, reference["base"]) << "BRIX_RECORD_REFERENCES=1 records it again";
    EXPECT_EQ(objects, reference["objets"]) << "BRIX_RECORD_REFERENCES=1 records them again";
    EXPECT_EQ(notes, reference["sans_effet"]);
}

}  // namespace
}  // namespace marl::stage
