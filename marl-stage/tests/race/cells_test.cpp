/*
 * Checks the path from the game's crowd cells to the cells written for a stage. `read_wardrobe`
 * collects formations from the game's spawners, `crowd_marshal_cells` sorts the people of a plan
 * into cells of the grid, and `build_spawner_group`, `retarget_paths` and `set_actor_identifier`
 * make the parts of their actors. `write_crowd_cells` then fills templates taken from the game.
 * Most failures are made by changing a small game before it is indexed, so that the readers meet
 * the damage as they would in real packages.
 */
#include <gmock/gmock.h>

#include "marl-base/heading.hpp"
#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-stage/packages/clone.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/race/cells/spawner.hpp"
#include "marl-stage/race/cells/writer.hpp"
#include "marl-stage/race/crowd/wardrobe.hpp"
#include "marl-stage/race/furniture/meshes.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "standin/game/contents.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using namespace test;

/// A game of the crowd's cells alone, after `damage`.
template <class Damage>
HostGame crowd_game(Damage damage) {
    // The damage is done to the packages before `HostGame` takes them over. Later changes would
    // not reach what is read from it.
    standin::Game game;
    standin::add_crowds(game);
    damage(game);
    return HostGame(std::move(game));
}

template <class Damage>
Result<Wardrobe> wardrobe_after(Damage damage) {
    HostGame game = crowd_game(damage);
    return read_wardrobe(game.index, game.schema);
}

TEST(WardrobeRead, KeepsTheUsableFormationsInOrder) {
    const Wardrobe wardrobe = must(wardrobe_after([](standin::Game&) {}));
    ASSERT_THAT(wardrobe, SizeIs(16));
    EXPECT_THAT(wardrobe[1], FieldsAre("HighResStart", SizeIs(14)));
    EXPECT_THAT(wardrobe[2], FieldsAre("Roadside", SizeIs(3)));
    // Formations keep the order in which they are read, so the numbers can be used as indices
    // here.
    EXPECT_EQ(wardrobe[0].elements[1].position, (Vec2{-0.39, 0.42}));
}

TEST(WardrobeRead, StopsAtFourHundred) {
    const auto wardrobe = wardrobe_after([](standin::Game& game) {
        standin::Package& cell = *game.find(host_cell_path(HOST_LEVEL.spawner_cells[0]));
        // Taken as a copy, since adding to the cell may move the exports it holds.
        standin::Export spawner = export_named(cell, "Crowd_1");
        for (int i = 0; i < 400; ++i)
            cell.add({format("{}Again{}", spawner.name, i), spawner.type, spawner.properties});
        // The first cell now has 400 formations or more. The second is removed to show that
        // reading ends at the limit: if it went on, the missing package would be an error.
        game.remove(host_cell_path(HOST_LEVEL.spawner_cells[1]));
    });
    EXPECT_THAT(must(wardrobe), SizeIs(400));
}

