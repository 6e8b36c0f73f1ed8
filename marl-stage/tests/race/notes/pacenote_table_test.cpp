/*
 * Writes a pacenote table into a cloned stage package, mounts the result and reads it back, to
 * show that the rows of the game's own table are gone and ours are in their place.
 */
#include "marl-stage/race/notes/pacenote_table.hpp"

#include <gmock/gmock.h>

#include "marl-stage/packages/clone.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-uasset/asset/table_document.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using namespace marl::test;

TEST(PacenoteTable, HoldsOurRowsAlone) {
    HostGame& game = host_game();
    const std::string path = stage_pacenote_table_path("Col");
    CloneSpec spec = host_clone_spec("Col");
    // Pairs the game's table with the path of the stage, so that the clone has its table under its
    // own name.
    spec.extra_pairs.push_back({std::string(HOST_LEVEL.pacenote_table), path});
    const Pacenote note{{"Brake", "Left3"}, 120.5, 40, true};
    const MountedContainer built([&](auto& writer) {
        return write_pacenote_table(game.index, game.schema, spec, path, {&note, 1}, writer);
    });

    const auto table = must(uasset::open_data_table(built.index, game.schema, path));
    // The one note becomes row R0000, and its fields map to distance, length, tokens and link in
    // that order.
    EXPECT_THAT(table.game_rows, ElementsAre(FieldsAre("R0000", json(R"({"SplineDistanceM": 120.5, "LengthM": 40.0,
        "TokenList": {"Tokens": ["Brake", "Left3"]}, "LinkToNext": true})"))));
}

}  // namespace
}  // namespace marl::stage
