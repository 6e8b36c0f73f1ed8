#pragma once

#include <span>

#include "marl-base/json.hpp"
#include "marl-base/vec.hpp"

namespace marl::apercu {

/// The figures shown beside the map: climb, descent, steepest grade, hairpins and heights.
/// `center` has two points at least, about a metre apart.
[[nodiscard]] Json route_stats(std::span<const Vec3> center);

}  // namespace marl::apercu
