#pragma once

#include <optional>

#include "marl-base/grid.hpp"

namespace marl::stage {

/// From this clearing weight up, the ground counts as open.
inline constexpr double open_ground_weight = 0.5;

/// 1 on open ground, 0 under trees. Read from the canopy height, else from the brightness of the photo; 1 where
/// neither covers the point.
[[nodiscard]] double clearing_weight(const std::optional<FloatGrid>& vegetation, const std::optional<ByteGrid>& ortho,
                                     double x, double y);

}  // namespace marl::stage
