#include "marl-stage/corridor/point_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

/// A loop that crosses itself around the origin, then a jump that leaves columns of cells empty, then a second
/// pass through cells that the loop already holds.
std::vector<Vec3> crossing_points() {
    std::vector<Vec3> points;
    for (int step = 0; step < 120; ++step) {
        const double angle = step * 0.1;
        points.push_back({40 * std::sin(angle), 25 * std::sin(2 * angle) - 5, 0});
    }
    for (int step = 0; step < 10; ++step) points.push_back({300.0 + 3 * step, -70, 0});
    for (int step = 0; step < 60; ++step) points.push_back({-50.0 + 1.5 * step, 3.0 - 0.2 * step, 0});
    return points;
}

/// The definition: every point whose cell lies within the rings that `radius` needs, and one more.
std::vector<uint32_t> points_around(std::span<const Vec3> points, double x, double y, double radius) {
    const auto cell = [](double value) { return static_cast<int64_t>(std::floor(value / PointCells::cell_size)); };
    const int64_t rings = static_cast<int64_t>(std::ceil(radius / PointCells::cell_size)) + 1;
    std::vector<uint32_t> found;
    for (uint32_t i = 0; i < points.size(); ++i) {
        if (std::abs(cell(points[i].x) - cell(x)) <= rings && std::abs(cell(points[i].y) - cell(y)) <= rings) {
            found.push_back(i);
        }
    }
    return found;
}

TEST(PointCells, FindsThePointsOfEveryCellAroundInAscendingOrder) {
    const std::vector<Vec3> points = crossing_points();
    const PointCells cells(points);
    struct Query {
        double x, y, radius;
    };
    for (const auto [x, y, radius] : {Query{0, 0, 28}, Query{-33.5, 17, 5}, Query{39.9, -29.9, 0}, Query{310, -70, 1},
                                      Query{180, -40, 60}, Query{-500, 400, 30}, Query{0, -8.01, 300}}) {
        std::vector<uint32_t> found;
        for (const IndexRange& range : cells.around(x, y, radius)) {
            for (uint32_t i = range.first; i < range.end; ++i) found.push_back(i);
        }
        EXPECT_TRUE(std::ranges::is_sorted(found)) << x << ", " << y;
        EXPECT_EQ(found, points_around(points, x, y, radius)) << x << ", " << y << " within " << radius;
    }
    EXPECT_TRUE(PointCells(std::span<const Vec3>()).around(0, 0, 10).empty());
}

}  // namespace
}  // namespace marl::stage
