/*
 * Checks how mods are folded into the game's tables, both in the report lines and in the tables
 * that result. Each test writes small mod packages, merges them into its own `MenuGame` and
 * compares. The names given to the mods set which one comes later, not the order in which they are
 * added.
 */
#include <gmock/gmock.h>

#include "marl-registry/tests/menu_game.hpp"

namespace marl::registry {
namespace {

using namespace testing;
using standin::game_menu_tables;
using standin::MenuTable;
using standin::table_package;
using test::json;
using uasset::row_handle_value;

constexpr const char* host = "WalesS4HafrenSouth";
constexpr const char* cars = "/Game/Data/Garage/DT_Cars";

/// The game's table of tracks with one field set.
standin::Package tracks_with(std::string_view row, std::string_view field, const Json& value) {
    // The whole table goes into the package, so the fields not set here equal the game's and must
    // not count as changes.
    MenuTable tracks = game_menu_tables().tracks;
    tracks.row(row).set(field, value);
    return tracks.package();
}

TEST(Merge, ALaterModWinsOnlyWhereItDiffersFromTheGame) {
    MenuGame game;
    // C removes a field and has the game's temperature, so B's 2.0 has to survive it.
    MenuTable without_image = game_menu_tables().tracks;
    without_image.row(host).remove("TrackImage");
    game.add_mod("A", {tracks_with(host, "OptimalAirTemperature", 1.0)});
    game.add_mod("B", {tracks_with(host, "OptimalAirTemperature", 2.0)});
    game.add_mod("C", {without_image.package()});
    game.add_mod("D", {tracks_with("New", "OptimalAirTemperature", 3.0)});
    // E repeats D's row exactly and gets no line. F differs, and its row replaces D's as a whole:
    // the temperature is gone from the result.
    game.add_mod("E", {tracks_with("New", "OptimalAirTemperature", 3.0)});
    game.add_mod("F", {tracks_with("New", "Map", row_handle_value("T", "R"))});
    EXPECT_THAT(
        game.merge(),
        ElementsAre("A : DT_Tracks.WalesS4HafrenSouth.OptimalAirTemperature valeur du jeu remplacée",
                    "B : DT_Tracks.WalesS4HafrenSouth.OptimalAirTemperature valeur du jeu remplacée",
                    "C : DT_Tracks.WalesS4HafrenSouth.TrackImage valeur du jeu remplacée", "D : DT_Tracks.New ajoutée",
                    "F : DT_Tracks.New remplace la ligne d'un mod moins prioritaire"));
    EXPECT_EQ(game.row("Tracks", host)["OptimalAirTemperature"], 2.0);
    EXPECT_FALSE(game.row("Tracks", host).contains("TrackImage"));
    EXPECT_EQ(game.row("Tracks", "New"), json(R"({"Map":{"Table":"T","Row":"R"}})"));
}

TEST(Merge, ArraysGrowAndMapsMergeByKey) {
    MenuGame game;
    const Json original = game.row("Tracks", host);
    const Json first = original["Variants"][0], second = original["Variants"][1];
    const Json a = row_handle_value("TracksVariants", "A"), b = row_handle_value("TracksVariants", "B");
    Json weather = original["WeatherTypesDistribution"];
    weather.items()[0].set("value", 0.5);
    // A lacks `second` and repeats `a`: nothing is removed and one element is added. B then adds
    // just `b`, and C, which reorders the game's own, changes nothing.
    game.add_mod("A", {tracks_with(host, "Variants", Json::array({first, a, a}))});
    game.add_mod("B", {tracks_with(host, "Variants", Json::array({b, a}))});
    game.add_mod("C", {tracks_with(host, "Variants", Json::array({second, first}))});
    // A new value under an old key is reported as one element, though the map does not grow.
    game.add_mod("D", {tracks_with(host, "WeatherTypesDistribution", weather)});
    EXPECT_THAT(game.merge(), ElementsAre("A : DT_Tracks.WalesS4HafrenSouth.Variants +1 élément(s)",
                                          "B : DT_Tracks.WalesS4HafrenSouth.Variants +1 élément(s)",
                                          "D : DT_Tracks.WalesS4HafrenSouth.WeatherTypesDistribution +1 élément(s)"));
    EXPECT_EQ(game.row("Tracks", host)["Variants"], Json::array({first, second, a, b}));
    EXPECT_EQ(game.row("Tracks", host)["WeatherTypesDistribution"], weather);
}

TEST(Merge, PassesOverWhatIsNoTableOfTheGame) {
    MenuGame game;
    // Two paths that are not tables of the game, then the path of its cars with an asset of
    // another class.
    game.add_mod("A", {table_package("/Game/Data/DT_Own", "LevelRow", {}),
                       table_package("/Game/Garage/SM_Car", "LevelRow", {}), standin::simple_asset(cars, "Object")});
    EXPECT_THAT(game.merge(), IsEmpty());
    // The four tables opened at the start; the cars were not added.
    EXPECT_EQ(game.tables.docs.size(), 4);
}

TEST(Merge, ATableThatFailsHalfwayIsLeftToItsMod) {
    // The game's packages do not import this object, so they cannot refer to it.
    const std::string foreign = standin::asset("/Game/Garage/T_Floor");
    const standin::TableRow van{"Van", json(R"({"Power":70})")};
    // `Bus` has nothing wrong by itself; `Odd` is what makes the table fail.
    const auto bad_cars =
        table_package(cars, "CarRow", {{"Bus", van.fields}, {"Odd", Json::object({{"Body", foreign}})}});
    MenuTable bad_tracks = game_menu_tables().tracks;
    // A valid change alongside the failing one, to see that it is undone too.
    bad_tracks.row(host).set("OptimalAirTemperature", 1.0);
    bad_tracks.row("New").set("Trophy", foreign);

    MenuGame game;
    game.add_mod("A", {bad_tracks.package(), bad_cars});
    game.add_mod("B", {table_package(cars, "LevelRow", {})});
    // A copy of the rows of DT_Tracks, the second table opened.
    const auto rows_before = game.tables.docs[1].table.rows;
    EXPECT_THAT(game.merge(), UnorderedElementsAre(StartsWith("A : DT_Tracks non fusionnée ("),
                                                   StartsWith("A : DT_Cars non fusionnée ("),
                                                   "B : DT_Cars non fusionnée (structure LevelRow, le jeu a CarRow)"));
    EXPECT_EQ(game.tables.docs.size(), 4);
    EXPECT_EQ(game.tables.docs[1].table.rows, rows_before);

    // Unless an earlier mod's changes are already in it.
    game.add_mod("0", {table_package(cars, "CarRow", {van})});
    EXPECT_THAT(game.merge(), SizeIs(4));
    ASSERT_EQ(game.tables.docs.size(), 5);
    EXPECT_THAT(non_game_rows(game.tables.docs.back()), ElementsAre("Van"));
}

}  // namespace
}  // namespace marl::registry
