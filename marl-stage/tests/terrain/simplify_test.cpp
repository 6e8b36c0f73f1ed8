#include "marl-stage/terrain/simplify.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace marl::stage {
namespace {

constexpr uint32_t side = 48;  ///< vertices a side of the test's ground, 1 m apart

/// Rolling ground, gentle enough that much of it simplifies away, but not all.
Vec3 ground_vertex(uint32_t vertex) {
    const double x = vertex % side;
    const double y = vertex / side;
    return {x, y, 2 * std::sin(x / 9) * std::cos(y / 7)};
}

/// The cells of the ground as triangles, each vertex `v` given the index `v * spread + offset`.
std::vector<Triangle> ground_triangles(uint32_t spread, uint32_t offset) {
    std::vector<Triangle> triangles;
    const auto index = [&](uint32_t column, uint32_t row) { return (row * side + column) * spread + offset; };
    for (uint32_t row = 0; row + 1 < side; ++row) {
        for (uint32_t column = 0; column + 1 < side; ++column) {
            triangles.push_back({index(column, row), index(column + 1, row), index(column + 1, row + 1)});
            triangles.push_back({index(column, row), index(column + 1, row + 1), index(column, row + 1)});
        }
    }
    return triangles;
}

VertexSource spread_vertices(uint32_t spread, uint32_t offset) {
    return {.position = [=](uint32_t i) { return ground_vertex((i - offset) / spread); },
            .normal =
                [](uint32_t) {
                    return Vec3{0, 0, 1};
                },
            .is_locked = [=](uint32_t i) { return (i - offset) / spread % 7 == 0; }};
}

// Vertices numbered close together and far apart take two ways to their numbering, which must agree: the order in
// which the simplifier meets them decides its triangles.
TEST(SimplifyRegion, GivesTheSameTrianglesHoweverTheVerticesAreNumbered) {
    const std::vector<Triangle> close = simplify_region(ground_triangles(1, 0), spread_vertices(1, 0), {0, 0}, 0.05f);
    ASSERT_FALSE(close.empty());
    EXPECT_LT(close.size(), ground_triangles(1, 0).size() / 2);

    for (const auto& [spread, offset] : {std::pair{1u, 5'000'000u}, std::pair{1000u, 0u}, std::pair{1000u, 17u}}) {
        std::vector<Triangle> apart =
            simplify_region(ground_triangles(spread, offset), spread_vertices(spread, offset), {0, 0}, 0.05f);
        for (Triangle& triangle : apart) {
            for (uint32_t& vertex : triangle) vertex = (vertex - offset) / spread;
        }
        EXPECT_EQ(apart, close) << "spread " << spread << ", offset " << offset;
    }
}

TEST(SimplifyRegion, OfNothingIsNothing) {
    EXPECT_TRUE(simplify_region({}, spread_vertices(1, 0), {0, 0}, 0.05f).empty());
}

}  // namespace
}  // namespace marl::stage
