#pragma once

#include <span>
#include <vector>

#include "marl-geo/data/relief.hpp"
#include "marl-geo/route/arm_geometry.hpp"

namespace marl::geo {

/// The designed road that arms are joined to: at least two stations, and one value per station in each series.
struct MainRoad {
    std::span<const AxisPoint> stations;
    std::span<const double> heights;
    std::span<const double> bank;
    std::span<const double> half_widths;
    std::span<const Span> structures;
    double step = 1;
};

/// Gives each arm its heights and bank, joined smoothly to the road. Arms that do not fit, and plain branches next to
/// a bridge or a tunnel, are dropped with a notice.
[[nodiscard]] std::vector<Arm> arm_profiles(std::span<const ArmGeometry> arms, const MainRoad& road,
                                            const ReliefTiles& relief, const NoticeSink& notice);

}  // namespace marl::geo
