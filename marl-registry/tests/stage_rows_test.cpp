#include "marl-registry/stage_rows.hpp"

#include <gmock/gmock.h>

#include "marl-registry/tests/menu_game.hpp"

namespace marl::registry {
namespace {

using namespace test;
using namespace testing;
using standin::MenuTables;
using standin::overlaid;
using uasset::invariant_text_value;
using uasset::row_handle_value;

// The place is left at its default, so stages made here share BrixLieuStagewright unless a test
// sets lieu. The default start is none, which makes the host variant the model.
StageEntry stage_of(std::string id, double km, double tarmac_share, std::optional<StageStart> start = {}) {
    return {.id = id,
            .nom = id,
            .menu = StageMenu{.altitude = {7.5, 9}, .depart = start, .km = km, .largeur = 5, .asphalte = tarmac_share},
            .level_path = "/Game/" + id};
}

// The rows go into the game's own tables, so a second call on the same game meets those of the
// first.
Result<std::vector<AddedStage>> add(MenuGame& game, std::vector<StageEntry> stages) {
    return build_stage_rows(game.tables, stages);
}

TEST(RegionalModel, IsTheNearestForwardVariantOnTheSameSurface) {
    MenuTables menus = standin::game_menu_tables();
    menus.add({"Twin", "Twin", "Twin", "Tarmac", 48.04, 7.13});
    // Lost stands exactly where two of the cases start, but without a StartLocation it has no
    // distance and must not be chosen.
    menus.add({"Lost", "Lost", "Lost", "Tarmac", 45, 6});
    menus.variants.row("LostFullForward").remove("StartLocation");
    // From 68, 20, North is 1.5 degrees of latitude away, about 167 km. East is 3 degrees of
    // longitude away, but at that latitude these are only about 125 km, so East must win although
    // its difference in degrees is larger.
    menus.add({"North", "North", "Lapland", "Gravel", 69.5, 20});
    menus.add({"East", "East", "Lapland", "Gravel", 68, 23});
    const MenuGame game{menus};

    // A share of 0.5 already counts as tarmac and 0.49 as gravel, which moves the same start from
    // Provence to Wales. The third case starts in Wales yet gets Alsace, because the surface comes
    // before the distance. With no start, the host variant is taken even for a tarmac stage.
    const std::tuple<double, std::optional<StageStart>, std::string> cases[] = {
        {0.5, StageStart{45, 6}, "ProvenceS2LureFullForward ProvenceS2Lure Provence"},
        {0.49, StageStart{45, 6}, "WelesS4HafrenSouthFullForward WalesS4HafrenSouth Wales"},
        {1, StageStart{52.46, -3.69}, "AlsaceS1VosgesFullForward AlsaceS1Vosges Alsace"},
        {0, StageStart{68, 20}, "EastFullForward East Lapland"},  // Degrees of longitude are short up there.
        {1, std::nullopt, "WelesS4HafrenSouthFullForward WalesS4HafrenSouth Wales"},
    };
    for (const auto& [share, start, expected] : cases) {
        const auto model = must(choose_regional_model(game.tables, stage_of("Brix", 1, share, start).menu));
        EXPECT_EQ(format("{} {} {}", model.variant, model.track, model.location), expected);
    }
}

TEST(StageRows, AreTheModelsWithTheStagesOwnNamesAndFigures) {
    MenuTables menus = standin::game_menu_tables();
    // With no image on the model's track, the new track must fall back on the image of the host's,
    // as the expected TrackImage below shows.
    menus.tracks.row("ProvenceS2Lure").remove("TrackImage");
    MenuGame game{menus};
    // The figures are chosen to show the rounding: 12.25 km becomes 12.3, 5.04 m becomes 5.0, a
    // sector of 1.26 becomes 1.3, and the altitudes 101.5 and 640.4 become 102 and 640. The height
    // at the start, 120.25, is kept as it is. Latitude 45.123456 times 360000 gives 16244444 once
    // rounded.
    must(add(game, must(parse_stage_list(json(R"([{"id":"BrixCol","nom":"Col d'Èze","menu":{"altitude":[101.5,640.4],
        "secteurs":[1.26],"depart":{"lat":45.123456,"lon":-0.5,"z":120.25},"km":12.25,"largeur":5.04,"asphalte":0.7,
        "images":true}}])")))));

    const Json name = invariant_text_value("Col d'Èze");
    EXPECT_EQ(game.row("Levels", "BrixCol")["Value"], "/Game/BRIX/Stages/BrixCol/BrixCol.BrixCol");
    EXPECT_EQ(game.row("TracksTextures", "BrixColVariantMap")["Value"],
              "/Game/BRIX/Stages/BrixCol/UI/T_BrixColMapVariant.T_BrixColMapVariant");
    Json track = overlaid(game.row("Tracks", "ProvenceS2Lure"), json(R"({
        "Asset": {"Table":"Levels","Row":"BrixCol"},
        "Location": {"Table":"TracksLocations","Row":"BrixLieuStagewright"},
        "Variants": [{"Table":"TracksVariants","Row":"BrixColFullForward"}],
        "Map": {"Table":"TracksTextures","Row":"BrixColMap"},
        "TrackImage": {"Table":"TracksTextures","Row":"WalesS4HafrenSouthImage"}})"));
    EXPECT_EQ(game.row("Tracks", "BrixCol"), overlaid(track, Json::object({{"Name", name}})));
    // The variant is copied from the host, yet it is compared with the row of the Provence model.
    // That holds only if each field in which the two differ is either borrowed from the model or
    // set from the stage.
    Json variant = overlaid(game.row("TracksVariants", "ProvenceS2LureFullForward"), json(R"({
        "Track": {"Table":"Tracks","Row":"BrixCol"},
        "MapSmall": {"Table":"TracksTextures","Row":"BrixColVariantMap"},
        "ElevationMap": {"Table":"TracksTextures","Row":"BrixColElevation"},
        "Length": 12.3, "Elevation": {"X":102.0,"Y":640.0}, "ElevationAtStart": 120.25, "AverageRoadWidness": 5.0,
        "StartLocation": {"Latitude":16244444,"Longitude":-180000},
        "Sectors": [{"Length":1.3, "SurfaceType":{"Table":"SurfaceTypes","Row":"Tarmac"},
                     "DegradationLevel":{"Table":"TireDegradationLevels","Row":"High"}}]})"));
    EXPECT_EQ(game.row("TracksVariants", "BrixColFullForward"),
              overlaid(variant, Json::object({{"Name", name}, {"StageName", name}})));
}

TEST(StageRows, KeepTheHostsValuesWhereTheListSaysNothing) {
    MenuGame game;
    // BrixA has no menu, only a km, and BrixB has a menu with neither start, sectors nor pictures,
    // so each takes a different path through the variant's figures.
    must(add(game, {{.id = "BrixA", .nom = "A", .km = 3.14, .level_path = "/Game/A"}, stage_of("BrixB", 2, 1)}));
    const Json host = game.row("TracksVariants", host_variant);
    const Json bare = game.row("TracksVariants", "BrixAFullForward");
    const Json without_start = game.row("TracksVariants", "BrixBFullForward");
    EXPECT_EQ(bare["Length"], 3.1);
    EXPECT_EQ(bare["Elevation"], host["Elevation"]);
    EXPECT_EQ(bare["MapSmall"]["Row"], "PH_Map_Small");
    // Without a start, the lowest altitude stands in for its height, and is not rounded.
    EXPECT_EQ(without_start["ElevationAtStart"], 7.5);
    for (const char* field : {"Sectors", "StartLocation", "ElevationMap"}) EXPECT_EQ(without_start[field], host[field]);
    // No stage here has pictures, so the textures table is not opened and four documents remain.
    EXPECT_EQ(game.tables.docs.size(), 4);
}

TEST(StageRows, ShareTheRowOfTheirPlace) {
    MenuGame game;
    // The longest stage is BrixB, on tarmac, but BrixA and BrixC together have 4 + 7 = 11 km of
    // gravel against its 10. The place is therefore gravel, while its country and backdrop come
    // from BrixB's model and its default variant from the first stage.
    std::vector stages = {stage_of("BrixA", 4, 0), stage_of("BrixB", 10, 1, StageStart{48, 7}), stage_of("BrixC", 7, 0),
                          stage_of("BrixD", 0.05, 1), stage_of("BrixE", 0.1, 0)};
    // Rounded to one decimal, 0.05 km of tarmac equals 0.1 km of gravel, and the place is expected
    // to be tarmac.
    stages[3].lieu = stages[4].lieu = {"BrixTie", "Tie"};
    must(add(game, stages));

    const Json place = game.row("TracksLocations", "BrixLieuStagewright");
    EXPECT_EQ(place["Name"], invariant_text_value("Stagewright"));
    EXPECT_EQ(place["Country"]["Row"], "France");
    EXPECT_EQ(place["Backdrop"]["Row"], "AlsaceBackdrop");
    EXPECT_EQ(place["DefaultVariant"]["Row"], "BrixAFullForward");
    EXPECT_EQ(place["Tracks"], Json::array_of(std::array{"BrixA", "BrixB", "BrixC"},
                                              [](const char* id) { return row_handle_value("Tracks", id); }));
    EXPECT_EQ(place["SurfaceTypesData"],
              json(R"([{"SurfaceType":{"Table":"SurfaceTypes","Row":"Gravel"},"Percentage":1.0}])"));
    EXPECT_EQ(game.row("TracksLocations", "BrixTie")["SurfaceTypesData"][0]["SurfaceType"]["Row"], "Tarmac");
}

TEST(StageRows, RefuseNamesThatAreTakenAndGamesThatLackTheirTemplates) {
    // Each case changes fresh tables in one way, so its message can only come from that change.
    // The first two take a name that the stage needs, and the others remove a row or a field that
    // serves as template.
    const std::pair<void (*)(MenuTables&), std::string> cases[] = {
        {[](MenuTables& menus) {
             menus.add({"T", "T", "BrixLieuStagewright", "Gravel"});
         },
         "BrixLieuStagewright est un lieu du jeu"},
        {[](MenuTables& menus) {
             menus.add({"BrixA", "T", "Wales", "Gravel"});
         },
         "BrixA est une ligne du jeu dans /Game/Data/Database/Main/Common/DT_Levels"},
        {[](MenuTables& menus) { menus.levels.rows.clear(); }, "DT_Levels vide"},
        {[](MenuTables& menus) { menus.variants.rows.clear(); }, "WelesS4HafrenSouthFullForward absente"},
        {[](MenuTables& menus) { menus.variants.row(host_variant).remove("Track"); },
         "WelesS4HafrenSouthFullForward sans spéciale"},
        {[](MenuTables& menus) { menus.tracks.row(host_track).remove("Location"); }, "WalesS4HafrenSouth sans lieu"},
    };
    for (const auto& [alter, error] : cases) {
        MenuTables menus = standin::game_menu_tables();
        alter(menus);
        MenuGame game{menus};
        EXPECT_EQ(error_of(add(game, {stage_of("BrixA", 1, 0)})), "registre invalide : " + error);
    }
    MenuGame game;
    must(add(game, {stage_of("BrixA", 1, 0)}));
    // The row now comes from the first call, not from the game, and the table itself refuses it
    // with another message.
    EXPECT_EQ(error_of(add(game, {stage_of("BrixA", 1, 0)})), "DataTable invalide : la ligne BrixA existe déjà");
    // The list parser would refuse this identifier; a stage built by hand gets past it, and the
    // row key check must stop it.
    EXPECT_THAT(error_of(add(game, {stage_of("Brix é", 1, 0)})), HasSubstr("clé de ligne Brix é (ASCII"));
}

}  // namespace
}  // namespace marl::registry
