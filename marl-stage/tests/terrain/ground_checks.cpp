/*
 * Measures faults in a finished stage's ground by walking over its triangles and keeping the worst
 * value with its place. The road checks look up heights in an index of road or collision
 * triangles, and the value used where the index finds nothing decides whether a miss is ignored or
 * counts as infinitely bad. The terrain checks are strict near the road and more lenient where the
 * terrain has been simplified. Tile borders are compared across levels of detail, from vertices
 * collected in parallel.
 */
#include "marl-stage/tests/terrain/ground_checks.hpp"

#include <algorithm>
#include <map>

#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/corridor/numbering.hpp"
#include "marl-stage/terrain/cover.hpp"
#include "marl-stage/terrain/tile_lods.hpp"

namespace marl::stage {
namespace {

/// Simplifying can leave a triangle whose corners lie on one line. It is dropped, and its edges, open as they now are,
/// still lie on each other to within this.
constexpr double hairline_m = 1e-6;

using Edge = std::array<Vec3, 2>;

// The projection is clamped to the edge, so a point beyond an end is measured to that end and not
// to the endless line.
bool lies_on(Vec3 point, const Edge& edge) {
    const Vec3 along = edge[1] - edge[0];
    const double t = clamp(dot(point - edge[0], along) / dot(along, along), 0, 1);
    return length(point - mix(edge[0], edge[1], t)) < hairline_m;
}

/// Whether an edge that runs the other way takes up each quarter of this one.
bool is_met(const Edge& edge, std::span<const Edge> others) {
    // The samples are the middles of the four quarters. Each may be met by a different edge, so
    // one long edge passes against two shorter ones that together cover it.
    return std::ranges::all_of(std::array{0.125, 0.375, 0.625, 0.875}, [&](double t) {
        return std::ranges::any_of(others, [&](const Edge& other) {
            // The direction test must come first: an edge of no length gives 0 there and so never
            // reaches the division by its squared length in lies_on.
            return dot(other[1] - other[0], edge[1] - edge[0]) < 0 && lies_on(mix(edge[0], edge[1], t), other);
        });
    });
}

/// The vertices of the earthworks are all kept, so simplified triangles reach no further in than their outermost cells.
bool is_simplified(const Axis& axis, Vec2 point) {
    // No road within the search range means that the point is far out, hence simplified. The last
    // metre of the earthworks already counts as simplified, because triangles from outside reach
    // into the outermost cells.
    const auto road = axis.closest(point.x, point.y, axis.max_width / 2 + earthworks_extent_m);
    return !road || road->past_edge() > earthworks_extent_m - 1;
}

// Exact comparison works for the middle of a rim edge, since both of its ends share the coordinate
// and halving their sum gives it back. An edge that merely touches the rim with one end has its
// middle inside.
bool is_on_rim(const Lattice& lattice, Vec2 point) {
    const Vec2 last = lattice.position(lattice.nx - 1, lattice.ny - 1);
    return point.x == lattice.x0 || point.y == lattice.y0 || point.x == last.x || point.y == last.y;
}

/// For each level of detail, the vertices on the tile's four sides, in game space.
std::vector<std::vector<Vec3>> border_vertices(const Tile& tile) {
    std::vector<std::vector<Vec3>> levels;
    for (const uasset::MeshLod& lod : build_lods(tile.geometry)) {
        auto& border = levels.emplace_back();
        for (const Vec3f& position : lod.positions) {
            // Positions are relative to the tile's centre, so a side lies at exactly half the
            // size. A vertex that is off by a rounding error would not be collected.
            if (std::max(std::abs(position.x), std::abs(position.y)) == tile.size / 2)
                border.push_back(widen(position) + tile.centre);
        }
    }
    return levels;
}

}  // namespace

Worst longest_open_edge(const StageGround& ground, const Axis& axis) {
    const LayerMesh& mesh = ground.terrain.mesh;
    std::vector<uint64_t> edges;
    for (const Triangle& triangle : mesh.triangles) {
        // Edges keep their direction. Two neighbouring triangles that face the same way run along
        // their shared edge in opposite directions.
        for (size_t i = 0; i < 3; ++i) edges.push_back(pair_key(triangle[i], triangle[(i + 1) % 3]));
    }
    std::ranges::sort(edges);

    const RoadTriangleIndex road(ground.terrain.grid, ground.road);
    std::vector<Edge> open;
    for (const uint64_t edge : edges) {
        // Rotating by 32 bits swaps the two vertex numbers, so the edge from 3 to 7 looks for the
        // one from 7 to 3. The search needs the sorted list.
        if (std::ranges::binary_search(edges, std::rotl(edge, 32))) continue;
        const Edge ends{mesh.positions[edge >> 32], mesh.positions[edge & UINT32_MAX]};
        const Vec2 middle = (ends[0] + ends[1]).xy() / 2;
        if (!road.surface_at(middle) && !is_on_rim(ground.terrain.grid, middle)) open.push_back(ends);
    }

    // A second pass, because is_met needs the complete list of open edges. An edge cannot meet
    // itself, as it does not run against its own direction.
    Worst worst;
    for (const Edge& edge : open) {
        const Vec2 middle = (edge[0] + edge[1]).xy() / 2;
        // Being met excuses an edge in simplified terrain alone. Within the earthworks an open
        // edge counts even if others cover it, which is how a T-junction shows.
        if (!is_simplified(axis, middle) || !is_met(edge, open)) worst.note(length(edge[1] - edge[0]), middle);
    }
    return worst;
}

size_t count_flat_or_flipped(const StageGround& ground, const Axis& axis) {
    size_t count = 0;
    for (const LayerMesh* mesh : ground.road.all()) {
        for (const Triangle& triangle : mesh->triangles) count += face_normal(mesh->positions, triangle).z <= 0;
    }
    const LayerMesh& terrain = ground.terrain.mesh;
    for (const Triangle& triangle : terrain.triangles) {
        const double area = face_normal(terrain.positions, triangle).z;
        // A flipped triangle counts anywhere, but one with no area seen from above counts only
        // where the terrain is not simplified.
        count += area < 0 || (area == 0 && !is_simplified(axis, centroid_of(terrain.positions, triangle).xy()));
    }
    return count;
}

Worst terrain_above_carriageway(const StageGround& ground) {
    // Naming just these two meshes leaves the other road layers empty, so terrain above them is
    // not measured.
    const RoadMeshes carriageways{.road = ground.road.road, .asphalt = ground.road.asphalt};
    const RoadTriangleIndex index(ground.terrain.grid, carriageways);
    const LayerMesh& terrain = ground.terrain.mesh;
    Worst worst;
    const auto check = [&](Vec3 point) {
        // Off the carriageway the height is taken as infinite, the difference becomes minus
        // infinity and nothing is noted.
        worst.note(point.z - index.surface_at(point.xy()).value_or(infinity), point.xy());
    };
    for (const Vec3& position : terrain.positions) check(position);
    // The centroid catches a triangle that rises through the road although its corners all lie
    // outside it or below it.
    for (const Triangle& triangle : terrain.triangles) check(centroid_of(terrain.positions, triangle));
    return worst;
}

Worst collision_off_carriageway(const StageGround& ground) {
    const RoadMeshes collision{.road = ground.grid.mesh};
    const RoadTriangleIndex index(ground.terrain.grid, collision);
    Worst worst;
    for (const LayerMesh* mesh : {&ground.road.road, &ground.road.asphalt}) {
        for (const Triangle& triangle : mesh->triangles) {
            const Vec3 point = centroid_of(mesh->positions, triangle);
            // Here a miss gives plus infinity, so a piece of carriageway without collision under
            // its centroid becomes the worst value.
            worst.note(std::abs(point.z - index.surface_at(point.xy()).value_or(infinity)), point.xy());
        }
    }
    return worst;
}

Worst tile_border_mismatch(std::span<const Tile> tiles) {
    std::vector<std::vector<std::vector<Vec3>>> borders(tiles.size());
    // Each worker writes to its own slot of a vector that already has its full size, so no lock is
    // needed.
    parallel_for(tiles.size(), [&](size_t i) { borders[i] = border_vertices(tiles[i]); });

    Worst worst;
    for (size_t one = 0; one < tiles.size(); ++one) {
        for (size_t other = 0; other < tiles.size(); ++other) {
            const Vec3 apart = tiles[other].centre - tiles[one].centre;
            // Tiles that share a side have centres exactly one size apart. This drops the tile
            // itself, at 0, and diagonal neighbours, at 1.41 sizes.
            if (length(apart.xy()) != tiles[one].size) continue;
            const size_t axis = apart.x != 0 ? 0 : 1;
            // The finest level of one tile is held against each level of the other. Both orders of
            // a pair come up, so each side takes its turn.
            for (const Vec3& point : borders[one].front()) {
                // Keeps the points on the shared side: with centres at 10000 and 30000, those at
                // 20000.
                if (point[axis] != tiles[one].centre[axis] + apart[axis] / 2) continue;
                for (const std::vector<Vec3>& level : borders[other]) {
                    double nearest = infinity;
                    for (const Vec3& match : level) nearest = min_of(nearest, length(match - point));
                    worst.note(nearest, point.xy());
                }
            }
        }
    }
    return worst;
}

}  // namespace marl::stage
