/*
 * Checks how the host's level loses its scenery, how its cells are kept from loading and how its
 * virtual texture volume is fitted to new ground. Each test opens the level afresh from the shared
 * game, edits that asset in memory and reads the properties of its exports back.
 */
#include "marl-stage/level/decor.hpp"

#include <gmock/gmock.h>

#include "marl-stage/level/texture_volume.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;

// Returns a new asset on each call, so edits made by one test or loop pass do not reach the next.
uasset::Asset host_level() { return host_game().open(host_game().package(HOST_LEVEL.level)); }

TEST(HostDecor, KeepsTheSkyAndWithoutAHorizonTheBackgrounds) {
    for (const bool has_horizon : {false, true}) {
        auto level = host_level();
        const auto summary = must(hide_host_decor(level, host_game().schema, has_horizon));
        const auto shows = [&](const char* component) {
            // A component without bVisible counts as shown; hiding has to write an explicit false.
            return host_game().properties(level, component)["bVisible"] != false;
        };
        EXPECT_TRUE(shows("BP_DMSky_C_1.StaticMeshComponent0"));
        EXPECT_EQ(shows("Background_2.StaticMeshComponent0"), !has_horizon);
        EXPECT_FALSE(shows("StaticMeshActor_12.StaticMeshComponent0"));
        EXPECT_FALSE(shows(".NewDecalComponent"));
        EXPECT_EQ(host_game().properties(level, ".WorldPartitionHLOD_0")["bHidden"], true);
        // The sky is kept in both cases, the background as well when no horizon replaces it.
        EXPECT_EQ(summary.kept, has_horizon ? 1 : 2);
        EXPECT_EQ(summary.hlod_hidden, 1);
    }
}

TEST(HostDecor, SendsEveryCellButTheGameCellToALayerThatDoesNotLoad) {
    auto level = host_level();
    // The four are the rows marked `idle` below. The fifth cell keeps the data layer it has, and
    // the game cell has none, so it loads.
    EXPECT_EQ(must(hide_host_decor(level, host_game().schema, true)).cells_dropped, 4);
    const Json idle = Json::array({HOST_LEVEL.idle_data_layer});
    const std::pair<std::string_view, Json> cells[] = {
        {"0B7RQ2M4K8TZ1XW5C9HD3VFNJ", idle},
        {HOST_LEVEL.template_cell, idle},
        {"0ZD5H1JW7QK3B9XM2T6RC4LPE", idle},
        {"9CM8T2VB6XN1QJ4ZK7W0HD5RF", idle},
        {"7KX0P3LQ9WZD2M6HB4NC8TR1A", Json::array({"DataLayer_0F1E2D3C4B5A69788796A5B4C3D2E1F0"})},
        {HOST_LEVEL.game_cell, nullptr},
    };
    for (const auto& [cell, layers] : cells) {
        EXPECT_EQ(host_game().properties(level, format(".{}", cell))["DataLayers"]["DataLayers"], layers) << cell;
    }
}

// Empty data cannot be read as properties. Scenery in that state is passed over and not counted,
// but a cell that cannot be read cannot be sent to the idle layer either, so the whole call fails.
TEST(HostDecor, SkipsUnreadableSceneryButNotAnUnreadableCell) {
    auto level = host_level();
    level.set_export_data(must(level.find_export(".NewDecalComponent")), {});
    level.set_export_data(must(level.find_export(".WorldPartitionHLOD_0")), {});
    EXPECT_EQ(must(hide_host_decor(level, host_game().schema, true)).hlod_hidden, 0);
    level.set_export_data(must(level.find_export(".0ZD5H1JW7QK3B9XM2T6RC4LPE")), {});
    EXPECT_FALSE(hide_host_decor(level, host_game().schema, true));
}

TEST(TextureVolume, SpansTheGroundWithOrWithoutAStreamingTexture) {
    auto level = host_level();
    const GameBox ground{{10, 20, 30}, {110, 220, 330}};
    const std::string texture = level.import_paths.back();
    // Both calls edit the same level, so the second must also clear the streaming settings that
    // the first one wrote.
    const auto place = [&](const std::optional<std::string>& streamed) {
        const auto components = must(place_virtual_texture_volume(level, host_game().schema, ground, streamed));
        return must(level.read_properties(host_game().schema, components.at(0))).properties;
    };
    const Json streamed = place(texture);
    EXPECT_EQ(uasset::vector_from_json(streamed["RelativeLocation"]), ground.min);
    // The volume starts at the box's lowest corner and its scale is the box's size: 110 - 10, 220
    // - 20 and 330 - 30.
    EXPECT_EQ(uasset::vector_from_json(streamed["RelativeScale3D"]), (Vec3{100, 200, 300}));
    EXPECT_EQ(streamed["StreamingTexture"], texture);
    EXPECT_EQ(streamed["StreamLowMips"], 12);
    EXPECT_EQ(streamed["bUseStreamingMipsOnly"], true);

    const Json plain = place(std::nullopt);
    EXPECT_FALSE(plain.contains("StreamingTexture"));
    EXPECT_EQ(plain["StreamLowMips"], 0);
    EXPECT_EQ(plain["bUseStreamingMipsOnly"], false);
}

}  // namespace
}  // namespace marl::stage