TEST(WardrobeRead, SaysWhatIsWrong) {
    const std::string last = host_cell_path(HOST_LEVEL.spawner_cells.back());
    const std::string prefix = "garde-robe de la foule invalide : ";
    // The last cell is the one damaged, so the error must name the cell that was being read and
    // not just the first.
    EXPECT_THAT(error_of(wardrobe_after([&](standin::Game& game) { game.remove(last); })),
                StartsWith(prefix + last + " : paquet invalide : "));
    EXPECT_EQ(error_of(wardrobe_after([&](standin::Game& game) {
                  export_named(*game.find(last), "Crowd_2").properties.remove("BakedSpawnData");
              })),
              prefix + last + " : BakedSpawnData absent");
    // A spawner without this tag is passed over without an error. Once none is left in any cell,
    // there is nothing to dress the crowd with, and the error lists the cells searched.
    EXPECT_THAT(error_of(wardrobe_after([](standin::Game& game) {
                    for (standin::Package& cell : game.packages) {
                        for (standin::Export& each : cell.exports) {
                            if (Json* data = each.properties.find("BakedSpawnData")) data->remove("SetupTag");
                        }
                    }
                })),
                StartsWith(prefix + R"(aucun générateur de foule dans ["5OWDW4K89KK8XU0UCXUHKR78W", "3QGF)"));
}

TEST(FurnitureMeshes, AMissingOneIsNamed) {
    // This game has the crowd's cells and no furniture, so the first mesh looked for is the one
    // named.
    HostGame game = crowd_game([](standin::Game&) {});
    EXPECT_THAT(error_of(load_furniture_meshes(game.index, game.schema)),
                StartsWith("départ et arrivée invalide : /Game/Props/RallyProps/Gantries/SM_RallyGantry6m : paquet"));
}

// At yaw 0, the game's x is the stage's y.
constexpr GamePlacement plain_placement = {.z_offset = 10};
// Cells are 1000 units wide, which is 10 m.
const HostGrid grid = {.origin = {0, 0}, .cell_size = 1000, .cells = 8};

// The member stands 9 m from the group's origin, so the two can fall into different cells.
CrowdGroup group_at(Vec3 origin) { return {.members = {{.position = origin + Vec3{0, 9, 1}}}, .origin = origin}; }

TEST(CrowdGrid, SpectatorsComeFirstThenMarshalsByStyle) {
    // The origin decides the cell, with x and y swapped: (-5, 25) is 2500 and -500 in the game, so
    // column 2 and row -1. A group at exactly 10 m falls into column 1, the cell that starts
    // there.
    const CrowdPlan plan = {.groups = {group_at({-5, 25, 0}), group_at({5, 10, 0}), group_at({-1, 21, 0})},
                            .marshals = {{30, {1, 1, 0}}, {1, {1, 1, 0}}, {0, {1, 31, 0}}, {0, {2, 2, 0}}}};
    const CrowdCells cells = crowd_marshal_cells(plan, grid, "Col", plain_placement);
    // The last numbers are indices into the plan's groups or marshals. A minus sign is written as
    // `m`. Styles take the letters from A on, and style 30, past the alphabet, gets Z.
    EXPECT_THAT(cells.contents,
                ElementsAre(FieldsAre("ColFoule1x0", std::nullopt, ElementsAre(1)),
                            FieldsAre("ColFoule2xm1", std::nullopt, ElementsAre(0, 2)),
                            FieldsAre("ColCommA0x0", 0, ElementsAre(3)), FieldsAre("ColCommA3x0", 0, ElementsAre(2)),
                            FieldsAre("ColCommB0x0", 1, ElementsAre(1)), FieldsAre("ColCommZ0x0", 30, ElementsAre(0))));
    // The box is drawn around the members with 2 m to spare, not around the origins. They stand at
    // x 3400 and 3000 in the game, which gives 2800 to 3600. Their height of 1 m becomes 1100 with
    // the offset of 10 m, which gives 900 to 1300.
    EXPECT_THAT(cells.in_grid[1], FieldsAre("ColFoule2xm1", IsEmpty(), CellKey{2, -1},
                                            FieldsAre(Vec3{2800, -700, 900}, Vec3{3600, 100, 1300})));
    EXPECT_THAT(cells.in_grid[2], FieldsAre(_, _, _, FieldsAre(Vec3{0, 0, 800}, Vec3{450, 450, 1250})));
}

TEST(SpawnerGroups, AMirroredElementTurnsTheOtherWay) {
    const auto element_of = [](std::string_view value, bool mirrored) -> Result<std::string> {
        // One member, which uses element 0 of the formation, half a metre above the group's origin
        // and with a slope of 0.1.
        const CrowdGroup group = {.members = {{0, {0, 0, 0.5}, 0.1}}, .mirrored = mirrored};
        MARL_TRY(const auto spawner, build_spawner_group(group, {"", {{json(value), {1.5, 2}}}}, plain_placement));
        return spawner.elements[0].text();
    };
    constexpr auto whole = R"({"Transform":{"Rotation":{"Z":0.6,"W":0.8},"Translation":{"X":150,"Y":200,"Z":9}}})";
    // The height in the wardrobe, 9, is replaced by the member's own 0.5 m, as 50 units. The rest
    // of the transform is kept.
    EXPECT_EQ(
        must(element_of(whole, false)),
        R"({"Transform":{"Rotation":{"Z":0.6,"W":0.8},"Translation":{"X":150,"Y":200,"Z":50.0}},"SlopeDegrees":0.1})");
    // Mirroring turns x to -x, which for a rotation flips the y and z parts and keeps x and w. The
    // missing y counts as 0 and so comes out as -0.0.
    EXPECT_THAT(must(element_of(whole, true)),
                HasSubstr(R"({"Rotation":{"Z":-0.6,"W":0.8,"Y":-0.0},"Translation":{"X":-150.0,"Y":200,"Z":50.0}})"));
    EXPECT_THAT(must(element_of(R"({"Transform":null})", false)), HasSubstr(R"({"Translation":{"Z":50.0}})"));

    for (const char* damaged :
         {R"({"Transform":1})", R"({"Transform":{"Translation":[]}})", R"({"Transform":{"Rotation":""}})"}) {
        // Parts that are present with the wrong type are refused, whereas the null transform above
        // counts as absent and gets just a height.
        EXPECT_EQ(error_of(element_of(damaged, true)),
                  "cellule de foule invalide : élément de la garde-robe illisible");
    }
}

TEST(CellActors, OnlyWhatLiesUnderTheOriginalIsRetargeted) {
    // The key stays although it looks like a path. So do `A` itself, which has nothing after it,
    // and `AB.x`, where the name goes on before the dot. Nested values are reached too.
    Json value = json(R"({"A.x": ["A.x", "A", "AB.x", {"deep": "A.x.y"}, 3]})");
    retarget_paths(value, "A", "Copy");
    EXPECT_EQ(value, json(R"({"A.x": ["Copy.x", "A", "AB.x", {"deep": "Copy.x.y"}, 3]})"));
}

TEST(CellActors, AnIdentifierGoesOnlyWhereThereIsASlot) {
    const auto trailing = [](uint32_t label_size, size_t rest) {
        Bytes bytes;
        // Three 32-bit words, then a label of the given size, then zeros. With a label of 3 bytes
        // the identifier's place starts at 12 + 3 = 15.
        for (const uint32_t word : {0u, 1u, label_size}) put_u32(bytes, word);
        bytes.resize(bytes.size() + label_size + rest);
        return bytes;
    };
    Bytes sound = trailing(3, 32);
    must(set_actor_identifier(sound, "Cell#2"));
    const uint64_t hash = iostore::package_id_from_name("Cell#2");
    EXPECT_EQ(load<uint64_t>(&sound[15]), hash);
    // The second half of the identifier is made from the same hash, turned left by 29 bits, so the
    // same text gives the same 16 bytes each time.
    EXPECT_EQ(load<uint64_t>(&sound[23]), 0xC2D94A9A3FAA5650 ^ (hash << 29 | hash >> 35));

    Bytes instanced = sound;
    instanced.back() = 1;
    // An identifier is written only if the end of the actor has the known shape. A label of 0 or
    // 1025 bytes is refused, as is a rest of 31 bytes instead of 32. Writing anyway would
    // overwrite other data.
    for (Bytes damaged : {Bytes(), Bytes(64), trailing(0, 32), trailing(1025, 32), trailing(3, 31), instanced}) {
        EXPECT_EQ(error_of(set_actor_identifier(damaged, "")), "cellule de foule invalide : fin d'acteur inattendue");
    }
}

TEST(CrowdCellWriter, RefusesATemplateThatItDoesNotUnderstand) {
    const auto write = [](size_t style, auto damage) -> Result<> {
        HostGame game =
            crowd_game([&](standin::Game& whole) { damage(*whole.find(host_cell_path(HOST_LEVEL.crowd_cells[1]))); });
        // Two marshals at the same place and of the same style, so a single cell is asked for:
        // `ColCommA0x0` for style 0.
        const CrowdPlan plan = {.marshals = {{style, {}}, {style, {}}}};
        MARL_TRY(const auto templates, read_crowd_templates(game.index, host_clone_spec("Col")));
        Bytes ucas;
        // The container goes into memory, so no folder is needed.
        iostore::ContainerWriter writer("crowd", "../../../", iostore::sink_into(ucas));
        return write_crowd_cells(plan, game.index, game.schema, templates,
                                 crowd_marshal_cells(plan, grid, "Col", plain_placement).contents, plain_placement,
                                 writer);
    };
    using Cell = standin::Package;
    // The styles 0 and 1 have a template and 2 has none. A template must hold exactly one marshal,
    // since it is copied for each one in the plan.
    const std::pair<Result<>, const char*> cases[] = {
        {write(2, [](Cell&) {}), "commissaires invalide : ColCommC0x0 : allure inconnue"},
        {write(0,
               [](Cell& cell) {
                   cell.add({export_named(cell, "C_12").name + "b", "BC_Marshal_C"});
               }),
         "/Col/_Generated_/ColCommA0x0 : 2 acteur(s) BC_Marshal_C, 1 attendu"},
        {write(0,
               [](Cell& cell) {
                   standin::Export& level = export_named(cell, "PersistentLevel");
                   level = {level.name, "Object"};
               }),
         "cellule sans niveau"},
        {write(0,
               [](Cell& cell) {
                   // The second word is the number of actors. It promises two, but one entry
                   // follows.
                   export_named(cell, "PersistentLevel").native = standin::native_words({0, 2, 1});
               }),
         "liste des acteurs du niveau illisible"},
        {write(0, [](Cell& cell) { cell.path += "Gone"; }),
         "spéciale invalide : /Game/Levels/WalesS4HafrenSouth/_Generated_/521"},
    };
    for (const auto& [outcome, error] : cases) EXPECT_THAT(error_of(outcome), HasSubstr(error));
}

}  // namespace
}  // namespace marl::stage
