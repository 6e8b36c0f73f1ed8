/*
 * Rewrites the baked data package: the colliders' physical materials are imported first, then the
 * host's collision is replaced and the trunks are added. The bytes change hands at each stage, so
 * every step must take the output of the one before.
 */
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/steps/rewrites.hpp"
#include "marl-stage/vegetation/trunk_colliders.hpp"

namespace marl::stage::steps {

Result<Bytes> rewrite_baked_data(const CloneContext& context, ByteView bytes, ClonedLevel& found) {
    const uasset::GameIndex& game = context.inputs.game;
    uasset::Schema& schema = context.inputs.schema;
    const std::span<const TrunkCapsule> trunks = context.trees.trunks;
    // Done on the raw bytes, before `open`, so that the asset already contains these imports when
    // the collision is edited.
    MARL_TRY(auto materials, import_materials(game, bytes, missing_physical_materials(context.colliders)));
    MARL_TRY(auto asset, uasset::Asset::open(game, schema, std::move(materials.bytes)));
    MARL_TRY(auto baked, read_baked_data(asset, schema));

    MARL_TRY(found.physics, replace_collision(baked, context.host.collision, context.colliders));
    MARL_TRY(add_trunk_colliders(baked.props.properties, trunks));
    // Set after replace_collision, whose result fills `found.physics` as a whole.
    found.physics->trunks = trunks.size();

    MARL_TRY(asset.write_properties(schema, baked.export_index, baked.props));
    MARL_TRY(const auto written, asset.to_bytes());
    return add_import_dependencies(written, baked.export_index, materials.indexes);
}

}  // namespace marl::stage::steps
