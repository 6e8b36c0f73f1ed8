/*
 * Checks what the app serves to draw a stage: a manifest describing a square tree of tiles, the
 * tiles themselves, and the list of trees. Each test builds a small route, lays it in an app's
 * folder and asks for the result, either by request, which also shows the refusals, or through the
 * render cache. Since a state is built from the route as laid, edits go through `alter` before the
 * state is asked for again. The expected numbers follow from the geometry of these routes, so
 * changing a helper route changes them too.
 */
#include <gmock/gmock.h>

#include "brix-app/rendu/tile.hpp"
#include "brix-app/tests/rendu/routed_app.hpp"
#include "marl-base/base64.hpp"

namespace brix::app {
namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb meadow{60, 130, 50};
constexpr Rgb tarmac{170, 170, 170};

stage::Route two_point_route() {
    stage::Route route = standin::route_along({{0, 0, 0}, {10, 0, 0}});
    route.terrain = FloatGrid{.cells = {0, 0, 0, 0}, .step = 10, .nx = 2, .ny = 2};
    return route;
}

// Goes through the app's own cache, so two calls may give the same shared state; the tests compare
// these handles to tell a kept state from a rebuilt one.
SharedRenderState state_of(const RoutedApp& test, std::string_view id = "col") {
    return must(test.app.render_cache->build_preview_manifest(test.stage(id)));
}

TEST(RenderManifest, OfTheSmallestRoute) {
    const RoutedApp test;
    test.lay(two_point_route());
    Json manifest = test.get("speciales/col/rendu").body;
    // The version is the modification time of route.json in milliseconds, different at each run:
    // it is checked and taken out before the rest is compared as text.
    EXPECT_EQ(manifest.remove("version"),
              std::to_string(must(file_info(test.stage().route_file())).modified_ns / 1'000'000));
    // The terrain spans 0 to 10 m, which one 16 m leaf covers: centred on (5, 5), it starts at 5 -
    // 8 = -3, and the tree has no level below it.
    EXPECT_EQ(manifest.text(),
              R"({"format":"brix-rendu/1","racine":{"x0":-3.0,"y0":-3.0,"cote":16.0,"niveaux":0},"n":32,)"
              R"("feuille":16.0,"routeMax":64.0,"boites":{"fin":[0.0,0.0,10.0,10.0]},"z":[0.0,0.0],)"
              R"("lieu":{"lat":45.0,"lon":4.0},"foret":null,"basCote":1.5})");
    EXPECT_EQ(test.fetch("arbres"), std::string(4, '\0'));

    // With 0 levels only tile 0/0/0 exists. A part that is no number is a bad request, while a
    // missing part matches no address at all.
    EXPECT_EQ(test.refusal("speciales/col/rendu/tuile/1/0/0"), "404 tuile: tuile hors de l'arbre");
    EXPECT_EQ(test.refusal("speciales/col/rendu/tuile/0/0/1"), "404 tuile: tuile hors de l'arbre");
    EXPECT_EQ(test.refusal("speciales/col/rendu/tuile/0/0/x"), "400 tuile: tuile : z/i/j");
    EXPECT_EQ(test.refusal("speciales/col/rendu/tuile/0/0"), "404 inconnu: inconnu");
    EXPECT_EQ(test.get("speciales/val/rendu").outcome(), "409 route-absente");
    EXPECT_EQ(test.get("speciales/../rendu").outcome(), "404 speciale-inconnue");
}

TEST(RenderManifest, RootCoversTheOutermostTerrainAndTheForestIsThinned) {
    stage::Route route = two_point_route();
    // Spans -100 to 200, so 300 m centred on 50. Doubling the 16 m leaf five times gives 512 m,
    // the first side that covers it, and the root starts at 50 - 256 = -206. The NAN cell must not
    // count in the height range.
    route.far_terrain = FloatGrid{.cells = {5, NAN, -2, 9}, .x0 = -100, .y0 = -100, .step = 300, .nx = 2, .ny = 2};
    route.forest = ByteGrid{.cells = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, .step = 8, .nx = 5, .ny = 2};
    const RoutedApp test;
    test.lay(route);
    const Json manifest = test.get("speciales/col/rendu").body;
    EXPECT_EQ(manifest["racine"], json(R"({"x0":-206.0,"y0":-206.0,"cote":512.0,"niveaux":5})"));
    EXPECT_EQ(manifest["z"], json("[-2.0,9.0]"));
    EXPECT_EQ(manifest["foret"]["step"], 16.0);
    // Doubling the step merges blocks of 2 × 2 cells: {0, 1, 5, 6} gives 6 and {2, 3, 7, 8} gives
    // 8, the highest of each. The fifth column fills no block and is dropped.
    EXPECT_EQ(manifest["foret"]["b64"], to_base64(Bytes{6, 8}));
}

TEST(RenderManifest, RefusesARouteItCannotUseAsDamaged) {
    struct Case {
        std::string_view key, field, value, message;
    };
    // Each row spoils one entry of a valid route. Coordinates of 9e6 pass the check that refuses
    // 1e7 and fail on the number of points instead; the large `nx` is above what a signed 64-bit
    // integer holds; the 16 bytes are the four floats of the 2 × 2 grid, too few for 2 × 3.
    const Case cases[] = {
        {"center", "", "[[0,0,0],[1e7,0,0]]", "« center » faux"},
        {"center", "", "null", "« center » faux"},
        {"center", "", "[[-9e6,-9e6,0],[9e6,9e6,0]]", "trop de points"},
        {"width", "", "[6]", "« width » faux"},
        {"terrain", "", "null", "pas de relief"},
        {"terrain", "file", R"("../route/terrain.raw")", "« terrain » : nom de fichier refusé"},
        {"terrain", "step", "null", "« terrain.step » faux"},
        {"terrain", "step", "0", "« terrain » hors bornes"},
        {"terrain", "nx", "2.0", "« terrain.nx » faux"},
        {"terrain", "nx", "9223372036854775810", "« terrain » trop grand (9223372036854775810 × 2)"},
        {"terrain", "ny", "3", "terrain.raw : 16 octets pour 2 × 3 mailles"},
    };
    for (const Case& damage : cases) {
        const RoutedApp test;
        test.lay(two_point_route());
        test.alter([&](Json& route) {
            // An empty field means that the value replaces the whole entry.
            Json& entry = route.entry(damage.key);
            (damage.field.empty() ? entry : entry.entry(damage.field)) = json(damage.value);
        });
        EXPECT_EQ(test.refusal("speciales/col/rendu"),
                  format("409 document-illisible: route.json illisible : {}", damage.message));
    }
}

TEST(RenderCache, KeepsTheTwoStatesBuiltLastUntilTheirRouteChanges) {
    const RoutedApp test;
    for (const auto* id : {"col", "val", "pic"}) test.lay(two_point_route(), id);
    const SharedRenderState first = state_of(test);
    const SharedRenderState other = state_of(test, "val");
    EXPECT_EQ(state_of(test), first);

    // The edit changes nothing, yet the route is written again, which is enough for a newer
    // version. Rebuilding "col" replaces its own old state and leaves that of "val" in place.
    test.alter([](Json&) {});
    const SharedRenderState second = state_of(test);
    EXPECT_GT(second->version, first->version);
    EXPECT_EQ(state_of(test, "val"), other);

    // A third stage pushes out "val", although it was asked for last: what counts is the order of
    // building, not of use.
    state_of(test, "pic");
    EXPECT_EQ(state_of(test), second);
    EXPECT_NE(state_of(test, "val"), other);
}

TEST(Tile, CarriesTheGroundTheRoadAndTheNearestArm) {
    stage::Route route = two_point_route();
    route.center = {{0, 0, 0}, {10, 0, 1}};
    route.arms.push_back({.at = 1, .center = {{10, 0, 1}, {10, 10, 1}}, .bank = {0, 0}, .width = 4, .surface = "ice"});
    const RoutedApp test;
    test.lay(route);
    const std::string tile = test.fetch("tuile/0/0/0");
    // After the four letters come two little-endian integers, 35 ('#') samples and 32 (' ') pixels
    // a side. The 24-byte head and eight planes of 35 × 35 floats, 4900 bytes each, make 39224;
    // the JPEG follows, its size held at byte 12.
    EXPECT_EQ(tile.substr(0, 12), std::string("BXT1#\0\0\0 \0\0\0", 12));
    ASSERT_EQ(tile.size(), 39224 + value_at<uint32_t>(tile, 12));
    EXPECT_EQ(value_at<float>(tile, 20), 1);

    // The sample at (4, 1).
    std::vector<float> planes;
    // Samples are 0.5 m apart with one extra row and column before the tile's corner at -3: column
    // 15 is -3 + 14 × 0.5 = 4, row 9 is -3 + 8 × 0.5 = 1.
    for (size_t plane = 0; plane < 8; ++plane)
        planes.push_back(value_at<float>(tile, 24 + 4900 * plane + 4 * (9 * 35 + 15)));
    // The road climbs 1 m in 10, hence 0.4 at x = 4, and the sample lies 1 m beside it. The 6 is
    // the distance to the arm at x = 10.
    EXPECT_THAT(planes, testing::ElementsAre(0.4F, 1, 4, 203, 6, 1, 502, 1));

    const Image picture = must(decode_jpeg(as_bytes(tile).subspan(39224), 32, 32));
    EXPECT_NEAR(picture.pixels[0], 118, 2);
}

/// A road along y = 0 in a meadow. The photo shows it 6 m wide, with a lay-by 9 m deep on its left from x = 60 to 120.
struct PhotographedRoad : testing::Test {
    RoutedApp test;

