#include "marl-stage/corridor/route.hpp"

#include <gmock/gmock.h>

#include <cmath>

#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::error_of;
using test::must;

/// Reads a valid two-point folder after setting the members of `changes` in its document.
Result<Route> read_changed(std::string_view changes) {
    // The number among the surfaces is deliberate: it is no fault, and a test below expects it to
    // be read as gravel.
    Json document = test::json(R"({"format": "brix-route/1", "center": [[0, 0, 0], [2, 0, 0]], "width": [6, 6],
                                   "surface": ["asphalt", 7], "step": 2})");
    // The doubled braces are literal ones, so the changes become a JSON object of their own. Its
    // members then replace those of the same name or are added, which lets a case break one member
    // and keep the rest valid.
    const Json changed = test::json(format("{{{}}}", changes));
    for (const auto& [key, value] : changed.members()) document.set(key, value);
    const test::TempFolder folder;
    folder.write("route.json", document.text());
    // Four bytes for the raster cases to name; whether they suffice depends on the cell size of
    // the raster.
    folder.write("four", "abcd");
    return read_route(folder.path());
}

TEST(RouteFolder, ComesBackAsWritten) {
    const Route written = standin::mountain_route();
    const test::TempFolder folder;
    must(standin::write_route(written, folder.path()));
    const Route route = must(read_route(folder.path()));

    EXPECT_EQ(route.name, written.name);
    EXPECT_EQ(route.center, written.center);
    EXPECT_EQ(route.bank, written.bank);
    EXPECT_EQ(route.surface, written.surface);
    EXPECT_TRUE(route.terrain->cells == written.terrain->cells);
    EXPECT_TRUE(route.horizon_ortho->cells == written.horizon_ortho->cells);
    // NaN differs from itself, so this also shows that the point lies inside the raster.
    EXPECT_EQ(route.far_terrain->sample(13, 7), written.far_terrain->sample(13, 7));
    EXPECT_EQ(route.origin->lon, 4);
    ASSERT_EQ(route.arms.size(), 5u);
    EXPECT_EQ(route.arms[1].kind, ArmKind::Apres);
    EXPECT_EQ(route.arms[2].continues, std::nullopt);
    EXPECT_EQ(route.arms[3].continues, ArmKind::Avant);
    EXPECT_EQ(route.arms[4].center, written.arms[4].center);
}

TEST(RouteFolder, FillsInWhatIsOptional) {
    // Latitude 91 is out of range and drops the origin, and the attribution that is no string is
    // left out. An arm's bank of the wrong length turns to zeros, while the same fault on the main
    // road is refused.
    const Route route =
        must(read_changed(R"("origin": {"lat": 91, "lon": 0}, "terrain": null, "attribution": ["IGN", 1],
        "arms": [{"kind": "apres", "at": 1, "back": null, "center": [[2, 0, 0], [4, 0, 0]], "bank": [1], "width": 50,
                  "surface": "éééééééééééééééééééééééééééééééééééééééé"}])"));
    EXPECT_EQ(route.name, "Spéciale");
    EXPECT_THAT(route.surface, testing::ElementsAre("asphalt", "gravel"));
    EXPECT_THAT(route.bank, testing::ElementsAre(0, 0));
    EXPECT_THAT(route.attribution, testing::ElementsAre("IGN"));
    EXPECT_FALSE(route.origin || route.terrain || route.arms[0].back);
    // An arm's width is limited to 20, not refused as an excessive main road width is.
    EXPECT_EQ(route.arms[0].width, 20);
    EXPECT_THAT(route.arms[0].bank, testing::ElementsAre(0, 0));
    // The name is cut to 64 bytes, not characters. An é takes two bytes in UTF-8, so 32 whole ones
    // remain.
    EXPECT_EQ(route.arms[0].surface.size(), 64u);
}

// The message must name the first fault met. An arm with a bad index also lacks its center, yet
// arms.at is told, because kind, at, back and center are checked in that order.
TEST(RouteFolder, NamesItsFirstFault) {
    using namespace std::string_view_literals;
    // Some cases sit on a boundary. 4294967296 squared is 2^64, which wraps to 0 in 64 bits, so
    // the size must be refused before the product is compared with the file. A count of 2.0 is
    // refused because it is not written as an integer. The ortho needs three bytes for each cell,
    // so 4 bytes fall short of 12. Index 2 is one past the last of two points.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("format": null)", "format null inconnu"},
        {R"("format": "brix-route/2")", R"(format "brix-route/2" inconnu)"},
        {R"("width": {})", "width absent"},
        {R"("width": [6])", "2 points, 1 largeurs, 2 surfaces"},
        {R"("center": [[0, 0], [2, 0, 0]])", "point [x, y, z] attendu"},
        {R"("center": [[0, 0, "0"], [2, 0, 0]])", "z : nombre attendu"},
        {R"("center": [[0, 0, 0], [2, -10000001, 0]])", "y : -10000001.0 hors limites"},
        {R"("width": [6, -0.5])", "largeur : -0.5 hors limites"},
        {R"("width": [1001, 6])", "largeur : 1001.0 hors limites"},
        {R"("bank": [0])", "1 dévers pour 2 points"},
        {R"("step": null)", "step : nombre attendu"},
        {R"("terrain": 3)", "route.json : « terrain » : nom de fichier refusé"},
        {R"("forest": {"file": "../four"})", "route.json : « forest » : nom de fichier refusé"},
        {R"("forest": {"file": "a\\b"})", "route.json : « forest » : nom de fichier refusé"},
        {R"("forest": {"file": "C:x"})", "route.json : « forest » : nom de fichier refusé"},
        {R"("forest": {"file": "four\u0000x"})", "route.json : « forest » : nom de fichier refusé"},
        {R"("forest": {"file": "four", "x0": 0, "y0": 0, "step": 1, "nx": 2.0, "ny": 2})",
         "route.json : « forest.nx » faux"},
        {R"("forest": {"file": "four", "x0": 0, "y0": 0, "step": 1, "nx": 4294967296, "ny": 4294967296})",
         "route.json : « forest » trop grand (4294967296 × 4294967296)"},
        {R"("ortho": {"file": "four", "x0": 0, "y0": 0, "step": 1, "nx": 2, "ny": 2})",
         "four : 4 octets pour 2 × 2 mailles"},
        {R"("forest": {"file": "four", "x0": 0, "y0": 0, "nx": 2, "ny": 2, "step": 0})",
         "route.json : « forest » hors bornes"},
        {R"("forest": {"file": "four", "nx": 2, "ny": 2, "step": 1})", "route.json : « forest.x0 » faux"},
        {R"("arms": [{"kind": "Avant"}])", "arms.kind"},
        {R"("arms": [{"kind": "avant", "at": 2}])", "arms.at"},
        {R"("arms": [{"kind": "avant", "at": 0, "back": "1"}])", "arms.back"},
        {R"("arms": [{"kind": "avant", "at": 0, "center": [[0, 0, 0]]}])", "arms.center"},
        {R"("arms": [{"kind": "avant", "at": 0, "center": [[0, 0, 0], 1]}])", "arms : point [x, y, z] attendu"},
    };
    for (const auto& [changes, message] : cases) {
        // The raw changes are printed on failure, since the message alone may fit several cases.
        EXPECT_EQ(error_of(read_changed(changes)), format("route invalide : {}", message)) << changes;
    }
}

