#pragma once

#include <string>
#include <vector>

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/level/host_markers.hpp"

namespace marl::stage {

/// The old road, the new one, and the way from one to the other.
struct MarkerMove {
    const HostSpline& spline;
    const MarkerMap& map;
    const Axis& axis;
    const GamePlacement& placement;
};

struct MovedMarkers {
    std::vector<double> sectors;     ///< metres along the main line, ascending
    std::vector<std::string> notes;  ///< a line for each marker, in export order
};

/// Moves the game cell's race markers onto the new road. Each keeps its side offset, its height and its angle to it.
[[nodiscard]] Result<MovedMarkers> relocate_markers(uasset::Asset& cell, const uasset::Schema& schema,
                                                    const MarkerMove& move);

}  // namespace marl::stage
