// The vegetation of the 10 km example, kept as a recording: a change that moves one tree or plant fails here, and is
// recorded again on purpose, with the reason in the commit.

#include <gmock/gmock.h>

#include "brix-app/tests/rendu/routed_app.hpp"
#include "brix-update/digest.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-stage/tests/host_game.hpp"

namespace brix::app {
namespace {

std::string sha256_of(ByteView bytes) {
    const update::Sha256 digest = update::sha256({bytes});
    return to_hex(digest);
}

TEST(VegetationOfTheLongExample, KeepsItsBytes) {
    HostGame& game = host_game();
    RoutedApp test;
    test.app.game.paks_dir = game.installed.paks;
    test.app.game.usmap_path = game.installed.usmap;
    must(geo::run_plan({.notice = [](std::string_view) {}},
                       {.plan = source_file("examples/plan-10km.json"), .out = test.stage().route_dir()}));
    const SharedVegetation vegetation = must(test.read_vegetation(test.stage()));

    // The key names the inputs and the times vary: the rest of the head is what the page is given.
    Json head = json(vegetation->head);
    ASSERT_TRUE(head.remove("cle") && head.remove("ms"));
    EXPECT_EQ(head["arbres"], 56486);
    EXPECT_EQ(head["herbe"], 734471);
    EXPECT_EQ(sha256_of(as_bytes(head.text())), "4993b6717975f05999f8f43d565aff00a192cfa3678d8508fa422a829fc96a16");
    EXPECT_EQ(sha256_of(vegetation->trees), "2c99948d4d50f99fc6c39f2c94a74e1a137cfa7868e132cf04455657b7fac684");
    EXPECT_EQ(sha256_of(vegetation->grass), "98f785b13fbf67588e02c69368b6ad24443aba243715228b01eda94e86edd36c");
}

}  // namespace
}  // namespace brix::app
