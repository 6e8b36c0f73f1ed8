#pragma once

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

struct CentreSpline {
    size_t points = 0;
    double length_m = 0;  ///< of the curve, slopes included: what the game shows
};

/// Lays the five splines of the game cell's route actor along the new road: centre, ideal line, borders and contour.
[[nodiscard]] Result<CentreSpline> write_route_splines(uasset::Asset& cell, const uasset::Schema& schema,
                                                       const Axis& axis, const GamePlacement& placement);

}  // namespace marl::stage
