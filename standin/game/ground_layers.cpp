/*
 * Gives five ground materials a look of their own by putting a new parent between each and its
 * former place in the chain. add_texture paints a surface and adds it as a package, and dress
 * stores the values in the new parent and points the material at it. The materials must already be
 * in the game, so add_ground and add_game_cell come first.
 */
#include "marl-base/format.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/material.hpp"
#include "standin/game/surface.hpp"

namespace standin {
namespace {

const std::string environments = "/Game/Environments/";
const std::string wales = environments + "WalesS4HafrenSouth/";

// clang-format off
constexpr SurfaceLook asphalt {"Asphalt",    {0x484848, 0x58585A}, 16, 16, {2600, 0.016, 0.013, {0x38383A, 0x8A8884}}, false, 128, 2};
constexpr SurfaceLook gravel  {"Gravel",     {0x7C705E, 0xA0947E},  8,  8, {1100, 0.035, 0.025, {0x6A6256, 0xD0C8B8}}, false, 128, 2};
constexpr SurfaceLook roadside{"Roadside",   {0x665A46, 0x8E8068},  8,  8, { 500, 0.045, 0.032, {0x5C564C, 0xC0B8A6}}, false, 128, 2};
constexpr SurfaceLook grass   {"WildGrass",  {0x36481E, 0x586C30},  4,  4, {2400, 0.070, 0.010, {0x3A5220, 0x92A652}}};
constexpr SurfaceLook earth   {"DryDirt",    {0x5A4832, 0x8A7454},  4,  4, { 260, 0.030, 0.022, {0x54483A, 0xA89A82}}};
constexpr SurfaceLook litter  {"LeafLitter", {0x302818, 0x4A4424},  4,  4, {1300, 0.050, 0.026, {0x443418, 0x96783E}}};
constexpr SurfaceLook rock    {"CliffRock",  {0x56524C, 0xA29E94},  3,  7, { 200, 0.035, 0.020, {0x4A4642, 0x9A968C}}};
// clang-format on

/// Returns its path.
std::string add_texture(Game& game, const SurfaceLook& look) {
    // Each call adds a package, so a look should be passed once: a second call would add the same
    // path again. `grass` becomes "/Game/Environments/Surfaces/T_WildGrass_B".
    const std::string path = format("{}Surfaces/T_{}_B", environments, look.name);
    game.add(surface_package(path, look, paint_surface(look)));
    return path;
}

/// The material inherits `values` from a new parent of its own.
void dress(Game& game, const std::string& material, MaterialInstance values) {
    // For a material ".../MI_SaverneAsphalt3" the chain becomes MI_SaverneAsphalt3,
    // MI_SaverneAsphalt3Base, M_Ground.
    const std::string base = material + "Base";
    // The material must exist and have an export, as neither is checked. Its other properties stay
    // as they are. The pointer from `find` is used up before `add`, which may move the packages.
    game.find(material)->exports.front().properties.set("Parent", asset(base));
    values.parent = "/Game/Props/MasterMaterials/M_Ground";
    game.add(material_package(base, values));
}

}  // namespace

void add_ground_layers(Game& game) {
    dress(game, environments + "AlsaceS4Saverne/AsphaltMaterial/MI_SaverneAsphalt3",
          {.textures = {{"Base_TexColor", add_texture(game, asphalt)}},
           .scalars = {{"BaseTiling", 0.5}},
           .vectors = {{"Base_Tint", {1, 1, 1.0625}}}});
    dress(
        game, wales + "GravelMaterial/MI_WalesS4HafrenSouthGravelRoad1",
        {.textures = {{"Layer1_BaseColor", add_texture(game, gravel)}}, .vectors = {{"Layer1Color", {1, 0.95, 0.9}}}});
    dress(game, wales + "GravelMaterialInstances/MI_HafrenSouthGravelRoadside1053",
          {.textures = {{"Layer1_BaseColor", add_texture(game, roadside)}}});

    MaterialInstance terrain;
    // Raised in the first statement of the loop and read in the second, so a texture and its size
    // share a number. Rock is Material1 with size 5, grass Material2 with 2, litter Material3 with
    // 2.5 and earth Material4 with 3; reordering the list renumbers them.
    int number = 0;
    for (const auto& [look, size_m] : {std::pair{rock, 5.0}, {grass, 2.0}, {litter, 2.5}, {earth, 3.0}}) {
        terrain.textures.emplace_back(format("Material{}Color", ++number), add_texture(game, look));
        terrain.scalars.emplace_back(format("Material{}Size", number), size_m);
    }
    dress(game, wales + "TerrainMaterialInstances/MI_Terrain9MatBlend1053", terrain);
}

}  // namespace standin
