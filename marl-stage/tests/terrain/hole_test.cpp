/*
 * Cuts holes for flat rectangular roads into a small lattice and checks the terrain stitched in
 * around them. Cell counts and areas can be worked out by hand from the rectangles, while other
 * tests look at single vertices and at the cleaning of outlines. Points of the stitching are whole
 * numbers, 10000 to the metre, counted from the lattice's low corner, so a position of 0 m in the
 * road is 100000 there.
 */
#include "marl-stage/terrain/hole.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::must;

// 31 vertices a side make 30 by 30 cells of 1 m, from -10 to 20.
constexpr Lattice lattice{.x0 = -10, .y0 = -10, .nx = 31, .ny = 31};

// Each rectangle brings its own four vertices, so overlapping slabs cross without sharing any, and
// `base` shifts the strip to the new ones.
RoadMeshes slabs(const std::vector<Rect>& boxes) {
    RoadMeshes road;
    for (const auto& [low, high] : boxes) {
        const auto base = static_cast<uint32_t>(road.road.positions.size());
        road.road.positions.insert(road.road.positions.end(),
                                   {{low.x, low.y, 0}, {high.x, low.y, 0}, {low.x, high.y, 0}, {high.x, high.y, 0}});
        triangulate_strip(road.road, 2, 2, base);
    }
    return road;
}

double stitched_area_m2(const StitchResult& hole) {
    double area = 0;
    for (const auto& [a, b, c] : hole.triangles) {
        const double part = signed_area(std::array{a.point, b.point, c.point});
        // A negative part would cancel another in the sum, so each triangle must wind the positive
        // way for the area to prove anything.
        EXPECT_GT(part, 0);
        area += part;
    }
    return area / units_per_m / units_per_m;
}

TEST(StitchHole, FillsTheRemovedCellsToTenCentimetresUnderTheRoad) {
    // The slab from (0.2, 0.2) to (4.7, 2.7) touches 5 by 3 cells, hence 15. The terrain goes 0.1
    // m under each side, so 4.5 by 2.5 m of road leave 4.3 by 2.3 m open. A road 0.2 m wide leaves
    // nothing open. In the loop the island grows from 5.4 to 5.6 m a side, and its four bevels add
    // 4 × 0.1² / 2 = 0.02.
    const struct {
        std::vector<Rect> road;
        int removed;
        double under_road_m2;
        const char* what;
    } cases[] = {
        {{}, 0, 0, "no road"},
        {{{{0.2, 0.2}, {4.7, 2.7}}}, 15, 4.3 * 2.3, "one slab"},
        {{{{0.2, 0.2}, {3.2, 2.7}}, {{2.2, 0.2}, {4.7, 2.7}}}, 15, 4.3 * 2.3, "overlapping slabs"},
        {{{{0.2, 0.2}, {4.7, 0.4}}}, 5, 0, "too narrow to hide a skirt"},
        {{{{0.2, 0.2}, {8.8, 1.8}}, {{0.2, 7.2}, {8.8, 8.8}}, {{0.2, 0.2}, {1.8, 8.8}}, {{7.2, 0.2}, {8.8, 8.8}}},
         81 - 25,
         8.4 * 8.4 - 5.6 * 5.6 + 0.02,
         "a loop around an island, whose corners are bevelled"},
    };
    for (const auto& [road, removed, under_road_m2, what] : cases) {
        const StitchResult hole = must(stitch_hole(lattice, slabs(road)));
        EXPECT_EQ(std::ranges::count(hole.removed_cells, 1), removed) << what;
        EXPECT_NEAR(stitched_area_m2(hole), removed - under_road_m2, 0.1) << what;
    }
}

TEST(StitchHole, CutsAlongTheRoadsEdgeAndMarksIt) {
    // The slab runs past the lattice at both ends, so only its two long edges cut the terrain.
    const StitchResult hole = must(stitch_hole(lattice, slabs({{{-20, 0.2}, {30, 2.7}}})));
    ASSERT_FALSE(hole.triangles.empty());
    constexpr int64_t cleaning_tolerance = 50;
    // The slab lies between 10.2 and 12.7 m from the low corner: the middle is at 114500 units and
    // each edge 12500 from it. Negative values are under the road.
    const auto past_edge = [](const StitchVertex& vertex) { return std::abs(vertex.point.y - 114500) - 12500; };
    for (const StitchTriangle& triangle : hole.triangles) {
        const auto [inmost, outmost] =
            std::minmax({past_edge(triangle[0]), past_edge(triangle[1]), past_edge(triangle[2])});
        // No triangle may reach clearly to both sides of the edge, or the edge would not be a cut.
        ASSERT_FALSE(inmost < -cleaning_tolerance && outmost > cleaning_tolerance);
        for (const StitchVertex& vertex : triangle)
            ASSERT_EQ(vertex.on_road_edge, std::abs(past_edge(vertex)) <= cleaning_tolerance);
    }
}

TEST(StitchHole, TakesTheCellsThatASnappedEdgeTouches) {
    // The edge at 0.003 m is 30 units above a cell border and snaps onto it, so it also touches
    // the row of cells below.
    const StitchResult hole = must(stitch_hole(lattice, slabs({{{0.2, 0.003}, {4.7, 2.7}}})));
    for (const StitchTriangle& triangle : hole.triangles) {
        for (const auto& [point, on_road_edge] : triangle) {
            // Looks at the points that the road's edge put on that border, and skips those at
            // multiples of a quarter side. Row 9 is the one just below it.
            if (point.y != 100000 || point.x % quarter_side == 0) continue;
            EXPECT_EQ(hole.removed_cells[9 * 30 + point.x / units_per_m], 1) << point.x;
        }
    }
    // 15 cells would be the slab's own 5 by 3, without the row below.
    EXPECT_GT(std::ranges::count(hole.removed_cells, 1), 15);
}

TEST(StitchHole, RefusesOnlyWhatItCannotCount) {
    EXPECT_TRUE(stitch_hole({.nx = 53686, .ny = 2}, {}));
    // One vertex across makes no cells, so the great length does not matter.
    EXPECT_TRUE(stitch_hole({.nx = 1, .ny = 900000}, {}));
    EXPECT_EQ(test::error_of(stitch_hole({.nx = 2, .ny = 53687}, {})),
              "spéciale invalide : boîte du terrain trop grande pour le trou cousu : 2 × 53687 m");
}

TEST(CleanOutline, SnapsThreadsCornersAndDropsSpecks) {
    // 49 snaps to 0 while 50 stays, and 10030 snaps to 10000. The edge back to (0, 50) then passes
    // about 18 units from (5000, 5000) and is led through it. The second shape, 300 units a side,
    // is a speck.
    const std::vector<Shape> shapes{{{{49, 50}, {12000, 50}, {10030, 10000}}},
                                    {{{20100, 100}, {20400, 100}, {20400, 400}}}};
    const std::vector<Shape> clean = must(clean_outline(shapes));
    ASSERT_EQ(clean.size(), 1u);
    Contour points = clean[0][0];
    // Sorting makes the comparison independent of the corner at which the outline starts.
    std::ranges::sort(points, {}, &StitchPoint::x);
    EXPECT_EQ(points, (Contour{{0, 50}, {5000, 5000}, {10000, 10000}, {12000, 50}}));
}

}  // namespace
}  // namespace marl::stage
