/*
 * Adds the ground of two stages: a master material with instances below it, placeholder and
 * satellite textures, a streaming virtual texture and one terrain tile. The packages refer to each
 * other by path, through constants shared by the functions, so their order within add_ground is
 * free. add_ground_layers later changes the parent of some of these instances, so add_ground must
 * run before it.
 */
#include "marl-base/out.hpp"
#include "marl-uasset/asset/ground_colour.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/material.hpp"
#include "standin/game/static_mesh.hpp"
#include "standin/game/texture.hpp"

namespace standin {
namespace {

using uasset::BlockFormat;

const std::string wales = "/Game/Environments/WalesS4HafrenSouth/";
const std::string alsace = "/Game/Environments/AlsaceS4Saverne/";
const std::string master_material = "/Game/Props/MasterMaterials/M_Ground";
const std::string mask_placeholder = "/Game/Props/MasterMaterials/VT_Placeholder_M";
const std::string normal_placeholder = "/Game/Props/MasterMaterials/VT_Placeholder_N";
// Built from `wales`, which must stay above it: constants of one source file are initialised from
// top to bottom.
const std::string terrain_material = wales + "TerrainMaterialInstances/MI_Terrain9MatBlend1024";
const std::string road_material = wales + "GravelMaterial/MI_WalesS4HafrenSouthGravelRoad1";

/// An instance that has shaders of its own, which a child must not carry.
Package ground_material(std::string path) {
    // The only static switch of the instance, turned on; the scalars and textures are ordinary
    // parameters.
    const Json wet = Json::object({{"ParameterInfo", parameter_info("Puddles (B)")}, {"Value", true}});
    const Json properties = Json::object({
        {"Parent", asset(master_material)},
        {"bHasStaticPermutationResource", true},
        {"ScalarParameterValues",
         Json::array({parameter("Wetness (S)", 0.25), parameter("TileSize(meters) (S)", 1024.0)})},
        {"TextureParameterValues", Json::array({parameter("Normal (T2d)", asset(normal_placeholder)),
                                                parameter("MasksB (T2d)", asset(mask_placeholder)),
                                                parameter("Puddles (T2d)", asset(mask_placeholder)),
                                                parameter("MasksA (T2d)", asset(mask_placeholder))})},
        {"StaticParametersRuntime", Json::object({{"StaticSwitchParameters", Json::array({wet})}})},
    });
    // The native part is 8 + 8 + 2 + 96 = 114 bytes and is kept apart from the properties.
    Bytes native;
    put_u64(native, 0);
    put_u64(native, 0x300'0000'0001);
    put_u16(native, 0);
    put_bytes(native, Bytes(96, 0x5D));
    return simple_asset(std::move(path), "MaterialInstanceConstant", properties, native_bytes(std::move(native)));
}

void add_materials(Game& game) {
    game.add(simple_asset(master_material, "Material"));
    // The type of the list is deduced from its elements, which must all be std::string. That is
    // why the plain literals are wrapped.
    for (const std::string& path : {
             terrain_material,
             road_material,
             wales + "GravelMaterialInstances/MI_HafrenSouthGravelRoadside1024",
             alsace + "AsphaltMaterial/MI_SaverneAsphalt3",
             alsace + "AsphaltMaterial/MI_SaverneAsphalt3SideFirstChildInner",
             alsace + "AsphaltMaterialInstances/MI_SaverneAsphalt3Side1024Outer",
             std::string("/Game/Props/WalesProps/WalRockfaces/MI_HafrenNorthRockface1Track0103"),
             std::string("/Game/Props/WalesProps/WalRockfaces/MI_HafrenNorthEmbankmentTrack0103"),
         }) {
        game.add(ground_material(path));
    }
}

Package placeholder(const std::string& path, BlockFormat format) {
    // Both placeholders show this same picture and differ in path and block format. The size comes
    // from the picture, so the package and its tiles agree.
    const uasset::MipLevel picture = checkers(0xFFFF00FF, 0xFF000000);
    return virtual_texture_package(path, "Texture2D", picture.size,
                                   uasset::write_vt_built_data(picture.pixels, picture.size, format).value());
}

/// Without its 190 MB of tiles, which no program reads.
Package streaming_virtual_texture() {
    const uasset::VtLayout layout = uasset::ground_colour_layout();
    // There must be one hash for each chunk of the layout, so the count is taken from
    // `chunk_sizes`. All of them are equal.
    const std::vector<uasset::VtChunkHash> hashes(layout.chunk_sizes.size(), {0x5A});
    // The header describes the full layout and the chunk sizes are passed on, but the list of
    // chunk data is empty.
    return virtual_texture_package(
        wales + "VirtualTextures/SVT_WalesS4HafrenSouth", "VirtualTexture2D", uasset::ground_colour_size,
        {uasset::write_vt_header(layout, {0.05f, 0.04f, 0.01f, 1}, hashes), {}}, layout.chunk_sizes);
}

void add_textures(Game& game) {
    game.add(placeholder(mask_placeholder, BlockFormat::Bc3));
    game.add(placeholder(normal_placeholder, BlockFormat::Bc5));
    // Six halvings of 4096 leave 64, and so do five of 2048 below: both textures keep the same
    // largest mip outside the streamed ones.
    game.add(texture_package(wales + "TerrainMaterial/T_HafrenSouthSat_B",
                             {.format = BlockFormat::Bc1, .width = 4096, .height = 4096, .streamed_mips = 6}));
    game.add(texture_package(wales + "TerrainMaterial/T_HafrenSouthSat_N",
                             {.format = BlockFormat::Bc5, .width = 2048, .height = 2048, .streamed_mips = 5}));
    game.add(streaming_virtual_texture());
}

/// It has two levels of detail, and two materials in another order than a stage's tiles.
Package terrain_tile() {
    // A slab 10000 units square and 40 thick with its top at height 0. It serves as both levels of
    // detail, which therefore have the same shape.
    const uasset::MeshLod slab = box_lod({-5000, -5000, -40}, {5000, 5000, 0});
    return mesh_package(
        wales + "GeneratedSplits/SM_WalesS4HafrenSouthTrack0501_Terrain_0",
        {.lods = {slab, slab}, .materials = {{"Road", asset(road_material)}, {"Ground", asset(terrain_material)}}});
}

}  // namespace

void add_ground(Game& game) {
    add_materials(game);
    add_textures(game);
    game.add(terrain_tile());
}

}  // namespace standin
