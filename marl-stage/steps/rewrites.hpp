#pragma once

// What the build changes in the host's packages while they are cloned. They come already renamed.

#include "marl-stage/stage_build.hpp"

namespace marl::stage::steps {

/// What the rewrites read: all of it decided before the clone. What they find goes into a `ClonedLevel`.
struct CloneContext {
    const StageInputs& inputs;
    const Axis& axis;
    const StageGround& ground;
    const HostSpace& host;
    const StageFit& fit;
    const GamePlacement& placement;
    std::span<const MeshCollider> colliders;
    const Trees& trees;
    const MarkerMap& markers;
    const MainTiles& tiles;
    std::span<const FarRing> rings;
    const GroundAssets& ground_assets;
    std::span<const TreeLine> treelines;
    const StageCells& cells;
};

/// Squashes the host's collision and adds the stage's.
[[nodiscard]] Result<Bytes> rewrite_baked_data(const CloneContext& context, ByteView bytes, ClonedLevel& found);

/// Hides the host's scenery in the main level package and adds the stage's.
[[nodiscard]] Result<Bytes> rewrite_level(const CloneContext& context, Bytes bytes, ClonedLevel& found);

}  // namespace marl::stage::steps
