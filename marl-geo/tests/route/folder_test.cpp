/*
 * Fixes what a written route folder looks like, from the exact text of route.json to the raw bytes
 * of the rasters, and what is left of an earlier route when writing fails. Nearly all cases start
 * from one small route, written to a temporary folder or turned into text and compared. The
 * failure cases put a folder where the writer needs a file, which makes that one step fail while
 * the others could go ahead.
 */
#include "marl-geo/route/folder.hpp"

#include <gmock/gmock.h>

#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using namespace test;

// The values are picked to show rounding and gaps in the text. The latitude keeps seven decimals,
// lengths three and banks four: 1.0005001 becomes 1.001 and 0.01236 becomes 0.0124. NaN has no
// form in JSON and is written as null. The quotes in the name must come out escaped.
DesignedRoute small_route() {
    DesignedRoute route{
        .name = "Col \"é\"",
        .attribution = attribution({false, true}, false, false),
        .origin = {45.123456789, 5},
        .osm_ways = {12, 34},
        .step = 1,
        .length = 1.0005001,
        .center = {{-0.0004, 0, 1.5}, {1, 2.0004, NAN}},
        .width = {6, 5.1234},
        .bank = {-0.00004, 0.01236},
        .surface = {"asphalt", "gravel"},
        .structures = {{Structure::Bridge, 0, 1}},
        .arms = {{ArmKind::Embranchement, 1, {}, ArmKind::Apres, 56, "track", {}, 4, "dirt", {{1, 2, 3}}, {0}}},
        .profile = {"relief", 1.5, 0.0047, 0.00123456, NAN},
        .terrain_source = "sol"};
    // Two cells in one row, so the order of the cells shows in the file.
    route.rasters.terrain = {{-2, 4, 2, 2, 1}, {1.0f, -2.0f}};
    route.rasters.far_ortho = {{0, 0, 0.5, 1, 1}, {{'r', 'g', 'b'}}};
    return route;
}

TEST(RouteFolder, HasAFixedLayout) {
    // The whole text is compared, so the order of keys, the line breaks and the number of decimals
    // are part of the format. Values of the profile are written in thousandths: 0.0047 becomes 4.7
    // and 0.00123456 becomes 1.235. Rasters the route lacks keep their key, with null.
    EXPECT_EQ(route_json_text(small_route()), R"json({
  "format": "brix-route/1",
  "name": "Col \"é\"",
  "attribution": ["© les contributeurs d'OpenStreetMap (ODbL)","IGN — RGE ALTI (Licence Ouverte Etalab 2.0)"],
  "origin": {"lat":45.1234568,"lon":5.0},
  "osm_ways": [12,34],
  "step": 1.0,
  "length": 1.001,
  "center": [
    [0.0,0.0,1.5],
    [1.0,2.0,null]
  ],
  "width": [6.0,5.123],
  "bank": [-0.0,0.0124],
  "surface": ["asphalt","gravel"],
  "structures": [{"kind":"bridge","from":0,"to":1}],
  "arms": [{"kind":"embranchement","at":1,"back":null,"continues":"apres","osm_way":56,"highway":"track","name":null,"width":4.0,"surface":"dirt","center":[[1.0,2.0,3.0]],"bank":[0.0]}],
  "profile": {"source":"relief","lambda":1.5,"cut_m":6.95,"ypp_p50":4.7,"ypp_p95":1.235,"ypp_max":null,"ypp_unit":"1e-3/m","ypp_h":2.0},
  "terrain": {"file":"terrain.f32","source":"sol","x0":-2.0,"y0":4.0,"step":2.0,"nx":2,"ny":1},
  "vegetation": null,
  "forest": null,
  "ortho": null,
  "far_terrain": null,
  "far_ortho": {"file":"far_ortho.rgb","source":"ORTHOIMAGERY.ORTHOPHOTOS","x0":0.0,"y0":0.0,"step":0.5,"nx":1,"ny":1},
  "far_forest": null,
  "horizon_terrain": null,
  "horizon_ortho": null
}
)json");
}

TEST(RouteFolder, NamesTheClassesOfTheNearForestAndCreditsNobodyForAnInventedWorld) {
    DesignedRoute route = small_route();
    route.terrain_source = invented_world_source;
    // Both forests get the same raster, so the class names can differ only because of the key it
    // is written under.
    route.rasters.forest = route.rasters.far_forest = ForestRaster::filled({0, 0, 4, 1, 1});
    const Json written = json(route_json_text(route));
    EXPECT_EQ(written["forest"]["classes"][4], "sapins et épicéas");
    EXPECT_FALSE(written["far_forest"].contains("classes"));
    // The source of the terrain decides this one too: with the small route's own source the same
    // raster names the orthophoto layer.
    EXPECT_EQ(written["far_ortho"]["source"], "monde inventé");
}

