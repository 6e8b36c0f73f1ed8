/*
 * Checks terrain heights from the raw bytes of one answer up to the one-metre relief tiles,
 * comparing them with the ground formula that the test service draws its answers from. Most tests
 * share a fixture holding the context, the frame, the service and the notices gathered so far.
 * Faults are queued on the service before a fetch, and the sources, notices and request count then
 * show which path the fetch took. Reading the request count or taking the requests empties the
 * log, so a later count covers just what came after. The last tests go through the disk cache,
 * then the tile memory, then tiles handed in by the caller.
 */
#include "marl-geo/data/elevation.hpp"

#include "marl-geo/data/relief.hpp"
#include "marl-geo/data/relief_memory.hpp"
#include "marl-geo/tests/services.hpp"

namespace marl::geo {
namespace {

using namespace test;
using namespace testing;
using standin::Fault;
using standin::valley::ground_height;

struct Heights : WithServices {
    // Origin x and y, step in metres, then columns and rows: 30 × 20 samples, 2 m apart. LiDAR
    // covers this area whole, covers the river area with holes, and has nothing over the
    // unsurveyed one.
    static constexpr GridArea hillside{-900, 500, 2, 30, 20};
    static constexpr GridArea by_the_river{-20, -60, 2, 20, 60};
    static constexpr GridArea unsurveyed{220, 780, 2, 20, 20};

