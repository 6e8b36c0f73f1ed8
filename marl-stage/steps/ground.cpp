#include "marl-stage/packages/host.hpp"
#include "marl-stage/steps/steps.hpp"

namespace marl::stage::steps {
namespace {

TileCounts count_tiles(std::span<const Tile> tiles) {
    TileCounts counts{.tiles = tiles.size()};
    for (const Tile& tile : tiles) counts.vertices += tile.geometry.positions.size();
    return counts;
}

}  // namespace

Result<> shape_ground(StageBuild& build) {
    build.axis = Axis::build(build.route);
    MARL_TRY(build.ground, build_stage_ground(build.axis, build.route.terrain));

    const GroundGrid& grid = build.ground.grid;
    build.report.ground_z_min = grid.z_min;
    build.report.ground_z_max = grid.z_max;
    build.report.ground_vertices = grid.mesh.positions.size();
    build.report.ground_triangles = grid.mesh.triangles.size();
    return {};
}

Result<> cut_ground_tiles(StageBuild& build) {
    build.tiles = rock_and_tiles(build.ground, build.placement, build.route.vegetation, build.route.ortho);
    for (size_t i = 0; i < build.tiles.tiles.size(); ++i) {
        build.tile_mesh_names.push_back(stage_tile_mesh_path(build.id, i));
    }
    build.report.main_tiles = count_tiles(build.tiles.tiles);
    return {};
}

Result<> raise_far_land(StageBuild& build) {
    build.rings = build_far_land(build.route, build.ground.terrain.grid, build.placement, build.id);
    for (const FarRing& ring : build.rings) build.report.rings.push_back({ring.name, count_tiles(ring.tiles)});
    return {};
}

}  // namespace marl::stage::steps
