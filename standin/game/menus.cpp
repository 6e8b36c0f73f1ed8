/*
 * Fills the five tables from which the menus choose a stage: levels, tracks, variants, places and
 * textures. The rows refer to each other by table and row name, so the names must be spelt alike
 * on both sides. Adding a stage writes its level, its place if that is new, its track and two
 * variants, and the pictures they mention enter the table of textures along the way. The finished
 * tables then become packages of the game.
 */
#include "standin/game/menus.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-uasset/asset/table_document.hpp"
#include "standin/game/contents.hpp"

namespace standin {
namespace {

using uasset::row_handle_value;

// The key depends on the text alone, so the same text has the same key wherever it is used.
Json translated(std::string_view text) {
    return Json::object({{"text", text}, {"namespace", "Menus"}, {"key", guid_of(text)}});
}

Json share(const Json& key, double value) { return Json::object({{"key", key}, {"value", value}}); }

/// Adds a row to the table of textures, and gives its handle.
Json picture(MenuTable& textures, const std::string& name) {
    // Asking for a picture again finds the same row and writes the same value. Track and variant
    // can thus both name the map without doubling it.
    textures.row(name).set("Value", asset("/Game/UI/Tracks/T_" + name));
    return row_handle_value("TracksTextures", name);
}

Json place_row(const MenuStage& stage, MenuTable& textures) {
    const Json surface =
        Json::object({{"SurfaceType", row_handle_value("SurfaceTypes", stage.surface)}, {"Percentage", 1.0}});
    return Json::object({{"Name", translated(stage.place)},
                         {"HistoryAndTrivia", translated("A rally of long standing.")},
                         {"Logo", row_handle_value("TracksLocationsLogos", stage.place)},
                         {"Country", row_handle_value("Countries", stage.place)},
                         {"DefaultVariant", row_handle_value("TracksVariants", stage.variant_stem + "FullForward")},
                         {"SurfaceTypesData", Json::array({surface})},
                         {"Backdrop", picture(textures, stage.place + "Backdrop")}});
}

Json track_row(const MenuStage& stage, MenuTable& textures) {
    // The two shares add up to 1. At 9 degrees rain takes 0.75 and clear weather 0.25; from 15
    // degrees on it is the other way round.
    const double rain = stage.air_celsius < 15 ? 0.75 : 0.25;
    const Json weather = Json::array({share(row_handle_value("WeatherTypes", "Clear"), 1 - rain),
                                      share(row_handle_value("WeatherTypes", "Rain"), rain)});
    return Json::object({{"Name", translated(stage.track)},
                         {"Asset", row_handle_value("Levels", stage.track)},
                         {"Location", row_handle_value("TracksLocations", stage.place)},
                         {"Map", picture(textures, stage.track + "Map")},
                         {"TrackImage", picture(textures, stage.track + "Image")},
                         {"LobbyTrackImage", picture(textures, stage.track + "Lobby")},
                         {"WeatherTypesDistribution", weather},
                         {"OptimalAirTemperature", stage.air_celsius}});
}

Json variant_row(const MenuStage& stage, bool reversed, MenuTable& textures) {
    const Json surface = row_handle_value("SurfaceTypes", stage.surface);
    const Json wear = row_handle_value("TireDegradationLevels", stage.surface == "Tarmac" ? "High" : "Low");
    // Used twice below, so its length has to be half of the variant's: 2 * 2.4 = 4.8.
    const Json sector = Json::object({{"Length", 2.4}, {"SurfaceType", surface}, {"DegradationLevel", wear}});
    // Whole hundredths of an arc second, 360,000 to a degree: a latitude of 52.46 becomes
    // 18,885,600. Rounding matters, as the product may fall just short of the whole number.
    // Southern and western values are negative.
    const Json start = Json::object(
        {{"Latitude", round_to<int>(stage.lat * 360'000)}, {"Longitude", round_to<int>(stage.lon * 360'000)}});
    return Json::object({{"Name", translated(reversed ? "Reverse" : "Forward")},
                         {"StageName", translated(stage.track)},
                         {"Track", row_handle_value("Tracks", stage.track)},
                         {"MapSmall", picture(textures, stage.track + "Map")},
                         {"SurfaceTypes", Json::array({share(surface, 1)})},
                         {"CarSetupDefaultSurfaceType", surface},
                         {"TireCompounds", Json::array({row_handle_value("TireCompounds", stage.surface + "Soft")})},
                         {"DegradationLevel", wear},
                         {"VariantImage", picture(textures, stage.track + "Image")},
                         {"LobbyVariantImage", picture(textures, stage.track + "Lobby")},
                         {"ElevationMap", picture(textures, stage.track + "Elevation")},
                         {"Length", 4.8},
                         {"Elevation", Json::object({{"X", 310.0}, {"Y", 540.0}})},
                         {"ElevationAtStart", 325.0},
                         {"AverageRoadWidness", 4.5},
                         {"StartLocation", start},
                         {"Sectors", Json::array({sector, sector})},
                         {"bReversed", reversed}});
}

}  // namespace

// Finds the row of that name or appends an empty one, so a name occurs once in a table. Don't hold
// on to the result while adding rows to the same table, since the rows may move.
Json& MenuTable::row(std::string_view name) {
    const auto found = std::ranges::find(rows, name, &TableRow::name);
    return (found != rows.end() ? *found : rows.emplace_back(TableRow{std::string(name)})).fields;
}

void MenuTables::add(const MenuStage& stage) {
    levels.row(stage.track).set("Value", asset("/Game/Levels/" + stage.track));

    // The reference outlives the call of `place_row` because that adds rows to the textures only.
    Json& place = places.row(stage.place);
    // A new row has no fields. A later stage in the same place finds them filled and just adds its
    // track, so the default variant stays that of the first stage.
    if (place.size() == 0) place = place_row(stage, textures);
    place.entry("Tracks").push(row_handle_value("Tracks", stage.track));

    // Unlike the place, the track is written anew each time. Adding a stage twice would replace
    // its rows but list its track twice under the place.
    Json& track = tracks.row(stage.track) = track_row(stage, textures);
    // The reverse variant comes first, in the table as well as in the track's list, so the first
    // variant is not the default one.
    for (const bool reversed : {true, false}) {
        const std::string name = stage.variant_stem + (reversed ? "FullReverse" : "FullForward");
        variants.row(name) = variant_row(stage, reversed, textures);
        track.entry("Variants").push(row_handle_value("TracksVariants", name));
    }
}

MenuTables game_menu_tables() {
    const std::string selection = "/Game/Data/Database/Main/TrackSelection/";
    MenuTables tables{.levels = {"/Game/Data/Database/Main/Common/DT_Levels", "LevelRow"},
                      .tracks = {selection + "DT_Tracks", "TrackRow"},
                      .variants = {selection + "DT_TracksVariants", "VariantRow"},
                      .places = {selection + "DT_TracksLocations", "LocationRow"},
                      .textures = {selection + "DT_TracksTextures", "TextureRow"}};
    // A picture that no stage refers to; its handle is dropped. With five pictures from each of
    // the four stages, the table has 21 rows.
    picture(tables.textures, "PH_Map_Small");
    tables.add({"AlsaceS1Vosges", "AlsaceS1Vosges", "Alsace", "Tarmac", 48.04, 7.13, 14});
    // Track and variant stem are spelt differently here, so the names of the variant rows can't be
    // derived from the track's name.
    tables.add({"WalesS4HafrenSouth", "WelesS4HafrenSouth", "Wales", "Gravel", 52.46, -3.69, 9});
    tables.add({"ProvenceS2Lure", "ProvenceS2Lure", "Provence", "Tarmac", 44.12, 5.8, 21});
    tables.add({"GreeceS3Parnassus", "GreeceS3Parnassus", "Greece", "Gravel", 38.53, 22.62, 29});
    return tables;
}

void add_menus(Game& game) {
    const auto [levels, tracks, variants, places, textures] = game_menu_tables();
    for (const MenuTable* table : {&levels, &tracks, &variants, &places, &textures}) game.add(table->package());
}

}  // namespace standin
