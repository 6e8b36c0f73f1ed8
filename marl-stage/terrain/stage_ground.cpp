/*
 * Assembles a stage's ground and cuts it into tiles. `draft_stage_ground` makes the road meshes
 * and the ground grid, then drafts the terrain from both; `build_stage_ground` runs it and turns
 * that draft into the terrain mesh. `rock_and_tiles` reads this mesh, so it needs a finished
 * ground, not a draft.
 */
#include "marl-stage/terrain/stage_ground.hpp"

#include <future>

#include "marl-stage/corridor/rock_faces.hpp"

namespace marl::stage {

Result<StageGroundDraft> draft_stage_ground(const Axis& axis, const std::optional<FloatGrid>& terrain) {
    const std::vector<SurfaceClass> classes = surface_classes(axis);
    // Neither reads the other, and each leaves cores idle at times: they are made side by side.
    auto road = std::async(std::launch::async, [&] { return build_road_meshes(axis, classes, terrain); });
    StageGroundDraft draft;
    StageGround& ground = draft.ground;
    // On failure, the early return destroys `road`, which waits for its thread. It is declared
    // after `classes`, so what the thread borrows outlives it.
    MARL_TRY(ground.grid, build_ground_grid(axis, classes, terrain));
    // Waits for the road, which the terrain draft reads next; an exception thrown in the thread
    // comes out here.
    ground.road = road.get();
    MARL_TRY(draft.terrain, draft_terrain(axis, terrain, ground.grid.mesh.positions, ground.road, ground.terrain.grid));
    if (ground.grid.mesh.triangles.empty()) return invalid("spéciale", "sol vide");
    return draft;
}

Result<StageGround> build_stage_ground(const Axis& axis, const std::optional<FloatGrid>& terrain) {
    MARL_TRY(StageGroundDraft draft, draft_stage_ground(axis, terrain));
    MARL_TRY(draft.ground.terrain.mesh, finish_terrain(draft.ground.terrain.grid, draft.terrain));
    // A member is not moved implicitly on return: without the `move`, all the meshes would be
    // copied.
    return std::move(draft.ground);
}

TileSet rock_and_tiles(const StageGround& ground, const GamePlacement& placement,
                       const std::optional<FloatGrid>& vegetation, const std::optional<ByteGrid>& ortho) {
    // Splits the terrain mesh's faces: the terrain layer below keeps the whole mesh's vertices but
    // draws only `faces.remaining`, while rock and bank are meshes of their own.
    const RockFaces faces = find_rock_faces(ground.terrain.mesh, vegetation, ortho);
    const RoadMeshes& road = ground.road;
    const TileLayer layers[] = {
        {ground.terrain.mesh, faces.remaining, MaterialSlot::Terrain, terrain_colour, false},
        {road.roadside, road.roadside.triangles, MaterialSlot::Roadside, terrain_colour, true},
        {road.road, road.road.triangles, MaterialSlot::Road, gravel_road_colour, true},
        {road.asphalt, road.asphalt.triangles, MaterialSlot::Asphalt, 0x0A000000, true},
        {road.asphalt_inner, road.asphalt_inner.triangles, MaterialSlot::AsphaltInner, 0, true},
        {road.asphalt_outer, road.asphalt_outer.triangles, MaterialSlot::AsphaltOuter, 0, true},
        {faces.rock, faces.rock.triangles, MaterialSlot::Rock, 0xFF000000, false},
        {faces.bank, faces.bank.triangles, MaterialSlot::Bank, 0xFF000000, false},
    };
    return cut_tiles(layers, placement, main_tile_size_cm);
}

}  // namespace marl::stage
