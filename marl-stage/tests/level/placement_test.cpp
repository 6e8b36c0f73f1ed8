/*
 * Checks how a stage's ground is set into the space that the game's host level offers, which is
 * its physics box and the top of its flattened collision. The first tests pin what is read from
 * that level and show that a rescaled box reads back unchanged. The fitting tests pass rectangles
 * from `ground_of` with that host space to `fit_placement`, and look at the turn, the centre, the
 * margin and the limits at which the box grows or the ground is refused. Stage lengths are in
 * metres and game lengths in centimetres, hence the factors of 100.
 */
#include <gmock/gmock.h>

#include "marl-base/math.hpp"
#include "marl-stage/level/host_placement.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;
using namespace testing;

HostSpace host_space() { return must(read_host_space(host_game().index, host_game().schema)); }

/// The corners of a rectangle, off the origin.
GroundGrid ground_of(double east_m, double north_m, double relief_m = 20) {
    // The corners lie at height 0 and the relief is told by `z_min` and `z_max` alone, so a test
    // can set the sides and the relief apart.
    return {.mesh = {.positions =
                         {{50, 70, 0}, {50 + east_m, 70, 0}, {50, 70 + north_m, 0}, {50 + east_m, 70 + north_m, 0}}},
            .z_min = 1200,
            .z_max = 1200 + relief_m};
}

TEST(HostSpace, IsTheBoundsBoxInTheWorldAndTheTopOfTheSquashedCollision) {
    const HostSpace host = host_space();
    // The box measures 4000 m along x and 3000 m along y, and its centre is (300'000, 100'000).
    // The fitting tests below rest on these numbers.
    EXPECT_EQ(host.bounds.world_box().min, (Vec3{100'000, -50'000, 10'000}));
    EXPECT_EQ(host.bounds.world_box().max, (Vec3{500'000, 250'000, 90'000}));
    EXPECT_EQ(host.collision.collider_floor, 39'000);
    // This makes 322.5 m, the 32'250 from which `FitPlacement` counts the height of the ground.
    EXPECT_EQ(host.collision.flattened_top, 306 + 200.0 / 20 + 13.0 / 2);
    EXPECT_EQ(host.collision.height_min, 400);
    EXPECT_EQ(host.collision.height_max, 510.75F);
    EXPECT_EQ(host.collision.facing.up, 4 * 2 * 19 * 19);
    EXPECT_EQ(host.collision.facing.down, 0);
}

TEST(PhysicsBounds, RefusesWhatIsNotAnUprightBox) {
    const struct {
        const char* suffix;
        const char* key;
        const char* value;
        const char* error;
    } cases[] = {
        {"", "RelativeRotation", R"({"Pitch": 0, "Yaw": 0.5, "Roll": 0})", "bornes physiques tournées : pas prévu"},
        {"", "RelativeRotation", R"({"Pitch": 0, "Yaw": 1e-7, "Roll": 0})", "(no error)"},
        {"", "RelativeScale3D", R"({"X": 1, "Y": -1, "Z": 1})", "boîte des bornes vide"},
        {"", "RelativeScale3D", nullptr, "(no error)"},
        {"", "RelativeLocation", nullptr, "bornes sans position"},
        {".BodySetup_0", "AggGeom", R"({"ConvexElems": []})", "boîte des bornes illisible"},
    };
    // Each case changes its own copy of the level. The key is removed first, and a null value
    // leaves it out, so the table shows that a box without a scale is accepted while one without a
    // location is not.
    for (const auto& [suffix, key, value, error] : cases) {
        auto level = host_game().package(HOST_LEVEL.level);
        Json& properties = export_named(level, format("PhysicsWorldBounds_1.BrushComponent0{}", suffix)).properties;
        properties.remove(key);
        if (value) properties.set(key, json(value));
        EXPECT_THAT(error_of(read_physics_bounds(host_game().open(level), host_game().schema)), EndsWith(error));
    }
}

TEST(PhysicsBounds, ReadBackAsTheBoxTheyWereRescaledTo) {
    auto level = host_game().open(host_game().package(HOST_LEVEL.level));
    // Both the centre and the size differ from the host's box on the three axes, so neither can be
    // left unscaled without being noticed. The corners must come back exactly.
    const GameBox box{{-10'000, 2000, 10'000}, {600'000, 450'000, 110'000}};
    must(rescale_physics_bounds(level, host_game().schema, host_space().bounds, box));
    const GameBox read = must(read_physics_bounds(level, host_game().schema)).world_box();
    EXPECT_EQ(read.min, box.min);
    EXPECT_EQ(read.max, box.max);
}

TEST(FitPlacement, TurnsTheGroundToLeaveMostRoomAndCentresIt) {
    // Only the 4000 m of the game's x can take this length, and east lies along x after a quarter turn.
    const StageFit fit = must(fit_placement(ground_of(3000, 2500), host_space()));
    EXPECT_FALSE(fit.box_enlarged);
    // The remainder by 180 accepts a quarter turn to either side.
    EXPECT_NEAR(rem_euclid(to_degrees(fit.placement.yaw), 180), 90, 1e-9);
    // The 200 m are the fixed border of 100 m at each end. What is left over across y is 300 m, so
    // 150 m a side, less than the 400 m along x.
    EXPECT_NEAR(fit.placement.margin, (3000 - 200 - 2500) / 2.0, 1e-6);
    // The middle of the ground lands on the middle of the box, and its lowest height lands 3 m
    // above the flattened collision: 322.5 + 3 = 325.5 m.
    const Vec3 centre = fit.placement.to_game_point({50 + 1500, 70 + 1250, 1200});
    EXPECT_LT(length(centre - Vec3{300'000, 100'000, 32'250 + 300}), 1e-6);
}

TEST(FitPlacement, EnlargesOrRaisesTheBoxWithinLimits) {
    const HostSpace host = host_space();
    // With the border, both sides are longer than the 4000 m of the box: 5000 m needs 5200 m.
    for (const double side_m : {5000, 7000}) {
        const StageFit fit = must(fit_placement(ground_of(side_m, side_m), host));
        EXPECT_TRUE(fit.box_enlarged);
        EXPECT_NEAR(fit.physics_box.max.x - fit.physics_box.min.x, 100 * (side_m + 200), 1e-3);
    }
    EXPECT_EQ(error_of(fit_placement(ground_of(10'100, 10'100), host)),
              "spéciale invalide : la route ne tient pas dans une boîte physique de 10200 m de côté : 10300 × 10300 m "
              "au mieux (marges de 100 m comprises)");

    // The ground starts at 325.5 m, and the box spans 100 to 900 m.
    EXPECT_FALSE(must(fit_placement(ground_of(100, 100, 564.5), host)).box_enlarged);
    // The top would be at 325.5 + 854.5 = 1180 m, and 10 m must stay free above it, which gives
    // the 1190 m expected. The case before ends at 890 m and just fits under 900 m. Half a metre
    // more than here passes the greatest height, 1090 m counted from the floor at 100 m.
    const StageFit raised = must(fit_placement(ground_of(100, 100, 854.5), host));
    EXPECT_TRUE(raised.box_enlarged);
    EXPECT_EQ(raised.physics_box.max.z, 119'000);
    EXPECT_EQ(error_of(fit_placement(ground_of(100, 100, 855), host)),
              "spéciale invalide : dénivelé trop grand : 855 m au-dessus de 326 m, boîte de 1090 m de haut au plus");
}

}  // namespace
}  // namespace marl::stage
