/*
 * Sorts the ground's triangles by material and by square of the plan, then turns every group into
 * small meshes that carry their own vertex lists. `collision_materials` drives this: `material_of`
 * and `group_of` build the key of each triangle, and `make_collider` renumbers the vertices of
 * each chunk. One index table, as long as the ground's vertex list, is shared by all the chunks,
 * so each call must hand it back blank. `FacingCounts::add` stands apart and reads finished
 * colliders, relying on their height being in `y`.
 */
#include "marl-stage/level/colliders.hpp"

#include <algorithm>
#include <map>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/clearing.hpp"

namespace marl::stage {
namespace {

constexpr double square_side_m = 100;
constexpr size_t max_collider_triangles = 20'000;
constexpr double min_rock_slope_deg = 60;
constexpr uint32_t unused_vertex = UINT32_MAX;

// The defaulted comparison goes through the fields in order, so the map in `collision_materials`
// runs by material first, then column, then row. Moving `material` down would break the order in
// which the colliders come out.
struct GroupKey {
    PhysicalMaterial material = PhysicalMaterial::Gravel;
    int32_t column = 0;
    int32_t row = 0;

    auto operator<=>(const GroupKey&) const = default;
};

PhysicalMaterial material_of(const GroundGrid& ground, size_t triangle, const std::optional<FloatGrid>& vegetation,
                             const std::optional<ByteGrid>& ortho) {
    // The surface class wins over the slope: a steep triangle of the road stays gravel or tarmac,
    // and the rasters are not consulted for it.
    if (ground.classes[triangle] == SurfaceClass::Unpaved) return PhysicalMaterial::Gravel;
    if (ground.classes[triangle] == SurfaceClass::Paved) return PhysicalMaterial::Tarmac;
    const TriangleFacts facts = triangle_slope(ground.mesh.positions, ground.mesh.triangles[triangle]);
    // The slope is tested first, so the rasters are sampled for steep triangles alone. A slope of
    // exactly 60 degrees already counts as steep.
    const bool is_bare_rock =
        facts.slope >= min_rock_slope_deg &&
        clearing_weight(vegetation, ortho, facts.centroid.x, facts.centroid.y) >= open_ground_weight;
    return is_bare_rock ? PhysicalMaterial::Rock : PhysicalMaterial::Grass;
}

// The centroid picks the square, so a triangle belongs to one group whole and may stick out over
// the edge. Rounding goes down, not towards zero: a centroid at x = 250, y = -30 gives column 2,
// row -1. Truncation would merge the squares on both sides of zero.
GroupKey group_of(PhysicalMaterial material, std::span<const Vec3> positions, const Triangle& corners) {
    const Vec3 centre = positions[corners[0]] / 3 + positions[corners[1]] / 3 + positions[corners[2]] / 3;
    return {material, floor_to<int32_t>(centre.x / square_side_m), floor_to<int32_t>(centre.y / square_side_m)};
}

/// `local_index` has an entry for each of `positions`; all are unused, before and after.
MeshCollider make_collider(PhysicalMaterial material, std::span<const Vec3> positions,
                           std::span<const Triangle> triangles, const GamePlacement& placement,
                           std::vector<uint32_t>& local_index) {
    MeshCollider collider{.triangles = {triangles.begin(), triangles.end()}, .material = material};
    for (Triangle& triangle : collider.triangles) {
        for (uint32_t& vertex : triangle) {
            // The size before the push is the new vertex's index. Triangles {7, 9, 4} and {4, 9,
            // 12} become {0, 1, 2} and {2, 1, 3}, with four positions instead of six.
            if (local_index[vertex] == unused_vertex) {
                local_index[vertex] = static_cast<uint32_t>(collider.positions.size());
                const Vec3 metres = placement.to_game_point(positions[vertex]) / cm_per_m;
                collider.positions.push_back(narrow(Vec3{metres.x, metres.z, metres.y}));
            }
            vertex = local_index[vertex];
        }
    }
    // The reset walks the source triangles, because those of the collider hold local indexes by
    // now. It touches the entries in use and not the whole table, so its cost follows the chunk.
    for (const Triangle& triangle : triangles) {
        for (const uint32_t vertex : triangle) local_index[vertex] = unused_vertex;
    }
    return collider;
}

}  // namespace

std::string_view physical_material_package(PhysicalMaterial material) {
    constexpr std::string_view packages[] = {
        "/Game/Data/Gameplay/PhysicalMaterials/PM_SurfaceGravelHard",
        "/Game/Data/Gameplay/PhysicalMaterials/PM_SurfaceGrassWales",
        "/Game/Data/Gameplay/PhysicalMaterials/PM_SurfaceTarmacSmooth",
        "/Game/Data/Gameplay/PhysicalMaterials/PM_WallRock",
    };
    // The table is indexed by the enumerator's value, so a new material needs its package at the
    // same rank.
    return packages[std::to_underlying(material)];
}

std::vector<MeshCollider> collision_materials(const GroundGrid& ground, const GamePlacement& placement,
                                              const std::optional<FloatGrid>& vegetation,
                                              const std::optional<ByteGrid>& ortho) {
    const LayerMesh& mesh = ground.mesh;
    std::map<GroupKey, std::vector<Triangle>> groups;
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const PhysicalMaterial material = material_of(ground, i, vegetation, ortho);
        groups[group_of(material, mesh.positions, mesh.triangles[i])].push_back(mesh.triangles[i]);
    }

    std::vector<MeshCollider> colliders;
    std::vector<uint32_t> local_index(mesh.positions.size(), unused_vertex);
    for (const auto& [key, triangles] : groups) {
        // A group of 45,000 triangles gives chunks of 20,000, 20,000 and 5,000. Vertices on the
        // border between two chunks are stored in both.
        for (size_t first = 0; first < triangles.size(); first += max_collider_triangles) {
            const auto chunk =
                std::span(triangles).subspan(first, std::min(max_collider_triangles, triangles.size() - first));
            colliders.push_back(make_collider(key.material, mesh.positions, chunk, placement, local_index));
        }
    }
    return colliders;
}

void FacingCounts::add(const MeshCollider& collider) {
    constexpr float least_double_area = 0.0001F;
    for (const Triangle& triangle : collider.triangles) {
        if (std::ranges::max(triangle) >= collider.positions.size()) continue;
        const Vec3f first = collider.positions[triangle[0]];
        // The `y` of the cross product is twice the triangle's area seen from above, signed by its
        // winding. Corners (0, 0, 0), (0, 0, 1), (1, 0, 0) give +1 and count as up; swapping the
        // last two gives -1.
        const float facing = cross(collider.positions[triangle[1]] - first, collider.positions[triangle[2]] - first).y;
        up += facing > least_double_area;
        down += facing < -least_double_area;
    }
}

}  // namespace marl::stage
