#include "marl-stage/corridor/lattice.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/axis.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {
namespace {

/// The definition: a vertex is marked when it lies within half the road's width plus the margin of an axis point.
std::vector<uint8_t> marked_by_definition(const Lattice& lattice, const Axis& axis, double margin_m) {
    std::vector<uint8_t> marks(lattice.vertex_count());
    for (size_t row = 0; row < lattice.ny; ++row) {
        for (size_t column = 0; column < lattice.nx; ++column) {
            for (size_t point = 0; point < axis.points.size(); ++point) {
                const Vec2 away = lattice.position(column, row) - axis.points[point].xy();
                const double radius = axis.width[point] / 2 + margin_m;
                if (dot(away, away) <= radius * radius) marks[lattice.index(column, row)] = 1;
            }
        }
    }
    return marks;
}

TEST(Lattice, MarksTheVerticesNearTheAxisAtAnyThreadCount) {
    // A winding road that leaves the lattice on three sides, over more rows than one thread's band.
    std::vector<Vec3> points;
    for (double x = -30; x <= 330; x += 3) points.push_back({x, 150 + 120 * std::sin(x / 45), 0});
    const Axis axis = Axis::build(standin::route_along(points));
    const Lattice lattice{.x0 = 0.5, .y0 = 20, .nx = 301, .ny = 250};
    for (const double margin_m : {0.0, 7.5}) {
        const std::vector<uint8_t> expected = marked_by_definition(lattice, axis, margin_m);
        ASSERT_GT(std::ranges::count(expected, 1), 1000);
        for (const size_t threads : {1, 5}) {
            set_worker_count(threads);
            EXPECT_EQ(mark_near_axis(lattice, axis, margin_m), expected) << threads << " threads, " << margin_m << " m";
        }
        set_worker_count(0);
    }
}

}  // namespace
}  // namespace marl::stage
