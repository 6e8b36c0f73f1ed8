#pragma once

// Far away, the game draws a tree as one card cut from an atlas of its views: its impostor.

#include "marl-base/vec.hpp"
#include "marl-view/assets/game_assets.hpp"

namespace marl::view {

struct MeshSummary {
    std::vector<std::string> materials;          ///< Object paths, by slot.
    std::vector<std::vector<size_t>> lod_slots;  ///< For each level of detail, the slot of each section.
    double lowest_z = 0;                         ///< Of the most detailed level, in centimetres.
    double highest_z = 0;
};

struct ImpostorMaterial {
    std::shared_ptr<const GameTexture> base_colour;
    std::shared_ptr<const GameTexture> opacity_mask;
    std::shared_ptr<const GameTexture> normal;  ///< May be null.
    size_t slot = 0;
    size_t lod = 0;             ///< The level of detail that is drawn with that slot alone.
    double frames = 0;          ///< Views along each side of the atlas.
    double frame_uv_scale = 0;  ///< The share of its cell that a view fills.
    double mesh_size = 0;       ///< The side of the square that a view covers, in centimetres.
    Vec3 pivot;                 ///< The centre of the views, in centimetres.
};

/// None for a mesh without an impostor; an error for one whose colour or mask cannot be had.
[[nodiscard]] ViewResult<std::optional<ImpostorMaterial>> find_impostor_material(GameAssets& game,
                                                                                 const MeshSummary& mesh);

}  // namespace marl::view
