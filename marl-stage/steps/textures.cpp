#include "marl-stage/steps/steps.hpp"

namespace marl::stage::steps {

Result<> write_ground(StageBuild& build) {
    const GroundContext ground{
        .id = build.id,
        .route = build.route,
        .axis = build.axis,
        .placement = build.placement,
        .tiles = build.tiles.tiles,
        .tile_names = build.tile_mesh_names,
        .heights = build.ground.terrain.grid,
        .rings = build.rings,
        .terrain_bounds = build.tiles.bounds,
    };
    MARL_TRY(build.ground_assets, write_ground_assets({build.game, build.schema}, build.writer, ground));
    return {};
}

}  // namespace marl::stage::steps
