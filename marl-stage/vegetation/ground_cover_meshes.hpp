#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "marl-stage/vegetation/instances.hpp"

namespace marl::stage {

/// Ground cover is laid in bands along the road, from its centre line outwards.
inline constexpr size_t ground_cover_band_count = 7;
using BandScales = std::array<double, ground_cover_band_count>;

[[nodiscard]] constexpr BandScales in_all_bands(double scale) {
    BandScales scales{};
    scales.fill(scale);
    return scales;
}

struct GroundCoverMesh {
    std::string_view path;
    BandScales base_scale;
    double jitter;       ///< The scale varies by this share either way.
    double footprint_m;  ///< Radius at scale 1.
    CullRange cull;
    std::string_view material{};  ///< When not empty, replaces the mesh's own: it takes on the colour of the ground.
};

inline constexpr CullRange stone_cull{8000, 10000};
inline constexpr CullRange plant_cull{10000, 15000};

/// Stones, then grasses, then dead branches.
inline constexpr size_t first_grass_mesh = 3;
inline constexpr size_t first_branch_mesh = 8;

// clang-format off
inline constexpr std::array<GroundCoverMesh, 14> GROUND_COVER_MESHES{{
    {"/Game/Props/Rocks/SM_Stones_and_Pebbles_Pack_001", in_all_bands(0.91), 0.3, 0.2, stone_cull},
    {"/Game/Props/Rocks/SM_Stones_and_Pebbles_Pack_000", in_all_bands(1.1),  0.3, 0.2, stone_cull},
    {"/Game/Props/Rocks/SM_Stones_and_Pebbles_Pack_003", in_all_bands(1.26), 0.4, 0.2, stone_cull},

    {"/Game/Foliage/GroundCover/WildGrass/SM_WildGrass01", {1, 1, 1, 1, 3, 4.7, 5.7},     0.15, 0.47, plant_cull,
     "/Game/Foliage/GroundCover/WildGrass/Generated/MI_WildGrass01_RVT_WalesS4HafrenSouth"},
    {"/Game/Foliage/GroundCover/Ribwort/SM_Ribwort_01",    {1, 1, 1, 1.2, 1.2, 1.4, 1.7}, 0.15, 0.47, plant_cull,
     "/Game/Foliage/GroundCover/Ribwort/Generated/MI_Ribwort_RVT_WalesS4HafrenSouth"},
    {"/Game/Foliage/GroundCover/DryGrass09/SM_Drygrass09", in_all_bands(1.1),             0.25, 0.67, plant_cull},
    {"/Game/Foliage/GroundCover/Willow/SM_Willow_04a",     in_all_bands(1.1),             0.15, 0.72, plant_cull},
    {"/Game/Foliage/GroundCover/DryGrass06/SM_Drygrass06", in_all_bands(2),               0.35, 0.7,  plant_cull},

    {"/Game/Props/Nature/DeadBranchesqjuwd/SM_DeadBranchesqjuwd01", in_all_bands(7.7), 0.25, 0.15, plant_cull},
    {"/Game/Props/Nature/DeadBranchesqjuwd/SM_DeadBranchesqjuwd02", in_all_bands(7.7), 0.25, 0.15, plant_cull},
    {"/Game/Props/Nature/DeadBranchesqjuwd/SM_DeadBranchesqjuwd03", in_all_bands(7.7), 0.25, 0.15, plant_cull},
    {"/Game/Props/Nature/DeadBranchesqjuwd/SM_DeadBranchesqjuwd04", in_all_bands(7.7), 0.25, 0.15, plant_cull},
    {"/Game/Props/Nature/DeadBranchesqjuwd/SM_DeadBranchesqjuwd05", in_all_bands(7.7), 0.25, 0.15, plant_cull},
    {"/Game/Props/Nature/DeadBranchesqjuwd/SM_DeadBranchesqjuwd06", in_all_bands(7.7), 0.25, 0.15, plant_cull},
}};
// clang-format on

}  // namespace marl::stage
