#pragma once

// One of the game's static meshes as the page draws it: in metres with y up, in arrays that it uploads as they are.

#include "brix-app/rendu/jeu/plant_materials.hpp"
#include "marl-uasset/asset/static_mesh.hpp"

namespace brix::app {

struct PlantSource {
    std::string_view path;
    std::string_view kind;        ///< "arbre" or "plante".
    std::string_view material{};  ///< When not empty, replaces the mesh's first.
};

struct PlantModel {
    Json description;  ///< An element of the kit's "modeles".
    Bytes mesh_file;
};

/// Fails only on a mesh that cannot be read: what is wrong with its materials goes to the kit's errors.
[[nodiscard]] view::ViewResult<PlantModel> convert_plant_mesh(view::GameAssets& game, view::KitPictures& kit,
                                                              const PlantSource& source);

/// Appends each level that the page can use to `file` (positions, normals, UVs, indices), and returns the "lods" that
/// tell where they lie. The sections of an impostor's slot are left out.
[[nodiscard]] Json pack_plant_lods(std::span<const uasset::MeshLod> lods, std::span<const PlantSlot> slots,
                                   Bytes& file);

/// The screen size at which the game takes each level, or none. Their place in a mesh's tail varies with what precedes
/// them, so they are recognised by their shape.
[[nodiscard]] std::vector<float> find_screen_sizes(ByteView tail, size_t lod_count);

}  // namespace brix::app
