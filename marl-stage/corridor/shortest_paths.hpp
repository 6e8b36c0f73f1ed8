#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "marl-base/math.hpp"

namespace marl::stage {

struct GraphEdge {
    uint32_t from = 0;
    uint32_t to = 0;
    double length = 0;
};

/// For each node, the distance along directed `edges` from the nearest node flagged in `is_source`; infinite for those
/// that no path of at most `limit` reaches.
[[nodiscard]] std::vector<double> distances_from(const std::vector<bool>& is_source, std::vector<GraphEdge> edges,
                                                 double limit = infinity);

}  // namespace marl::stage