TEST(RouteFolder, HoldsRawRasters) {
    const TempFolder folder;
    // Neither a nor b exists yet, so the writer has to create the whole path.
    must(write_route_folder(folder / "a/b", small_route()));
    // Floats are stored with the low byte first: 1.0 is 0x3F800000 and -2.0 is 0xC0000000.
    EXPECT_EQ(must(read_file(folder / "a/b/terrain.f32")), (Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}));
    EXPECT_EQ(must(read_text_file(folder / "a/b/far_ortho.rgb")), "rgb");
    // The index and the two rasters the route has, with no temporary file or journal left beside
    // them.
    EXPECT_EQ(must(list_folder(folder / "a/b")).size(), 3u);
}

/// A road drawn from no plan is of none: the plan fingerprint of an earlier road goes with it, the relief's stays.
TEST(RouteFolder, RecordsThePlanOfAPlannedRoadOnly) {
    const TempFolder folder;
    must(write_planned_route_folder(folder.path(), small_route(), {"0123456789abcdef", "fedcba9876543210"}));
    EXPECT_EQ(must(read_text_file(folder.path() / to_path(plan_fingerprint_file))), "0123456789abcdef");
    EXPECT_EQ(must(read_text_file(folder.path() / to_path(relief_fingerprint_file))), "fedcba9876543210");
    must(write_route_folder(folder.path(), small_route()));
    // Asks for the entry itself, so a link left under that name would fail the check as well.
    EXPECT_FALSE(link_info(folder.path() / to_path(plan_fingerprint_file)));
    EXPECT_EQ(must(read_text_file(folder.path() / to_path(relief_fingerprint_file))), "fedcba9876543210");
}

TEST(RouteFolder, KeepsTheEarlierRouteWholeWhenARasterCannotBeWritten) {
    const TempFolder folder;
    folder.write("route.json", "an older route");
    folder.write("terrain.f32", "older heights");
    // Writing a file inside it makes a folder of the temporary name that the raster needs. As the
    // folder is not empty, it can't simply be removed or replaced.
    folder.write("far_ortho.rgb.tmp/in the way", "");
    EXPECT_THAT(error_of(write_route_folder(folder.path(), small_route())), testing::StartsWith("E/S : "));
    EXPECT_EQ(must(read_text_file(folder / "route.json")), "an older route");
    EXPECT_EQ(must(read_text_file(folder / "terrain.f32")), "older heights");
    // The failed write must not leave the temporary file of the other raster behind.
    EXPECT_FALSE(is_file(folder / "terrain.f32.tmp"));
}

TEST(RouteFolder, KeepsTheEarlierRouteWholeWhenAFolderStandsAtARasterName) {
    const TempFolder folder;
    folder.write("route.json", "an older route");
    // This time the final name is taken, not the temporary one, and the error has to name that
    // path.
    folder.write("far_ortho.rgb/in the way", "");
    EXPECT_THAT(error_of(write_route_folder(folder.path(), small_route())),
                testing::StartsWith(format("E/S : {} : ", path_text(folder / "far_ortho.rgb"))));
    EXPECT_EQ(must(read_text_file(folder / "route.json")), "an older route");
}

TEST(RouteFolder, IsLeftAloneWhenItsOldIndexCannotGo) {
    const TempFolder folder;
    folder.write("route.json/in the way", "");
    EXPECT_FALSE(write_route_folder(folder.path(), small_route()));
    // With the old index still in place, new rasters beside it would not match it, so none may
    // appear.
    EXPECT_FALSE(is_file(folder / "terrain.f32"));
}

TEST(RouteName, LosesControlCharactersAndExcess) {
    // The tab and U+0085 each stand next to a space, and a single space is left; the spaces at
    // both ends go.
    EXPECT_EQ(clean_name(" Col\t du\u0085 Ré "), "Col du Ré");
    // The limit is 120 characters, not bytes: the é takes two bytes but counts once, leaving room
    // for 119 of the 130 letters. The line break goes first and uses up none of it.
    EXPECT_EQ(clean_name("\né" + std::string(130, 'a')), "é" + std::string(119, 'a'));
}

}  // namespace
}  // namespace marl::geo
