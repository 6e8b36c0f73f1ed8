#pragma once

// The stage's ground as the game's baked collision wants it.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "marl-base/grid.hpp"
#include "marl-stage/corridor/ground_grid.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {

/// What the tyres feel. Colliders come in this order.
enum class PhysicalMaterial : uint8_t { Gravel, Grass, Tarmac, Rock };

[[nodiscard]] std::string_view physical_material_package(PhysicalMaterial material);

struct MeshCollider {
    std::vector<Vec3f> positions;  ///< game x, height and game y, in metres
    std::vector<Triangle> triangles;
    PhysicalMaterial material = PhysicalMaterial::Gravel;
};

/// Cuts the ground into colliders of one material, one square of 100 m and 20,000 triangles at most.
/// The rasters tell bare rock from a steep slope under trees.
[[nodiscard]] std::vector<MeshCollider> collision_materials(const GroundGrid& ground, const GamePlacement& placement,
                                                            const std::optional<FloatGrid>& vegetation,
                                                            const std::optional<ByteGrid>& ortho);

/// Reported for the host's collision and for ours: the game only stands on one side, so both must mostly agree.
struct FacingCounts {
    uint64_t up = 0;
    uint64_t down = 0;

    /// A triangle that is upright, degenerate or out of range counts as neither.
    void add(const MeshCollider& collider);
};

}  // namespace marl::stage
