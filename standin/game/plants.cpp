/*
 * Adds the plants, stones and dead branches of the game's levels, with their textures and
 * materials. `add_plants` first has `add_materials` paint each look and add a material for each
 * slot of a folder. It then builds every model at three levels of detail, and trees get a flat
 * impostor as a fourth. The painted pictures are kept until the end, because the impostors are
 * baked from them. Models, materials and textures refer to one another by path, so the names built
 * here have to agree.
 */
#include <map>

#include "standin/game/contents.hpp"
#include "standin/game/impostor.hpp"
#include "standin/game/material.hpp"
#include "standin/game/plant_shapes.hpp"
#include "standin/game/static_mesh.hpp"
#include "standin/game/surface.hpp"

namespace standin {
namespace {

using enum PlantShape;

// One mesh to be made. Its folder must be a key of `matters_by_folder`, since the lookups there
// throw when it is missing.
struct PlantModel {
    std::string folder;  ///< Under "/Game/". The materials lie there too.
    std::string name;
    PlantShape shape;
    // In metres; the impostor's frame converts the height to centimetres.
    PlantSize size;
};

// The order matters in two ways. A model's position is its seed, so a row put in the middle
// reshapes all those after it: "SM_WildGrass01" has seed 15. And the first tree of a folder is the
// one whose impostor views the others share.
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

// clang-format off
constexpr SurfaceLook brown_bark   {"Bark",         {0x241C14, 0x5E5040}, 8, 2, {}, false, 64, 4};
// The name of a look becomes that of its texture, here "T_BirchBark", so no two looks may share
// one.
constexpr SurfaceLook birch_bark   {"BirchBark",    {0x4C4842, 0xC4C0B6}, 2, 8, {}, false, 64, 4};
constexpr SurfaceLook stone        {"Stone",        {0x46423C, 0x7E7A70}, 4, 4, {}, false, 32};
constexpr SurfaceLook maple_leaves {"MapleLeaves",  {0x223814, 0x3A5420}, 1, 1, {330, 0.085, 0.060, {0x18300E, 0x567A2A}}, true, 64, 4};
constexpr SurfaceLook birch_leaves {"BirchLeaves",  {0x30481A, 0x4C6426}, 1, 1, {350, 0.075, 0.050, {0x284214, 0x728E36}}, true, 64, 4};
constexpr SurfaceLook pine_needles {"PineNeedles",  {0x182C18, 0x2E4626}, 1, 1, {380, 0.180, 0.024, {0x122412, 0x486838}}, true, 64, 4};
constexpr SurfaceLook fir_needles  {"SpruceNeedles",{0x122414, 0x263E22}, 1, 1, {190, 0.340, 0.036, {0x0C1E10, 0x3A5C34}, 0.3}, true, 64, 4};
constexpr SurfaceLook larch_needles{"LarchNeedles", {0x263C18, 0x425A26}, 1, 1, {190, 0.300, 0.032, {0x1E3614, 0x628038}, 0.3}, true, 64, 4};
constexpr SurfaceLook green_blade  {"GreenBlade",   {0x344E1A, 0x5E7C30}, 4, 1, {}, false, 32};
constexpr SurfaceLook dry_blade    {"DryBlade",     {0x5E562C, 0x94864E}, 4, 1, {}, false, 32};
// clang-format on

struct Matter {
    // Names both the slot in the mesh and the material: "Bark" leads to "MI_Bark" in the plant's
    // folder.
    std::string slot;
    // The address also serves as the key of `Pictures`, so folders that point to one look share
    // its picture.
    const SurfaceLook* look;
};

/// The materials of a folder's plants, in the order of their slots.
const std::map<std::string_view, std::vector<Matter>> matters_by_folder = {
    {"Foliage/Trees/Blackmaple", {{"Bark", &brown_bark}, {"Leaves", &maple_leaves}}},
    {"Foliage/Trees/Silverbirch", {{"Bark", &birch_bark}, {"Leaves", &birch_leaves}}},
    {"Foliage/Trees/Blackpine", {{"Bark", &brown_bark}, {"Leaves", &pine_needles}}},
    {"Foliage/Trees/Spruce", {{"Bark", &brown_bark}, {"Leaves", &fir_needles}}},
    {"Foliage/Trees/Larch", {{"Bark", &brown_bark}, {"Leaves", &larch_needles}}},
    {"Props/Rocks", {{"Stone", &stone}}},
    {"Foliage/GroundCover/WildGrass", {{"Leaves", &green_blade}}},
    {"Foliage/GroundCover/Ribwort", {{"Leaves", &green_blade}}},
    {"Foliage/GroundCover/DryGrass09", {{"Leaves", &dry_blade}}},
    {"Foliage/GroundCover/Willow", {{"Bark", &brown_bark}, {"Leaves", &birch_leaves}}},
    {"Foliage/GroundCover/DryGrass06", {{"Leaves", &dry_blade}}},
    {"Props/Nature/DeadBranchesqjuwd", {{"Bark", &brown_bark}}},
};

/// The host level's own versions of two materials, which take on the colour of its ground, and their parents.
constexpr std::pair<const char*, const char*> ground_tinted_materials[] = {
    {"/Game/Foliage/GroundCover/WildGrass/Generated/MI_WildGrass01_RVT_WalesS4HafrenSouth",
     "/Game/Foliage/GroundCover/WildGrass/MI_Leaves"},
    {"/Game/Foliage/GroundCover/Ribwort/Generated/MI_Ribwort_RVT_WalesS4HafrenSouth",
     "/Game/Foliage/GroundCover/Ribwort/MI_Leaves"},
};

// The parent of all the materials with a painted surface; those tinted by the ground have it
// through their own parent.
constexpr const char* plant_master = "/Game/Foliage/MasterMaterials/M_Plant";
constexpr const char* impostor_master = "/Game/Foliage/MasterMaterials/M_Impostor";

// One level of detail for each entry, the finest first, as `add_impostor` bakes from the front
// one. A tuft has five blades to a side, so its levels have 50, 30 and 20.
constexpr uint32_t sides_by_lod[] = {10, 6, 4};
/// The side of an impostor's views, in tree heights: room for a crown seen from above at a slant.
constexpr double impostor_margin = 1.1;

using Pictures = std::map<const SurfaceLook*, uasset::MipLevel>;

// For example, "Props/Rocks" and "Stone" give "/Game/Props/Rocks/MI_Stone". Meshes and materials
// both take their paths from here, which keeps them in step.
std::string material_path(std::string_view folder, std::string_view name) {
    return format("/Game/{}/MI_{}", folder, name);
}

// Returns the picture of every look in use, for baking. The masters are added as plain assets that
// the instances can name as their parent.
Pictures add_materials(Game& game) {
    game.add(simple_asset(plant_master, "Material"));
    game.add(simple_asset(impostor_master, "Material"));
    Pictures pictures;
    for (const auto& [folder, matters] : matters_by_folder) {
        for (const auto& [slot, look] : matters) {
            const std::string texture = format("/Game/Foliage/Textures/T_{}", look->name);
            // Six folders use `brown_bark`, but it is painted and its texture added only the first
            // time. The assignment in the call stores the picture while handing it on.
            if (!pictures.contains(look))
                game.add(surface_package(texture, *look, pictures[look] = paint_surface(*look)));
            // The parameter depends on the look: a cut-out picture carries its opacity along with
            // the colour, others only a colour.
            game.add(material_package(material_path(folder, slot),
                                      {plant_master, {{look->cut_out ? "ColorOpacity" : "BaseColor", texture}}}));
        }
    }
    // These set nothing but their parent, which is one of the "MI_Leaves" added by the loop above.
    for (const auto& [material, parent] : ground_tinted_materials) game.add(material_package(material, {parent}));
    return pictures;
}

/// The views of one tree, which serve all those of its folder.
void add_atlas(Game& game, const std::string& folder, const ImpostorAtlas& atlas) {
    // The number of views goes into the material because its shader has to find them in the atlas.
    MaterialInstance material{.parent = impostor_master, .scalars = {{"FramesXY", impostor_views}}};
    // Adds one picture as a texture and notes it in the material. The parameter names the path and
    // decides on SRGB, so it is moved away only in the last statement.
    const auto add = [&](std::string parameter, const uasset::MipLevel& picture, uasset::BlockFormat encoding) {
        const std::string path = format("/Game/{}/T_Impostor_{}", folder, parameter);
        game.add(texture_package(path, {.format = encoding,
                                        .width = picture.size,
                                        .height = picture.size,
                                        .pattern = picture,
                                        .has_mips = false,
                                        .properties = Json::object({{"SRGB", parameter == "BaseColor"}})}));
        material.textures.emplace_back(std::move(parameter), path);
    };
    add("BaseColor", atlas.colour, uasset::BlockFormat::Bc1);
    // Mask and normals are data rather than colours, so they go without SRGB. Bc5 keeps two
    // channels, enough for a normal whose third can be worked out.
    add("OpacityMask", atlas.mask, uasset::BlockFormat::Bc1);
    add("Normal", atlas.normal, uasset::BlockFormat::Bc5);
    // This has to follow the three calls above, which fill in the material's textures.
    game.add(material_package(material_path(folder, "Impostor"), material));
}

/// Gives a tree a last level of detail, with a material slot of its own.
void add_impostor(Game& game, const PlantModel& model, const Pictures& pictures, Mesh& mesh) {
    const double height_cm = 100 * model.size.height;
    // A square around the middle of the tree. At 19.7 m the height is 1970 cm, the centre lies at
    // 985 and the side is 2167.
    const ImpostorFrame frame{{0, 0, height_cm / 2}, impostor_margin * height_cm};
    const std::string shared = material_path(model.folder, "Impostor");
    // The shared material doubles as the sign that the folder's atlas exists. Only the first tree
    // gets past this check, and its views are shown for the later ones too.
    if (!game.find(shared)) {
        std::vector<Skin> skins;
        // The skins follow the order of the slots, as the mesh's sections do.
        for (const auto& [slot, look] : matters_by_folder.at(model.folder))
            skins.push_back({&pictures.at(look), look->repeats});
        add_atlas(game, model.folder, bake_impostor(mesh.lods.front(), skins, frame));
    }
    // Each tree needs an instance of its own for its size. "SM_Blackmaple02", 13 m tall, shows the
    // shared views at a side of 1430 and a pivot of 650.
    const std::string own = material_path(model.folder, "Impostor_" + model.name);
    game.add(material_package(own, {.parent = shared,
                                    .scalars = {{"Default Mesh Size", frame.side}},
                                    .vectors = {{"Pivot Offset", {0, 0, frame.centre.z}}}}));
    // The card's material index is the number of slots so far, so the card must come before the
    // slot is appended. A tree with bark and leaves gets index 2.
    mesh.lods.push_back(impostor_card(frame, static_cast<uint32_t>(mesh.materials.size())));
    mesh.materials.push_back({"Impostor", asset(own)});
}

}  // namespace

void add_plants(Game& game) {
    // This comes first because the impostors need both the pictures and the masters.
    const Pictures pictures = add_materials(game);
    uint32_t seed = 0;
    for (const PlantModel& model : plant_models) {
        Mesh mesh{.lods = {}, .materials = {}};
        // All levels of a model use the same seed, so that they keep their shape when one replaces
        // another.
        for (const uint32_t sides : sides_by_lod) mesh.lods.push_back(plant_lod(model.shape, model.size, seed, sides));
        // Slots go in the order of the sections: wood or stone first, then leaves.
        for (const Matter& matter : matters_by_folder.at(model.folder)) {
            mesh.materials.push_back({matter.slot, asset(material_path(model.folder, matter.slot))});
        }
        // Only trees get the fourth level; ground cover, stones and branches end at the third.
        if (model.folder.starts_with("Foliage/Trees/")) add_impostor(game, model, pictures, mesh);
        game.add(mesh_package(format("/Game/{}/{}", model.folder, model.name), std::move(mesh)));
        ++seed;
    }
}

}  // namespace standin
