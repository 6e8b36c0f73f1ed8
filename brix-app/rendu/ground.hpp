#pragma once

#include <optional>

#include "brix-app/rendu/roads.hpp"
#include "marl-base/math.hpp"
#include "marl-base/rect.hpp"

// The height of the ground that the 3D preview shows: three nested terrains, and the roads laid on them.

namespace brix::app {

struct PreviewGround {
    RoadNetwork network;
    FloatGrid terrain;
    std::optional<FloatGrid> far_terrain{};
    std::optional<FloatGrid> horizon_terrain{};

    [[nodiscard]] const FloatGrid& outermost() const {
        return horizon_terrain ? *horizon_terrain : far_terrain ? *far_terrain : terrain;
    }
};

/// From the first sample to the last.
[[nodiscard]] Rect box_of(const FloatGrid& grid);

/// Inside out until a finite height is included.
struct HeightRange {
    double lowest = infinity;
    double highest = -infinity;

    void include(double height) {
        if (!std::isfinite(height)) return;
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
    }
};

[[nodiscard]] HeightRange height_range(const PreviewGround& ground);

/// Without the roads. Each terrain fades into the next towards its border, and the border of the last goes on for ever.
[[nodiscard]] double terrain_height(const PreviewGround& ground, Vec2 point);

/// With the roads, their shoulders and the banks that join them to the terrain. Leaves the roads nearby in `hits`.
[[nodiscard]] double preview_ground_height(const PreviewGround& ground, Vec2 point, RoadHits& hits);

}  // namespace brix::app
