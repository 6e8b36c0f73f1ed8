/*
 * Turns a route into the stage's axis, ground, tiles and far land, and starts two slow jobs on the
 * way. shape_ground leaves the terrain mesh being finished in one future, which take_terrain
 * collects; begin_ground_photo leaves the photo in another. Both jobs read the build's records by
 * reference, so those records must stay where they are, unchanged, until the results are taken.
 */
#include <future>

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

Result<> shape_ground(const StageInputs& inputs, Axis& axis, StageGround& ground, TerrainFinish& finish,
                      StageReport& report) {
    axis = Axis::build(inputs.route);
    MARL_TRY(StageGroundDraft draft, draft_stage_ground(axis, inputs.route.terrain));
    ground = std::move(draft.ground);
    // Moved before the job starts, because the job refers to the draft in `finish`; the local one
    // is gone when this function returns.
    finish.draft = std::move(draft.terrain);
    // On the caller's thread, in "tuiles", when no other can start. What it reads stays in place until it is done.
    finish.mesh =
        std::async(std::launch::async | std::launch::deferred,
                   [&grid = ground.terrain.grid, &draft = finish.draft] { return finish_terrain(grid, draft); });

    const GroundGrid& grid = ground.grid;
    report.ground_z_min = grid.z_min;
    report.ground_z_max = grid.z_max;
    report.ground_vertices = grid.mesh.positions.size();
    report.ground_triangles = grid.mesh.triangles.size();
    return {};
}

Result<> take_terrain(TerrainFinish& finish, StageGround& ground) {
    // Waits for the job, or runs it here if it was deferred. It also empties the future, so this
    // works once for each shape_ground.
    MARL_TRY(ground.terrain.mesh, finish.mesh.get());
    // The job reads the draft until `get` returns, so its memory can be released no earlier.
    finish.draft = {};
    return {};
}

Result<> cut_ground_tiles(const StageInputs& inputs, const StageGround& ground, const GamePlacement& placement,
                          MainTiles& tiles, StageReport& report) {
    TileSet cut = rock_and_tiles(ground, placement, inputs.route.vegetation, inputs.route.ortho);
    tiles.tiles = std::move(cut.tiles);
    tiles.bounds = cut.bounds;
    // Name i belongs to tile i. Names are appended, so the pairing needs `mesh_names` to be empty
    // on entry.
    for (size_t i = 0; i < tiles.tiles.size(); ++i) tiles.mesh_names.push_back(stage_tile_mesh_path(inputs.id, i));
    report.main_tiles = count_tiles(tiles.tiles);
    return {};
}

Result<> raise_far_land(const StageInputs& inputs, const StageGround& ground, const GamePlacement& placement,
                        std::vector<FarRing>& rings, StageReport& report) {
    rings = build_far_land(inputs.route, ground.terrain.grid, placement, inputs.id);
    for (const FarRing& ring : rings) report.rings.push_back({ring.name, count_tiles(ring.tiles)});
    return {};
}

Result<> begin_ground_photo(const StageInputs& inputs, const Axis& axis, PhotoPreparation& preparation) {
    // With no deferred fallback here, std::async throws std::system_error if no thread can start.
    // A future dropped unread still waits for its job in its destructor.
    preparation.photo =
        std::async(std::launch::async, [&route = inputs.route, &axis] { return prepare_ground_photo(route, axis); });
    return {};
}

}  // namespace marl::stage::steps
