#pragma once

#include <span>
#include <utility>
#include <vector>

#include "marl-stage/terrain/polygons.hpp"

namespace marl::stage {

/// Tells which points closed rings of directed edges wind around.
class WindingIndex {
public:
    explicit WindingIndex(std::span<const Segment> edges);

    [[nodiscard]] bool covers(Vec2 point) const;

private:
    int64_t lowest_y_ = 0;
    std::vector<std::vector<Segment>> bands_;  ///< The edges that cross each horizontal band, from `lowest_y_` up.
};

}  // namespace marl::stage
