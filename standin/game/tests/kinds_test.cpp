/*
 * Cooks meshes and textures in memory, opens them through a Garage and checks the native data that
 * comes back. Positions and sizes are spelled out as numbers, so a change to the order or width of
 * a written field shows up here.
 */
#include <gmock/gmock.h>

#include "marl-uasset/asset/static_mesh_tail.hpp"
#include "marl-uasset/tests/asset/garage.hpp"
#include "standin/game/static_mesh.hpp"
#include "standin/game/texture.hpp"

namespace standin {
namespace {

using test::must;
using testing::ElementsAre;

// Gives the bytes that follow the properties of the first export of the class; at(0) throws when
// there is none.
Bytes native_data(uasset::Garage& garage, std::string_view package, std::string_view type) {
    const uasset::Asset asset = garage.open(package);
    return must(asset.read_properties(garage.schema, asset.exports_of_class(type).at(0))).trailing;
}

TEST(AssetKinds, AMeshServesAsATemplateAndFacesOutwards) {
    uasset::Garage garage{{mesh_package("/Game/SM_Box_0", {.lods = {box_lod({-1, -1, -1}, {1, 1, 1})},
                                                           .materials = {{"Wood", asset("/Game/M_Wood")}}})}};
    const Bytes native = native_data(garage, "/Game/SM_Box_0", "StaticMesh");
    const auto mesh = must(uasset::read_static_mesh(native));
    // A corner lies √3 ≈ 1.73 from the centre, which a smooth outward normal yields in full. The
    // normal of a single face would give just 1, and an inward one a negative number.
    for (size_t i = 0; i < 8; ++i) EXPECT_GT(dot(mesh.lods[0].normals.at(i), mesh.lods[0].positions.at(i)), 1);
    const auto tail = must(uasset::parse_mesh_tail(ByteView(native).subspan(mesh.tail_offset()), 1));
    // A negative index points to an import, here the material outside the package.
    EXPECT_LT(tail.static_materials.at(0).material, 0);
}

TEST(AssetKinds, ATextureRepeatsItsPatternInEveryMip) {
    const Texture icon{.width = 18, .height = 2, .pattern = checkers(0x04030201, 0), .has_mips = false};
    const Package floor = texture_package(
        "/Game/T_Floor", {.format = uasset::BlockFormat::Bc1, .width = 64, .height = 64, .streamed_mips = 2});
    // Sides 64, 32, 16, 8, 4, 2 and 1 make seven mips. Bc1 takes 8 bytes a block: 16 × 16 blocks
    // are 2048 bytes, 8 × 8 are 512, and the last mip still fills one block.
    ASSERT_EQ(floor.bulk_map.size(), 7);
    EXPECT_EQ(floor.bulk_map[1].offset, 2048);
    EXPECT_EQ(floor.bulk.size(), 2048 + 512);
    EXPECT_EQ(floor.bulk_map[6].size, 8);

    uasset::Garage garage{{texture_package("/Game/T_Icon", icon)}};
    const Bytes native = native_data(garage, "/Game/T_Icon", "Texture2D");
    // Skips 32 bytes up to the platform data, then its 16 zero bytes and three numbers of 4 bytes.
    Cursor cursor{native, 60};
    EXPECT_EQ(must(cursor.read_fstring("format")), "PF_B8G8R8A8");
    using Words = std::array<uint32_t, 3>;
    // The first mip stored, the number of mips, and the mip's index in the bulk map.
    EXPECT_THAT(must(cursor.read<Words>("mips")), ElementsAre(0, 1, 0));
    const auto pixels = must(cursor.read<std::array<uint32_t, 36>>("pixels"));
    // Pixel 35 is column 17 of the second row, which repeats column 1 of the 16-pixel pattern. Red
    // and blue have changed places.
    EXPECT_THAT((Words{pixels[7], pixels[8], pixels[35]}), ElementsAre(0x04010203, 0, 0x04010203));
    EXPECT_THAT(must(cursor.read<Words>("sides")), ElementsAre(18, 2, 1));
}

TEST(AssetKinds, AVirtualTextureWrapsItsBuiltData) {
    const auto built = must(write_vt_built_data(checkers(0, 1).pixels, 16, uasset::BlockFormat::Bc3));
    uasset::Garage garage{{virtual_texture_package("/Game/VT", "Texture2D", 16, built)}};
    const Bytes native = native_data(garage, "/Game/VT", "Texture2D");
    EXPECT_EQ(load<uint64_t>(&native[24]), native.size() - 32);
    // Leaves out the 32 bytes before the built data and the 8 of the closing name.
    EXPECT_EQ(to_bytes(ByteView(native).subspan(32, native.size() - 40)), built.header);
    EXPECT_EQ(to_bytes(ByteView(native).last(8)), Bytes(8));
}

}  // namespace
}  // namespace standin
