/*
 * Runs `build_route_preview` on a folder holding one small route and its rasters, and compares the
 * JSON or the error message that comes out. The fixture writes the rasters once per test, and
 * `summarise` then writes a route beside them, so a test varies the route's text alone. The last
 * test puts odd values throughout the document, where either a whole summary or a worded error
 * will do.
 */
#include "marl-apercu/summary.hpp"

#include "marl-apercu/tests/route_folder.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace marl::apercu {
namespace {

using testing::HasSubstr;

constexpr std::string_view small_route = R"({
    "name": "Col", "length": 6.5, "origin": {"lat": 60, "lon": 4},
    "center": [[0,0,100.25],[1,0,100],[2,0,100],[3,0,100],[4,0,100],[5,0,101.04],[6.26,0,101.5]],
    "width": [6,6,6,6,6,5.55,5], "surface": ["x",null,null,"x","x","x","y"],
    "structures": [{"kind":"tunnel","from":0,"to":1},{"kind":"bridge","from":2}],
    "arms": [{"at":3,"name":"Rue","center":[[3,0,100],[3,11.131949,100]]},7],
    "terrain": {"file":"terrain.f32","x0":-10,"y0":-10,"step":4,"nx":10,"ny":10}})";

struct Summary : RouteFolder {
    Summary() {
        raster("terrain.f32", {.nx = 10, .ny = 10}, [](double column, double) { return 90 + 3 * column; });
        raster<uint8_t>("forest.u8", {.nx = 10, .ny = 10}, [](double, double) { return 1; });
    }

    TextResult<Json> summarise(std::string_view route) const {
        // Overwrites the route of the previous call, so that one test can try many.
        folder.write("route.json", route);
        return build_route_preview(folder.path());
    }
};

TEST_F(Summary, HoldsTheRoadInTheFrameOfItsMap) {
    Json summary = must(summarise(small_route));
    // `stats` and `terrain` are taken out first, which leaves the rest short enough to compare as
    // one text.
    EXPECT_EQ(summary.remove("stats").value()["z1"], 102);
    EXPECT_EQ(summary.remove("terrain").value()["nx"], 2);
    // The map is 10 cells of 4 m, 40 m a side, with its origin at the top left and Y pointing
    // down: the road's point (0, 0) lies at (0 + 10, 30 - 0). One axis point in 5 is kept, plus
    // the last, hence indices 0, 5 and 6. The arm's end, 11.131949 m north, is 0.0001 degree of
    // latitude.
    EXPECT_EQ(summary.text(),
              R"({"name":"Col","length":6,"osm":[],"credits":[],)"
              R"("map":{"w":40,"h":40,"idx":100,"contours":[],"forest":""},)"
              R"("axis":[[10.0,30.0],[15.0,30.0],[16.3,30.0]],"every":5,"z":[100.2,101.0,101.5],"width":[6.0,5.5,5.0],)"
              R"("surface":[[0,0,"x"],[1,2,null],[3,5,"x"],[6,6,"y"]],"bridges":[[2,null]],"arms":[)"
              R"({"at":3,"kind":null,"name":"Rue","highway":null,"width":null,"surface":null,)"
              R"("pts":[[13.0,30.0],[13.0,18.9]]},)"
              R"({"at":null,"kind":null,"name":null,"highway":null,"width":null,"surface":null,"pts":[]}],)"
              R"("trees":"","ntrees":0,"origin":{"lat":60.0,"lon":4.0},"end":[60.0,4.0001125],)"
              R"("bbox":[[60.0,4.0],[60.0001,4.0001125]]})");
}

TEST_F(Summary, ThinsALongRoad) {
    Json route = json(small_route);
    while (route["center"].size() < 12'501) {
        // The three lists grow together, as a route whose counts differ is refused.
        for (const char* key : {"center", "width", "surface"}) route.entry(key).push(route[key][0]);
    }
    const Json summary = must(summarise(route.text()));
    EXPECT_EQ(summary["every"], 6);
    // Indices 0, 6, ... 12498 make 2084 points, and the last one, 12500, is added to them.
    for (const char* key : {"axis", "z", "width"}) EXPECT_EQ(summary[key].size(), 2085U);
}

