#include <set>

#include "standin/game/contents.hpp"
#include "standin/game/plant_shapes.hpp"
#include "standin/game/static_mesh.hpp"

namespace standin {
namespace {

using enum PlantShape;

struct PlantModel {
    std::string folder;  ///< Under "/Game/". The materials lie there too.
    std::string name;
    PlantShape shape;
    PlantSize size;
};

const PlantModel plant_models[] = {
    {"Foliage/Trees/Blackmaple", "SM_Blackmaple01", Broadleaf, {19.7, 6.0}},
    {"Foliage/Trees/Blackmaple", "SM_Blackmaple02", Broadleaf, {13.0, 4.6}},
    {"Foliage/Trees/Blackmaple", "SM_Blackmaple03", Broadleaf, {13.3, 4.0}},
    {"Foliage/Trees/Blackmaple", "SM_Blackmaple06", Broadleaf, {22.1, 6.5}},
    {"Foliage/Trees/Silverbirch", "SM_Silverbirch01", Broadleaf, {18.2, 3.4}},
    {"Foliage/Trees/Silverbirch", "SM_Silverbirch11", Broadleaf, {10.2, 2.2}},
    {"Foliage/Trees/Blackpine", "SM_Blackpine10", Pine, {22.8, 4.8}},
    {"Foliage/Trees/Blackpine", "SM_Blackpine03", Pine, {15.5, 3.8}},
    {"Foliage/Trees/Blackpine", "SM_Blackpine04", Pine, {9.0, 2.7}},
    {"Foliage/Trees/Spruce", "SM_Spruce01", Spruce, {22.6, 4.2}},
    {"Foliage/Trees/Spruce", "SM_Spruce06", Spruce, {11.5, 2.6}},
    {"Foliage/Trees/Larch", "SM_Larch02", Spruce, {18.9, 3.2}},

    {"Props/Rocks", "SM_Stones_and_Pebbles_Pack_000", Pebbles, {0.03, 0.2}},
    {"Props/Rocks", "SM_Stones_and_Pebbles_Pack_001", Pebbles, {0.025, 0.2}},
    {"Props/Rocks", "SM_Stones_and_Pebbles_Pack_003", Pebbles, {0.04, 0.18}},
    {"Foliage/GroundCover/WildGrass", "SM_WildGrass01", Tuft, {0.18, 0.4}},
    {"Foliage/GroundCover/Ribwort", "SM_Ribwort_01", Rosette, {0.22, 0.35}},
    {"Foliage/GroundCover/DryGrass09", "SM_Drygrass09", Tuft, {0.6, 0.55}},
    {"Foliage/GroundCover/Willow", "SM_Willow_04a", Bush, {1.3, 0.7}},
    {"Foliage/GroundCover/DryGrass06", "SM_Drygrass06", Tuft, {0.45, 0.6}},
    {"Props/Nature/DeadBranchesqjuwd", "SM_DeadBranchesqjuwd01", DeadBranch, {0.020, 0.14}},
    {"Props/Nature/DeadBranchesqjuwd", "SM_DeadBranchesqjuwd02", DeadBranch, {0.025, 0.12}},
    {"Props/Nature/DeadBranchesqjuwd", "SM_DeadBranchesqjuwd03", DeadBranch, {0.015, 0.10}},
    {"Props/Nature/DeadBranchesqjuwd", "SM_DeadBranchesqjuwd04", DeadBranch, {0.030, 0.15}},
    {"Props/Nature/DeadBranchesqjuwd", "SM_DeadBranchesqjuwd05", DeadBranch, {0.020, 0.09}},
    {"Props/Nature/DeadBranchesqjuwd", "SM_DeadBranchesqjuwd06", DeadBranch, {0.025, 0.13}},
};

/// The host level's own versions of two materials, which take on the colour of its ground.
constexpr const char* ground_tinted_materials[] = {
    "/Game/Foliage/GroundCover/WildGrass/Generated/MI_WildGrass01_RVT_WalesS4HafrenSouth",
    "/Game/Foliage/GroundCover/Ribwort/Generated/MI_Ribwort_RVT_WalesS4HafrenSouth",
};

constexpr uint32_t sides_by_lod[] = {10, 6, 4};

std::vector<std::string> slot_names(PlantShape shape) {
    if (shape == Pebbles) return {"Stone"};
    if (shape == DeadBranch) return {"Bark"};
    if (shape == Tuft || shape == Rosette) return {"Leaves"};
    return {"Bark", "Leaves"};
}

}  // namespace

void add_plants(Game& game) {
    std::set<std::string> materials(std::begin(ground_tinted_materials), std::end(ground_tinted_materials));
    uint32_t seed = 0;
    for (const PlantModel& model : plant_models) {
        Mesh mesh{.lods = {}, .materials = {}};
        for (const uint32_t sides : sides_by_lod) mesh.lods.push_back(plant_lod(model.shape, model.size, seed, sides));
        for (const std::string& slot : slot_names(model.shape)) {
            const std::string material = format("/Game/{}/MI_{}", model.folder, slot);
            materials.insert(material);
            mesh.materials.push_back({slot, asset(material)});
        }
        game.add(mesh_package(format("/Game/{}/{}", model.folder, model.name), std::move(mesh)));
        ++seed;
    }
    for (const std::string& material : materials) game.add(simple_asset(material, "MaterialInstanceConstant"));
}

}  // namespace standin
