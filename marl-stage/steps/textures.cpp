/*
 * Gathers the axis, placement, tiles, heights and far rings made by earlier steps into one context
 * and passes it, with the prepared photo, to write_ground_assets.
 */
#include "marl-stage/steps/steps.hpp"

namespace marl::stage::steps {

Result<> write_ground(const StageInputs& inputs, const Axis& axis, const StageGround& ground,
                      const GamePlacement& placement, const MainTiles& tiles, const std::vector<FarRing>& rings,
                      PhotoPreparation& preparation, GroundAssets& ground_assets, ContainerWriter& writer) {
    const GroundContext context{
        .id = inputs.id,
        .route = inputs.route,
        .axis = axis,
        .placement = placement,
        .tiles = tiles.tiles,
        .tile_names = tiles.mesh_names,
        .heights = ground.terrain.grid,
        .rings = rings,
        .terrain_bounds = tiles.bounds,
    };
    // On failure the error is returned at once. The tiles must already be cut and named, as each
    // is written under the name at its index.
    MARL_TRY(ground_assets,
             write_ground_assets({inputs.game, inputs.schema}, writer, context, preparation.photo.get()));
    return {};
}

}  // namespace marl::stage::steps
