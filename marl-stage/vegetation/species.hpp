#pragma once

// The game's trees, and which of them stands for a tree of a given kind and height.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "marl-retouche/edit_list.hpp"

namespace marl::stage {

enum class TreeSpecies : uint8_t { Blackmaple, Silverbirch, Blackpine, Spruce, Larch };

struct TreeMesh {
    std::string_view path;
    TreeSpecies species;
};

inline constexpr std::array<TreeMesh, 12> TREE_MESHES{{
    {"/Game/Foliage/Trees/Blackmaple/SM_Blackmaple01", TreeSpecies::Blackmaple},
    {"/Game/Foliage/Trees/Blackmaple/SM_Blackmaple02", TreeSpecies::Blackmaple},
    {"/Game/Foliage/Trees/Blackmaple/SM_Blackmaple03", TreeSpecies::Blackmaple},
    {"/Game/Foliage/Trees/Blackmaple/SM_Blackmaple06", TreeSpecies::Blackmaple},
    {"/Game/Foliage/Trees/Silverbirch/SM_Silverbirch01", TreeSpecies::Silverbirch},
    {"/Game/Foliage/Trees/Silverbirch/SM_Silverbirch11", TreeSpecies::Silverbirch},
    {"/Game/Foliage/Trees/Blackpine/SM_Blackpine10", TreeSpecies::Blackpine},
    {"/Game/Foliage/Trees/Blackpine/SM_Blackpine03", TreeSpecies::Blackpine},
    {"/Game/Foliage/Trees/Blackpine/SM_Blackpine04", TreeSpecies::Blackpine},
    {"/Game/Foliage/Trees/Spruce/SM_Spruce01", TreeSpecies::Spruce},
    {"/Game/Foliage/Trees/Spruce/SM_Spruce06", TreeSpecies::Spruce},
    {"/Game/Foliage/Trees/Larch/SM_Larch02", TreeSpecies::Larch},
}};

/// Metres from the pivot to the top of each of `TREE_MESHES`.
using TreeHeights = std::array<double, TREE_MESHES.size()>;

struct MeshChoice {
    size_t mesh = 0;  ///< Row of `TREE_MESHES`.
    double scale = 1;
};

/// A species of the mix that grows in a class of the forest raster. `draw` is in [0, 1).
[[nodiscard]] TreeSpecies draw_species(uint8_t forest_class, double draw);

/// Any mesh of the species that needs little scaling to reach `height_m`; failing that, the one that needs least.
[[nodiscard]] MeshChoice draw_mesh(TreeSpecies species, double height_m, const TreeHeights& mesh_heights, double draw);

/// Of the meshes that may stand for an essence of the edit list, the one that needs least scaling.
[[nodiscard]] MeshChoice mesh_for_essence(retouche::Essence essence, double height_m, const TreeHeights& mesh_heights);

}  // namespace marl::stage
