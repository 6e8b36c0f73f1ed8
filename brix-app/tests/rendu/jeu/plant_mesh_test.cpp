/*
 * Checks the packing of plant mesh levels into one binary file with its JSON description, and the
 * search for a mesh's screen sizes in bytes whose layout is not known beforehand.
 */
#include "brix-app/rendu/jeu/plant_mesh.hpp"

#include <gmock/gmock.h>

#include "marl-base/out.hpp"

namespace brix::app {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// All vertices are alike; the indices only serve to tell the first triangle, 1 2 3, from the
// second, 4 5 6.
uasset::MeshLod lod_of(std::vector<uasset::MeshSection> sections, size_t vertices = 1) {
    return {.sections = std::move(sections),
            .positions = std::vector<Vec3f>(vertices, {100, 200, 300}),
            .normals = std::vector<Vec3f>(vertices, {-2, 0.5f, 1}),
            .uvs = {std::vector<Vec2f>(vertices, {0.25f, 4})},
            .indices = {1, 2, 3, 4, 5, 6}};
}

TEST(PlantMesh, PacksWhatThePageCanDraw) {
    const PlantSlot slots[] = {{.is_foliage = true, .picture = 7}, {.is_impostor = true}};
    // Level 0 has too many vertices and level 1 holds nothing but an impostor, so only level 2 is
    // kept, under its own number. There, material 0xFFFFFFFF falls back to slot 0, the impostor is
    // dropped, indices 4 to 6 of a section run past the six available, and slot 2, which does not
    // exist, is drawn without a texture.
    const uasset::MeshLod lods[] = {
        lod_of({{0, 0, 1}}, 400'001),
        lod_of({{1, 0, 1}}),
        lod_of({{0xFFFFFFFF, 3, 1}, {1, 0, 1}, {0, 4, 1}, {2, 0, 1}}),
    };
    Bytes file;
    EXPECT_EQ(pack_plant_lods(lods, slots, file).text(),
              R"([{"lod":2,"off":0,"v":1,"i":6,"sections":[{"debut":0,"n":3,"tex":7,"feuille":true},)"
              R"({"debut":3,"n":3,"tex":null,"feuille":false}]}])");

    Bytes expected;
    put_bytes(expected, raw_bytes(std::array{1.0f, 3.0f, 2.0f}));
    // The normal's axes are swapped like the position's, then clamped to one and scaled by 127: -2
    // gives -127, 1 gives 127, and 0.5 gives 63.5, rounded to 64.
    put_bytes(expected, raw_bytes(std::array<int8_t, 4>{-127, 127, 64, 0}));
    put_bytes(expected, raw_bytes(std::array{0.25f, 4.0f}));
    put_bytes(expected, raw_bytes(std::array{4U, 5U, 6U, 1U, 2U, 3U}));
    EXPECT_EQ(file, expected);
}

TEST(PlantMesh, RecognisesScreenSizesAtAnyOffset) {
    const auto find = [](std::array<float, 8> values, size_t lod_count) {
        // Three bytes of filler put the values off any four-byte boundary.
        Bytes tail(3, 0xEE);
        for (const float value : values) {
            put_u32(tail, 1);
            put_f32(tail, value);
        }
        return find_screen_sizes(tail, lod_count);
    };
    EXPECT_THAT(find({1, 0.5f, 0.25f}, 4), ElementsAre(1, 0.5f, 0.25f, 0));
    // A third size where the mesh has two levels rules the match out, as do sizes that grow, one
    // that is too large, or none but zeros.
    EXPECT_THAT(find({1, 0.5f, 0.25f}, 2), IsEmpty());
    EXPECT_THAT(find({0.5f, 1}, 2), IsEmpty());
    EXPECT_THAT(find({17}, 2), IsEmpty());
    EXPECT_THAT(find({}, 2), IsEmpty());
}

}  // namespace
}  // namespace brix::app