TEST(RouteFolder, RefusesMissingBrokenAndOversizedFiles) {
    const test::TempFolder folder;
    EXPECT_THAT(error_of(read_route(folder.path())), testing::StartsWith("lecture impossible"));
    folder.write("route.json", "{} x");
    EXPECT_THAT(error_of(read_route(folder.path())), testing::StartsWith("route invalide : route.json : "));

    Route route = standin::straight_route(2);
    // The writer stores the cells as they are, so five bytes reach the disk for a raster that
    // declares four.
    route.forest = ByteGrid{.cells = {1, 2, 3, 4, 5}, .nx = 2, .ny = 2};
    must(standin::write_route(route, folder.path()));
    EXPECT_THAT(error_of(read_route(folder.path())), testing::EndsWith("forest.raw : 5 octets pour 2 × 2 mailles"));
    // A raster that is no file is told as such, not by the size of what stands at its name.
    must(remove_file(folder / "forest.raw"));
    // A folder now stands where the raster file should be, so opening by name succeeds in finding
    // something that cannot be read as a file.
    must(create_folders(folder / "forest.raw"));
    EXPECT_EQ(error_of(read_route(folder.path())), "route invalide : forest.raw : pas un fichier ordinaire");
    // The folder has to go, or the next write could not put a file under that name.
    must(remove_tree(folder / "forest.raw"));

    // The rasters are read side by side; of several faults, the first raster's is told.
    route.vegetation = FloatGrid{.cells = {1, 2, 3}, .nx = 2, .ny = 2};
    // Three rasters are wrong at once, as the forest still has its five bytes. The answer must be
    // the vegetation, whichever read ends first; its three floats make 12 bytes where 16 are
    // needed.
    route.far_forest = ByteGrid{.cells = {1}, .nx = 2, .ny = 2};
    must(standin::write_route(route, folder.path()));
    EXPECT_THAT(error_of(read_route(folder.path())),
                testing::EndsWith("vegetation.raw : 12 octets pour 2 × 2 mailles"));
}

TEST(Raster, IsSampledUpToItsLastCellAndNoFurther) {
    const FloatGrid grid{.cells = {0, 10, 20, 100, 110, 120}, .x0 = -2, .y0 = 4, .step = 2, .nx = 3, .ny = 2};
    // Halfway in x gives 5 in the lower row and 105 in the upper one; a quarter of the way in y
    // then gives 5 + 0.25 * 100 = 30.
    EXPECT_DOUBLE_EQ(grid.sample(-1, 4.5), 30);
    EXPECT_DOUBLE_EQ(grid.sample(2, 6), 120);
    // The last column is at x = -2 + 2 * 2 = 2, and anything past it is NaN, not the edge value. A
    // NaN coordinate compares false with every bound, so the range check must reject it before it
    // becomes an index.
    EXPECT_TRUE(std::isnan(grid.sample(2.001, 6)));
    EXPECT_TRUE(std::isnan(grid.sample(0, NAN)));
}

}  // namespace
}  // namespace marl::stage
