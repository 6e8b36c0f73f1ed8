/*
 * Looks for a material slot that has some level of detail to itself and whose chain of parents
 * ends in M_Impostor, then turns its parameters into an ImpostorMaterial. The test on the mesh
 * comes first because it needs no file, while looking up a material may open several packages.
 * Materials and textures both come through the caches in GameAssets.
 */
#include "marl-view/assets/impostor.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-view/assets/materials.hpp"
#include "marl-view/assets/textures.hpp"

namespace marl::view {
namespace {

constexpr size_t atlas_side = 1024;
constexpr double default_frames = 8;
constexpr double max_frames = 64;
constexpr double min_frame_uv_scale = 0.1;
constexpr double max_mesh_size_cm = 20000;

std::optional<size_t> lod_drawn_only_with(const MeshSummary& mesh, size_t slot) {
    for (size_t lod = 0; lod < mesh.lod_slots.size(); ++lod) {
        const auto& slots = mesh.lod_slots[lod];
        // An empty level must be passed over, as all_of holds for no elements and would match any
        // slot. With levels {0}, {}, {0, 1}, {1, 1}, slot 1 gets level 3.
        if (!slots.empty() && std::ranges::all_of(slots, [&](size_t used) { return used == slot; })) return lod;
    }
    return std::nullopt;
}

ViewResult<ImpostorMaterial> read_impostor(GameAssets& game, const MaterialParameters& material,
                                           const MeshSummary& mesh) {
    const auto colour_path = material.textures.find("BaseColor");
    if (!colour_path) return refuse("pas de BaseColor");
    const auto mask_path = material.textures.find("OpacityMask");
    if (!mask_path) return refuse("pas d'OpacityMask");

    ImpostorMaterial impostor;
    MARL_TRY(impostor.base_colour, resolve_texture(game, *colour_path, atlas_side));
    MARL_TRY(impostor.opacity_mask, resolve_texture(game, *mask_path, atlas_side));
    if (const auto normal_path = material.textures.find("Normal")) {
        // Any failure to read the normal map becomes null here, while the two textures above end
        // the call with their error.
        impostor.normal = resolve_texture(game, *normal_path, atlas_side).value_or(nullptr);
    }

    const auto& scalars = material.scalars;
    const double height = mesh.highest_z - mesh.lowest_z;
    impostor.frames = clamp(scalars.find("FramesXY").value_or(default_frames), 1, max_frames);
    impostor.frame_uv_scale = clamp(scalars.find("Frame UV Scale").value_or(1), min_frame_uv_scale, 1);
    // The clamp also covers a flat mesh: with no parameter and a height of 0, the size becomes 1.
    impostor.mesh_size = clamp(scalars.find("Default Mesh Size").value_or(height), 1, max_mesh_size_cm);
    const auto pivot = material.vectors.find("Pivot Offset").value_or(LinearColour{0, 0, mesh.highest_z / 2});
    impostor.pivot = {pivot[0], pivot[1], pivot[2]};
    return impostor;
}

}  // namespace

ViewResult<std::optional<ImpostorMaterial>> find_impostor_material(GameAssets& game, const MeshSummary& mesh) {
    for (size_t slot = 0; slot < mesh.materials.size(); ++slot) {
        const auto lod = lod_drawn_only_with(mesh, slot);
        if (!lod) continue;
        const MaterialParameters& material = material_parameters(game, mesh.materials[slot]);
        // The chain has at least one entry, since walk_parents records the first package before it
        // can fail.
        if (!material.chain.back().ends_with("/M_Impostor")) continue;

        MARL_TRY(auto impostor, read_impostor(game, material, mesh));
        impostor.slot = slot;
        impostor.lod = *lod;
        return impostor;
    }
    return std::nullopt;
}

}  // namespace marl::view
