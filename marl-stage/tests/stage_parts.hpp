#pragma once

#include "marl-stage/steps/rewrites.hpp"

namespace marl::test {

/// The records of `build` as the level clone hands them to the rewrites.
[[nodiscard]] inline stage::steps::CloneContext clone_context(const stage::StageBuild& build) {
    return {build.inputs,    build.axis,          build.ground,    build.host,    build.fit,
            build.placement, build.colliders,     build.trees,     build.markers, build.tiles,
            build.rings,     build.ground_assets, build.treelines, build.cells};
}

}  // namespace marl::test
