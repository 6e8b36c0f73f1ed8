#include "marl-stage/packages/imports.hpp"
#include "marl-stage/steps/rewrites.hpp"
#include "marl-stage/vegetation/trunk_colliders.hpp"

namespace marl::stage::steps {

Result<Bytes> rewrite_baked_data(StageBuild& build, ByteView bytes) {
    MARL_TRY(auto materials, import_materials(build.game, bytes, missing_physical_materials(build.colliders)));
    MARL_TRY(auto asset, uasset::Asset::open(build.game, build.schema, std::move(materials.bytes)));
    MARL_TRY(auto baked, read_baked_data(asset, build.schema));

    MARL_TRY(build.report.physics, replace_collision(baked, build.host.collision, build.colliders));
    MARL_TRY(add_trunk_colliders(baked.props.properties, build.trunks));
    build.report.physics->trunks = build.trunks.size();

    MARL_TRY(asset.write_properties(build.schema, baked.export_index, baked.props));
    MARL_TRY(const auto written, asset.to_bytes());
    return add_import_dependencies(written, baked.export_index, materials.indexes);
}

}  // namespace marl::stage::steps
