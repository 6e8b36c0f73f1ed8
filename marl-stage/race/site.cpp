/*
 * Narrows the axis's hits around a point to the closest one on a main piece; equal distances keep
 * the earlier hit.
 */
#include "marl-stage/race/site.hpp"

namespace marl::stage {

std::optional<AxisHit> closest_on_main_road(const Axis& axis, Vec2 point, double radius_m) {
    std::optional<AxisHit> closest;
    for (const AxisHit& hit : axis.nearest(point.x, point.y, radius_m)) {
        if (axis.pieces[hit.piece].main && (!closest || hit.distance < closest->distance)) closest = hit;
    }
    return closest;
}

}  // namespace marl::stage
