#pragma once

// What the build changes in the host's packages while they are cloned. They come already renamed.

#include "marl-stage/stage_build.hpp"

namespace marl::stage::steps {

/// Squashes the host's collision and adds the stage's.
[[nodiscard]] Result<Bytes> rewrite_baked_data(StageBuild& build, ByteView bytes);

/// Hides the host's scenery in the main level package and adds the stage's.
[[nodiscard]] Result<Bytes> rewrite_level(StageBuild& build, Bytes bytes);

}  // namespace marl::stage::steps
