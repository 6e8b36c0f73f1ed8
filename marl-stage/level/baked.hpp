#pragma once

// The asset in which the game keeps a level's collision. The host's colliders stay in a stage, but squashed into a
// thin layer under its ground.

#include <limits>
#include <span>

#include "marl-stage/level/colliders.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// The export that holds the colliders. Its long arrays are blobs.
struct BakedData {
    size_t export_index = 0;
    uasset::ExportProps props;
};

[[nodiscard]] Result<BakedData> read_baked_data(const uasset::Asset& asset, const uasset::Schema& schema);

/// The host's mesh colliders are squashed between these heights, in metres.
inline constexpr float flat_layer_bottom_m = 306;
inline constexpr float flat_layer_top_m = 318;

struct HostCollisionSummary {
    FacingCounts facing;
    float height_min = std::numeric_limits<float>::max();  ///< of the mesh colliders, in metres
    float height_max = std::numeric_limits<float>::lowest();
    double collider_floor = std::numeric_limits<double>::max();  ///< lowest centre of a simple shape, in centimetres
    double flattened_top = flat_layer_top_m;                     ///< metres: nothing of the host will stand higher
};

[[nodiscard]] Result<HostCollisionSummary> read_host_collision(const BakedData& baked);

struct BakedDataSummary {
    size_t flattened = 0;      ///< the host's mesh colliders
    size_t simple_shapes = 0;  ///< the host's boxes, spheres and capsules that were moved
    size_t added = 0;          ///< our mesh colliders
    size_t trunks = 0;
    size_t vertices = 0;  ///< of our mesh colliders
    size_t triangles = 0;
};

/// Squashes the host's colliders and appends the stage's, whose materials the package must already import.
[[nodiscard]] Result<BakedDataSummary> replace_collision(BakedData& baked, const HostCollisionSummary& host,
                                                         std::span<const MeshCollider> colliders);

/// The packages of the materials that `colliders` use and that the host's baked data does not import.
[[nodiscard]] std::vector<std::string> missing_physical_materials(std::span<const MeshCollider> colliders);

/// A table that tells which colliders belong to which data layer, with what to say when it is not as expected.
struct StrideTable {
    std::string_view property;
    std::string_view absent;
    std::string_view without_none;
};

inline constexpr StrideTable mesh_strides{"DataLayerToMeshCollisionDataIndices", "strides absents",
                                          "pas de stride None"};
inline constexpr StrideTable simple_strides{"DataLayerToSimpleCollisionDataIndices",
                                            "strides des formes simples absents",
                                            "pas de stride None (formes simples)"};

/// Lists `count` colliders from `first` on as belonging to no data layer, that is, as always there.
[[nodiscard]] Result<> append_collider_run(Json& properties, const StrideTable& table, size_t first, size_t count);

}  // namespace marl::stage