    // A hole is a NaN cell, so an ordinary comparison would not find it.
    static bool has_holes(const HeightRaster& raster) {
        return std::ranges::any_of(raster.cells, [](float height) { return std::isnan(height); });
    }
};

TEST_F(Heights, LieWhereTheGroundIsAcrossSeveralBlocks) {
    // 2000 columns are too many for one request, so the two blocks meet inside the strip and a
    // shift at their join would show as a height off by more than 0.03.
    const GridArea strip{-2000, 1900, 2, 2000, 4};
    const HeightRaster raster = must(fetch_elevation_wms(context, frame, lidar_terrain_layer, strip));
    EXPECT_EQ(request_count(), 2u);
    for (size_t j = 0; j < strip.ny; ++j) {
        for (size_t i = 0; i < strip.nx; ++i)
            ASSERT_NEAR(raster.at(i, j), ground_height(strip.sample(i, j)), 0.03) << i;
    }
}

TEST_F(Heights, AreAskedOnTheServicesOwnCells) {
    // 45° N and 0° E lie on cell edges at every level; a step of 100 m takes level 10, whose cells are 45/65536°.
    must(fetch_elevation_wms(context, LocalFrame::at({45, 0}), rge_alti_layer, {0, 0, 100, 1, 1}));
    // The box reaches two cells to each side of the sample: 2 × 45/65536 = 0.0013732910°, hence 4
    // × 4 cells from 44.9986267090 to 45.0013732910. WMS 1.3.0 puts latitude first for EPSG:4326.
    EXPECT_EQ(
        service.take_requests().at(0).target,
        "/wms-r/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=ELEVATION.ELEVATIONGRIDCOVERAGE.HIGHRES&STYLES="
        "&CRS=EPSG:4326&BBOX=44.9986267090,-0.0013732910,45.0013732910,0.0013732910&WIDTH=4&HEIGHT=4"
        "&FORMAT=image/x-bil;bits=32");
    EXPECT_THAT(error_of(fetch_elevation_wms(context, frame, canopy_layer, {0, 0, 1, 10'000, 10'000})),
                HasSubstr(" : emprise trop grande ("));
    // Taking the requests above emptied the log, so zero means that the oversized area was refused
    // before anything was sent.
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(Heights, ComeFromLidarWithRgeAltiInItsHolesOrInItsPlace) {
    // Sources are written as LiDAR used, then RGE ALTI used.
    const std::pair<GridArea, ElevationSources> cases[] = {
        {hillside, {true, false}}, {by_the_river, {true, true}}, {unsurveyed, {false, true}}};
    for (const auto& [area, sources] : cases) {
        const Elevation elevation = must(fetch_elevation(context, frame, area));
        EXPECT_EQ(elevation.sources, sources);
        EXPECT_FALSE(has_holes(elevation.heights));
    }
    // Three fetches leave one notice: filling holes by the river is silent, and just the area
    // wholly without LiDAR is reported.
    EXPECT_THAT(notices, ElementsAre("IGN : LiDAR HD absent ici, RGE ALTI"));
    EXPECT_EQ(error_of(fetch_elevation(context, LocalFrame::at({45, -3}), hillside)),
              "relief : lieu hors de la couverture de l'IGN (seule source branchée pour l'instant)");
}

TEST_F(Heights, SurviveTheFailureOfOneLayer) {
    // Four failures are what one block spends before LiDAR is given up, so the next fetch gets
    // LiDAR again.
    service.misbehave("MNT", Fault::Fail, 4);
    EXPECT_EQ(must(fetch_elevation(context, frame, hillside)).sources, (ElevationSources{false, true}));
    // Without a count the fault lasts. By the river the LiDAR holes then stay as NaN, which is
    // still a success, while the unsurveyed area has no height left from either layer and becomes
    // an error.
    service.misbehave("HIGHRES", Fault::Fail);
    EXPECT_TRUE(has_holes(must(fetch_elevation(context, frame, by_the_river)).heights));
    EXPECT_THAT(notices, ElementsAre(EndsWith(" : HTTP 503 ; RGE ALTI"), EndsWith(" ; trous du LiDAR laissés")));
    EXPECT_EQ(error_of(fetch_elevation(context, frame, unsurveyed)),
              "réseau : IGN ELEVATION.ELEVATIONGRIDCOVERAGE.HIGHRES : HTTP 503");
}

TEST(Bil, TurnsImplausibleHeightsIntoHoles) {
    // Both bounds are themselves refused: -1000 and 9000 become NaN, while -999.5 and 8999 pass
    // unchanged.
    const std::array<float, 4> values{-1000, -999.5, 8999, 9000};
    EXPECT_THAT(must(bil_to_grid(raw_bytes(values), 2, 2)), ElementsAre(IsNan(), -999.5, 8999, IsNan()));
    EXPECT_EQ(error_of(bil_to_grid(raw_bytes(values).first(15), 2, 2)), "réponse de 15 octets au lieu de 16");
    // The side is checked before the length, since an empty answer would otherwise be reported as
    // too short.
    EXPECT_EQ(error_of(bil_to_grid({}, 4001, 1)), "bloc trop grand");
}

TEST_F(Heights, OfTheReliefRunAcrossItsTiles) {
    // Tile (0, -2) spans x from 0 to 500 and y from -1000 to -500. The point is 29 m from its west
    // edge, close enough for tile (-1, -2) to be fetched too.
    const ReliefTiles relief = must(fetch_relief_1m(context, frame, std::vector<Vec2>{{29, -750}}));
    EXPECT_THAT(notices, ElementsAre("IGN : relief au mètre, 2 tuiles de 500 m"));
    // Negative cells need a division that rounds down: -501 falls in tile row -2, at -501 + 1000 =
    // 499, and -1 in tile column -1, at 499.
    EXPECT_EQ(relief_at_cell(relief, -1, -501), relief.tiles.at({-1, -2})->heights.at(499, 499));
    // Cell centres lie on half metres, so this point takes the height of cell (3, -601) with no
    // blending.
    EXPECT_EQ(relief_height(relief, {3.5, -600.5}), relief_at_cell(relief, 3, -601));
    EXPECT_NEAR(relief_height(relief, {0.2, -700.1}), ground_height({0.2, -700.1}), 0.03);
    // x = 499.6 lies inside a tile but blends cells 499 and 500, and the second belongs to a tile
    // that is not there. 1e300 does not fit a 64-bit cell number.
    for (const Vec2 outside : {Vec2{499.6, -700}, Vec2{1e300, 0}, Vec2{NAN, 0}}) {
        EXPECT_THAT(relief_height(relief, outside), IsNan());
    }

    // Across both tiles and their seam, out of them and back, as one point after another.
    ReliefSampler sampler(relief);
    for (const Vec2 point : {Vec2{-3.2, -700.1}, Vec2{-0.7, -700.4}, Vec2{0.2, -700.1}, Vec2{0.6, -700.1},
                             Vec2{499.6, -700}, Vec2{3.5, -600.5}, Vec2{-9, -499.9}, Vec2{NAN, 0}, Vec2{-9, -700}}) {
        // Bits are compared because NaN never equals NaN, and because both ways of reading must
        // round alike.
        EXPECT_EQ(std::bit_cast<uint64_t>(sampler.height(point)), std::bit_cast<uint64_t>(relief_height(relief, point)))
            << point.x << ", " << point.y;
    }
    // As the rule reads, from the four cells: along a line over the seam, out of the tiles and back.
    const auto by_the_rule = [&](Vec2 point) {
        // Shifts the point so that whole numbers fall on cell centres: x = -3.2 gives u = -3.7,
        // hence cell -4 and a weight a of 0.3 for cell -3.
        const double u = point.x - 0.5;
        const double v = point.y - 0.5;
        const auto x = static_cast<int64_t>(std::floor(u));
        const auto y = static_cast<int64_t>(std::floor(v));
        const double a = u - static_cast<double>(x);
        const double e = v - static_cast<double>(y);
        const auto cell = [&](int64_t dx, int64_t dy) { return double{relief_at_cell(relief, x + dx, y + dy)}; };
        // Keep this order of operations: regrouping the terms can change the last bit, which the
        // comparison below would report.
        return (1 - e) * ((1 - a) * cell(0, 0) + a * cell(1, 0)) + e * ((1 - a) * cell(0, 1) + a * cell(1, 1));
    };
    // The distance t falls from 207.6 to 0 and rises again. The walk starts north of the tiles,
    // enters them near y = -500.5, crosses the seam x = 0 at t = 120.3, then returns the same way.
    for (int k = -1200; k <= 1200; ++k) {
        const double t = std::abs(k) * 0.173;
        const Vec2 point{-120.3 + t, -560.2 + t * 0.31};
        EXPECT_EQ(std::bit_cast<uint64_t>(sampler.height(point)), std::bit_cast<uint64_t>(by_the_rule(point)))
            << point.x << ", " << point.y;
    }
}

TEST_F(Heights, OfTheReliefGiveTheSameNoticesFromTheCache) {
    const std::vector<Vec2> without_lidar{{250, 7750}};
    // The first fetch uses up these failures, so the second one hears from the service itself that
    // LiDAR is absent.
    service.misbehave("MNT", Fault::Fail, 4);
    must(fetch_relief_1m(context, frame, without_lidar));
    notices.clear();
    // The LiDAR that failed is asked for again, though the cache holds what replaced it.
    must(fetch_relief_1m(context, frame, without_lidar));
    const std::vector<std::string> fetched = std::exchange(notices, {});
    EXPECT_THAT(fetched, ElementsAre(_, "IGN : LiDAR HD absent ici, RGE ALTI"));
    std::ignore = request_count();
    must(fetch_relief_1m(context, frame, without_lidar));
    EXPECT_EQ(notices, fetched);
    EXPECT_EQ(request_count(), 0U);
}

TEST_F(Heights, OfTheReliefAreKeptOnceReadFromTheCache) {
    const std::vector<Vec2> points{{29, -750}, {250, 7750}};
    service.misbehave("MNT", Fault::Fail, 4);
    must(fetch_relief_1m(context, frame, points));
    context.relief_memory = std::make_shared<ReliefMemory>(8);
    // Fetched tiles are not kept: the next fetch may find other notices in the cache. Those read from it are.
    must(fetch_relief_1m(context, frame, points));
    notices.clear();
    // By now every tile comes from the cache files, which is what puts all of them in the memory.
    const ReliefTiles read = must(fetch_relief_1m(context, frame, points));
    const std::vector<std::string> read_notices = std::exchange(notices, {});
    EXPECT_EQ(context.relief_memory->size(), read.tiles.size());

    // With the files gone, a fetch that sends no request can have had its tiles from the memory
    // alone.
    for (const Path& file : cache_files()) must(remove_file_if_present(file));
    std::ignore = request_count();
    const ReliefTiles kept = must(fetch_relief_1m(context, frame, points));
    EXPECT_EQ(request_count(), 0U);
    EXPECT_EQ(notices, read_notices);
    EXPECT_EQ(kept.sources, read.sources);
    // Without memory or files the tiles come from the service again, as a reference for the kept
    // ones.
    context.relief_memory = nullptr;
    const ReliefTiles fresh = must(fetch_relief_1m(context, frame, points));
    ASSERT_EQ(kept.tiles.size(), fresh.tiles.size());
    for (const auto& [key, tile] : fresh.tiles) {
        const HeightRaster& heights = kept.tiles.at(key)->heights;
        EXPECT_TRUE(std::ranges::equal(heights.cells, tile->heights.cells, [](float a, float b) {
            return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
        }));
    }

    // Another frame or another cache names other entries.
    context.relief_memory = std::make_shared<ReliefMemory>(8);
    must(fetch_relief_1m(context, frame, points));
    must(fetch_relief_1m(context, frame, points));
    std::ignore = request_count();
    must(fetch_relief_1m(context, LocalFrame::at({44.9, 5.80001}), points));
    EXPECT_GT(request_count(), 0U);
    // The frame is the earlier one again, so just the folder differs: a memory whose keys left it
    // out would answer without a request.
    context.cache_dir = cache.path() / "other";
    must(fetch_relief_1m(context, frame, points));
    EXPECT_GT(request_count(), 0U);
}

TEST_F(Heights, OfTheReliefAreNotReadAgainWhenKnown) {
    // Both flags are set on purpose: the result must work its sources out from the tiles it
    // returns, not carry these over.
    ReliefTiles known{.sources = {true, true}};
    // A flat height of 7 shows later whether this tile was used as given or fetched again.
    known.tiles[{0, -2}] = std::make_shared<const Elevation>(
        Elevation{HeightRaster::filled(relief_tile_area({0, -2}), 7), {.used_lidar = true}});
    // The point does not need this tile. If it were left in the result, the tile count would be 3
    // and RGE ALTI would count as used.
    known.tiles[{5, 5}] = std::make_shared<const Elevation>(
        Elevation{HeightRaster::filled(relief_tile_area({5, 5})), {.used_rge_alti = true}});
    const ReliefTiles relief = must(fetch_relief_1m(context, frame, std::vector<Vec2>{{29, -750}}, std::move(known)));
    EXPECT_EQ(relief_at_cell(relief, 3, -601), 7);
    EXPECT_NEAR(relief_height(relief, {-9, -700}), ground_height({-9, -700}), 0.03);
    EXPECT_EQ(relief.tiles.size(), 2U);
    EXPECT_EQ(relief.sources, (ElevationSources{true, false}));
}

}  // namespace
}  // namespace marl::geo