    PhotographedRoad() {
        stage::Route route = standin::straight_route(200);
        route.ortho = ByteGrid{.x0 = -48, .y0 = -48, .step = 0.5, .nx = 592, .ny = 192};
        // Rows run along x, three bytes a cell, as the grid expects. Steps of 0.5 add up exactly,
        // so the loops fill just 192 rows of 592 cells.
        for (double y = -48; y < 48; y += 0.5) {
            for (double x = -48; x < 248; x += 0.5) {
                const Rgb colour = y >= -3 && y <= (x >= 60 && x <= 120 ? 12 : 3) ? tarmac : meadow;
                route.ortho->cells.insert(route.ortho->cells.end(), colour.begin(), colour.end());
            }
        }
        route.far_ortho = ByteGrid{.cells = Bytes(12, 200), .x0 = -500, .y0 = -500, .step = 1000, .nx = 2, .ny = 2};
        test.lay(route);
    }

    void map_the_road() const {
        test.alter([](Json& route) { route.set("osm_ways", Json::array({17})); });
    }

    /// In the tile of that side which has `point` at its middle.
    Rgb colour_at(Vec2 point, double side) const {
        // Takes the picture as drawn, before any JPEG loss, so that colours can be compared
        // exactly.
        const Image picture = tile_picture(*state_of(test), {point - Vec2{side, side} / 2, side});
        const uint8_t* pixel = &picture.pixels[(picture.height / 2 * picture.width + picture.width / 2) * 3];
        return {pixel[0], pixel[1], pixel[2]};
    }
};

// Without mapped ways the road goes but the lay-by, at 11 m from the axis, stays; once the route
// names some, the erasing widens to what the photo shows.
TEST_F(PhotographedRoad, IsErasedAsWideAsThePhotoShowsIt) {
    EXPECT_EQ(colour_at({20, 0}, 16), meadow);
    EXPECT_EQ(colour_at({90, 11}, 16), tarmac);
    map_the_road();
    EXPECT_EQ(colour_at({90, 11}, 16), meadow);
}

TEST_F(PhotographedRoad, BandFollowsTheLayBy) {
    const SharedRenderState state = state_of(test);
    // Indexed by road, side (0 is the left, where the lay-by is) and point. The band grows from
    // 5.5 m by 5 m at most, gradually: point 21 has a thirteenth of that. The reported stretch, 46
    // to 134, therefore reaches 14 m past each end of the lay-by.
    const auto bands = erase_real_road(state->ground.network, *state->ortho);
    EXPECT_THAT(bands[0][1], testing::Each(5.5F));
    EXPECT_EQ(bands[0][0][45], 10.5F);
    EXPECT_FLOAT_EQ(bands[0][0][21], 5.5F + 5.0F / 13);
    EXPECT_EQ(erasing_report(state->ground.network, bands, 7),
              "effacement de la vraie route : 45 m élargis, 7 ms ; 0g 46-134 (10 m)");
}

TEST_F(PhotographedRoad, BandStopsHalfWayToAnotherRoad) {
    test.alter([](Json& route) { route.set("arms", json(R"([{"center":[[60,16,100],[120,16,100]],"width":2}])")); });
    const SharedRenderState state = state_of(test);
    // Half way to the road at y = 16 is 8 m, and the band ends 0.5 m short of it, instead of at
    // 10.5.
    EXPECT_EQ(erase_real_road(state->ground.network, *state->ortho)[0][0][45], 7.5F);
}

TEST_F(PhotographedRoad, LargeTilesPaintTheRoadAndTakeTheFarPhoto) {
    EXPECT_EQ(colour_at({20, 0}, 64), meadow);
    // Above 64 m a side the road is painted into the picture; between 256 and 512 m the far photo
    // replaces the near one. The last point lies outside both photos and gets the plain ground
    // colour.
    EXPECT_EQ(colour_at({20, 0}, 128), (Rgb{168, 156, 134}));
    EXPECT_EQ(colour_at({20, 40}, 256), meadow);
    EXPECT_EQ(colour_at({20, 40}, 512), (Rgb{200, 200, 200}));
    EXPECT_EQ(colour_at({5000, 0}, 16), (Rgb{118, 124, 104}));
}

TEST(TreeList, LeavesOutTheTreesOnTheRoadAndItsShoulder) {
    stage::Route route = standin::straight_route(100);
    route.vegetation = standin::raster_of({0, -40}, {100, 40}, 1, [](double x, double y) {
        double height = 0;
        // Four cones 12 m high that lose 2 m of height per metre. Those at (40, 0) and (60, 4)
        // stand on the road or its shoulder and must be missing from the list.
        for (const Vec2 top : {Vec2{20, -30}, {40, 0}, {60, 4}, {80, 5}}) {
            height = std::max(height, 12 - 2 * length(Vec2{x, y} - top));
        }
        return height;
    });
    route.forest = ByteGrid{.cells = Bytes(4, 3), .x0 = 0, .y0 = -40, .step = 15, .nx = 2, .ny = 2};
    route.far_forest = ByteGrid{.cells = Bytes(4, 5), .x0 = -100, .y0 = -100, .step = 200, .nx = 2, .ny = 2};
    const RoutedApp test;
    test.lay(route);
    const std::string list = test.fetch("arbres");
    // A 4-byte head, 16 bytes for each tree, then one forest byte for each. The first tree takes
    // its 3 from the near forest; the second, outside that grid, takes 5 from the far one.
    ASSERT_EQ(list.size(), 4U + 2 * 17);
    EXPECT_EQ(value_at<Vec3f>(list, 4), (Vec3f{20, -30, 100}));
    EXPECT_EQ(value_at<Vec2f>(list, 20), (Vec2f{80, 5}));
    EXPECT_EQ(list.substr(36), "\3\5");

    test.alter([](Json& document) { document.entry("vegetation").set("nx", 1); });
    EXPECT_EQ(test.refusal("speciales/col/rendu/arbres"),
              "409 document-illisible: route.json illisible : « vegetation.nx » faux");
}

}  // namespace
}  // namespace brix::app
