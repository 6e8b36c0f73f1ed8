#pragma once

#include <span>

#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/vegetation/treelines.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// Puts the cards in place of those of the level's tree-line container, and makes it visible.
[[nodiscard]] Result<> write_treelines(uasset::Asset& level, const uasset::Schema& schema,
                                       std::span<const TreeLine> lines, const GamePlacement& placement);

}  // namespace marl::stage
