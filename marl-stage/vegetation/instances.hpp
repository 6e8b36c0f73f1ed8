#pragma once

// What the stage scatters as instanced meshes (trees, ground cover, furniture), on its way to the level's writers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "marl-base/vec.hpp"
#include "marl-uasset/asset/static_mesh.hpp"

namespace marl::stage {

using uasset::MeshBounds;

/// One copy of a mesh, in stage-local metres.
struct PlacedInstance {
    double x = 0;
    double y = 0;
    double z = 0;       ///< Of its base, already sunk into the ground.
    double height = 0;  ///< The height wanted of a tree; 0 for anything else.
    size_t mesh = 0;    ///< Position in its producer's `MeshSet`.
    double scale = 1;
    double yaw = 0;        ///< Radians in the game's frame: the placement does not turn it further.
    Vec3 up{0, 0, 1};      ///< Unit vector in the stage's frame.
    size_t candidate = 0;  ///< For a tree, the position of the `TreeCandidate` that it came from.

    bool operator==(const PlacedInstance&) const = default;
    [[nodiscard]] Vec2 xy() const { return {x, y}; }
    [[nodiscard]] Vec3 position() const { return {x, y, z}; }
};

/// Instances fade out between these distances from the camera, in centimetres.
struct CullRange {
    int32_t start = 0;
    int32_t end = 0;
};

/// How the instanced component of one mesh is built.
struct HismSettings {
    size_t instances_per_leaf = 1;  ///< Of the cluster tree; 0 counts as 1.
    std::optional<CullRange> cull{};
    bool cast_shadow = true;
};

/// As many instances as make some 8192 vertices, which is what the engine aims at.
[[nodiscard]] constexpr size_t leaf_size_for(size_t vertex_count) {
    return std::clamp<size_t>(8192 / std::max<size_t>(vertex_count, 1), 1, 1024);
}

struct InstancedMesh {
    std::string path;                       ///< Of the mesh's package.
    std::optional<std::string> material{};  ///< The package of a material that replaces the mesh's own.
    MeshBounds bounds{};
    HismSettings settings{};
};

/// The meshes of one kind of instance, by `PlacedInstance::mesh`.
using MeshSet = std::vector<InstancedMesh>;

}  // namespace marl::stage