TEST_F(Summary, SaysWhatIsWrongWithAFolder) {
    // Each row gives a text of the small route, what replaces it wherever it occurs, and a part of
    // the expected message. Putting `null,"x":` after a key moves its former value to a key that
    // nobody reads. The huge `nx` is 2^63 + 10: times 10 it wraps round to 100 in 64 bits, the
    // very number of cells in the file, so the product has to be checked for overflow.
    const std::array<std::string_view, 3> cases[] = {
        {"10}}", "10}} x", "route.json : JSON invalide ligne 7, colonne 83"},
        {R"("terrain":)", R"("terrain":null,"x":)", "route.json : pas de relief (« terrain »)"},
        {R"("file")", R"("fichier")", "route.json : « terrain » : nom de fichier refusé"},
        {"terrain.f32", "../terrain.f32", "route.json : « terrain » : nom de fichier refusé"},
        {"terrain.f32", "c:x", "nom de fichier refusé"},
        {"terrain.f32", R"(terrain.f32\u0000)", "nom de fichier refusé"},
        {"terrain.f32", ".", "route.json : « terrain » : nom de fichier refusé"},
        {"terrain.f32", "absent", "absent : "},
        {R"("x0")", R"("x")", "route.json : « terrain.x0 » faux"},
        {R"("nx":10)", R"("nx":10.0)", "route.json : « terrain.nx » faux"},
        {R"("nx":10)", R"("nx":9223372036854775818)", "route.json : « terrain » trop grand (9223372036854775818 × 10)"},
        {R"("step":4)", R"("step":0)", "route.json : « terrain » hors bornes"},
        {R"("ny":10)", R"("ny":11)", "terrain.f32 : 400 octets pour 10 × 11 mailles"},
        {"[1,0,100]", "[1,0,100,0]", "« center » : point qui n'est pas [x, y, z] fini"},
        {"5.55", "null", "« width » : valeur qui n'est pas un nombre"},
        {"5.55,", "", "7 points d'axe, 6 largeurs, 7 revêtements"},
        {"60,", "89.5,", "origine hors du globe (89.5, 4)"},
        {"6.5,", "null,", "« length » n'est pas un nombre"},
        {R"("structures":)", R"("structures":{},"x":)", "« structures » n'est pas une liste"},
    };
    for (const auto& [good, bad, message] : cases) {
        EXPECT_THAT(error_of(summarise(replace_all(small_route, good, bad))), HasSubstr(std::string(message)));
    }
}

TEST_F(Summary, ReadsNeitherThroughALinkNorFromADevice) {
    if (on_windows) GTEST_SKIP();
    // The link leads to a valid route, so the refusal can come from nothing but the link.
    create_symlink(folder.write("other.json", small_route), folder / "route.json");
    EXPECT_THAT(error_of(build_route_preview(folder.path())), HasSubstr("route.json : pas un fichier ordinaire"));
    EXPECT_EQ(error_of(open_regular_file("/dev/null")), "/dev/null n'est pas un fichier ordinaire");
}

/// Calls `visit` with each value of a document in turn.
void for_each_value(Json& value, const std::function<void(Json&)>& visit) {
    // `visit` runs before the children are walked, so it must leave the value as it found it for
    // them to be reached.
    visit(value);
    for (Json& item : value.items()) for_each_value(item, visit);
    for (Json::Member& member : value.members()) for_each_value(member.value, visit);
}

TEST_F(Summary, SurvivesAnyValueAnywhere) {
    Json route = json(small_route);
    // Fills in the optional rasters too, so that their fields are among the values replaced.
    for (const char* key : {"far_terrain", "vegetation", "forest"}) route.set(key, route["terrain"]);
    route.entry("forest").set("file", "forest.u8");
    // Proves that the unaltered route gets as far as planting trees; otherwise the loop below
    // would exercise less than it seems to.
    ASSERT_GT(must(summarise(route.text()))["ntrees"].as_u64(), 0U);

    const Json oddities = json("[null, 1.7e308, -1.7e308, 1e-300, 0, 500, []]");
    for_each_value(route, [&](Json& value) {
        const Json original = value;
        for (const Json& oddity : oddities.items()) {
            value = oddity;
            const auto summary = summarise(route.text());
            // A summary has 19 members whatever the route lacks; a failure has to say something.
            EXPECT_TRUE(summary ? summary->size() == 19 : !summary.error().empty()) << route.text();
        }
        // Put back before the walk goes on, so that one value at a time is odd.
        value = original;
    });
}

}  // namespace
}  // namespace marl::apercu
