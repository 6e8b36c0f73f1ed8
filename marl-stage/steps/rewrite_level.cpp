#include "marl-stage/level/imports.hpp"
#include "marl-stage/steps/rewrites.hpp"

namespace marl::stage::steps {
namespace {

/// The level package on its way through the edits. Imports and exports are added to `bytes`; properties are edited in
/// `asset`, between an `open` and the next `close`. Indexes stay valid throughout.
struct LevelEdit {
    Bytes bytes;
    uasset::Asset asset{};
    std::vector<ImportUse> import_uses{};  ///< recorded all at once, at the end
};

Result<> open(StageBuild& build, LevelEdit& level) {
    MARL_TRY(level.asset, uasset::Asset::open(build.game, build.schema, std::move(level.bytes)));
    return {};
}

Result<> close(StageBuild&, LevelEdit& level) {
    MARL_TRY(level.bytes, level.asset.to_bytes());
    level.asset = {};
    return {};
}

Result<> hide_decor(StageBuild& build, LevelEdit& level) {
    const FarRing* horizon = build.ring("Horizon");
    MARL_TRY(build.report.decor, hide_host_decor(level.asset, build.schema, horizon && !horizon->tiles.empty()));
    return {};
}

Result<> fit_physics_bounds(StageBuild& build, LevelEdit& level) {
    const StageFit& fit = build.report.fit;
    if (!fit.box_enlarged) return {};
    return rescale_physics_bounds(level.asset, build.schema, build.host.bounds, fit.physics_box);
}

// clang-format off
constexpr std::array level_edits = {
    open,
        hide_decor,
    close,

    open,
        fit_physics_bounds,
    close,
};
// clang-format on

}  // namespace

Result<Bytes> rewrite_level(StageBuild& build, Bytes bytes) {
    LevelEdit level{std::move(bytes)};
    for (const auto edit : level_edits) MARL_TRY(edit(build, level));
    return add_import_dependencies(level.bytes, level.import_uses);
}

}  // namespace marl::stage::steps
