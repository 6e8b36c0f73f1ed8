/*
 * Checks how steep ground is split into bare rock, wooded banks and remaining ground, and how
 * clearing weights are chosen. The rock tests build a terraced slope from a list of drops, pass it
 * to the finder with or without a canopy raster, and count triangles or read vertex colours and
 * texture coordinates. The weight test puts a canopy and a photo over the same place to show which
 * one decides.
 */
#include "marl-stage/corridor/rock_faces.hpp"

#include <gtest/gtest.h>

#include "marl-stage/corridor/clearing.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {
namespace {

// One band is 1 m deep and 20 m wide: 20 squares of two triangles.
constexpr size_t triangles_per_band = 40;

/// Ground 20 m wide that falls eastwards by each of `drops` in turn, one metre at a time.
LayerMesh terraces(const std::vector<double>& drops) {
    // Vertices go in row by row, 21 for each x, which is the layout that triangulate_strip is told
    // to expect. Normals come last because they need the triangles.
    LayerMesh mesh;
    double z = 0;
    for (size_t x = 0; x <= drops.size(); ++x) {
        for (double y = 0; y <= 20; ++y) mesh.positions.push_back({static_cast<double>(x), y, z});
        if (x < drops.size()) z -= drops[x];
    }
    triangulate_strip(mesh, drops.size() + 1, 21, 0);
    for (const Vec3& sum : summed_face_normals(mesh)) mesh.normals.push_back(unit_vector(sum));
    return mesh;
}

FloatGrid canopy(const std::function<double(double, double)>& height) {
    return standin::raster_of({-5, -5}, {30, 30}, 1, height);
}

// The flat bands at both ends matter: without them, as with drops 3, 3, 3, the cliff has no ground
// around it and no rock is found.
TEST(RockFaces, GrowFromCliffsThatAreWideEnough) {
    const struct {
        std::vector<double> drops;
        size_t rock_bands;
        const char* why;
    } cases[] = {
        {{0, 1, 1, 1, 1, 1, 0}, 0, "steep, but nowhere a cliff"},
        {{0, 9, 0}, 0, "every vertex is on the border"},
        {{0, 2, 2, 0}, 2, "2.2 m deep"},
        {{3, 3, 3}, 0, "no ground around it"},
        {{0, 3, 3, 0.9, 0.9, 0.9, 0.9, 0}, 3, "a gentler slope turns to rock up to 3 m from the cliff"},
    };
    for (const auto& [drops, rock_bands, why] : cases) {
        const LayerMesh ground = terraces(drops);
        const RockFaces faces = find_rock_faces(ground, std::nullopt, std::nullopt);
        EXPECT_EQ(faces.rock.triangles.size() / triangles_per_band, rock_bands) << why;
        // Without a canopy no triangle may get lost or be counted twice: rock and remaining ground
        // add up to the input.
        EXPECT_EQ(faces.remaining.size() + faces.rock.triangles.size(), ground.triangles.size()) << why;
    }
}

TEST(RockFaces, AreBanksUnderTreesAndBlendAtEveryBorder) {
    const RockFaces faces = find_rock_faces(terraces({0, 3, 3, 3, 3, 0}),
                                            canopy([](double, double y) { return y > 10 ? 6 : 0; }), std::nullopt);
    ASSERT_FALSE(faces.rock.triangles.empty() || faces.bank.triangles.empty());
    // Returns the number of positions when the vertex is absent. The loop below uses that as its
    // test for membership, and the checked access in green_at throws on it.
    const auto vertex_at = [](const LayerMesh& mesh, Vec3 position) {
        return static_cast<size_t>(std::ranges::find(mesh.positions, position) - mesh.positions.begin());
    };
    // Reads bits 8 to 15 of the colour; the shift binds before the mask. The value is 255 on a
    // border and lower inside a face.
    const auto green_at = [&](const LayerMesh& mesh, Vec3 position) {
        return mesh.colours.at(vertex_at(mesh, position)) >> 8 & 0xFF;
    };
    EXPECT_EQ(green_at(faces.rock, {1, 2, 0}), 255u);
    EXPECT_EQ(green_at(faces.rock, {2, 2, -3}), 27u);
    EXPECT_EQ(green_at(faces.bank, {3, 18, -6}), 20u);
    for (size_t vertex = 0; vertex < faces.rock.positions.size(); ++vertex) {
        const Vec3 position = faces.rock.positions[vertex];
        if (vertex_at(faces.bank, position) < faces.bank.positions.size()) {
            EXPECT_EQ(green_at(faces.rock, position), 255u);
        }
    }

    // On a face that looks east, u runs north and v downhill, one repeat in 3.6 m.
    const Vec2 span =
        faces.rock.uv0.at(vertex_at(faces.rock, {2, 3, -3})) - faces.rock.uv0.at(vertex_at(faces.rock, {1, 2, 0}));
    // From (1, 2, 0) to (2, 3, -3) is 1 m north, and 1 m out with 3 m down, which makes sqrt(1 +
    // 9) along the slope.
    EXPECT_NEAR(span.x, 1 / 3.6, 1e-9);
    EXPECT_NEAR(span.y, std::sqrt(10.0) / 3.6, 1e-9);
}

TEST(ClearingWeight, AsksTheCanopyThenThePhoto) {
    const FloatGrid trees = canopy([](double, double) { return 2.75; });
    const ByteGrid photo{.cells = std::vector<uint8_t>(3 * 4, 90), .x0 = 0, .y0 = 0, .step = 100, .nx = 2, .ny = 2};
    // The canopy decides where it has data, although the photo covers this point too. At 240 the
    // photo alone answers, and past the reach of both the weight is 1, as with no data at all.
    EXPECT_DOUBLE_EQ(clearing_weight(trees, photo, 5, 5), 0.5);
    EXPECT_EQ(clearing_weight(trees, photo, 240, 240), 0);
    EXPECT_EQ(clearing_weight(trees, photo, 260, 260), 1);
    EXPECT_EQ(clearing_weight(std::nullopt, std::nullopt, 5, 5), 1);
}

}  // namespace
}  // namespace marl::stage
