#pragma once

#include <span>
#include <vector>

#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {

/// One half of a cross-section. The three extents are metres from the axis, outwards.
struct StationSide {
    double edge = 0;        ///< End of the carriageway, widening included.
    double inner = 0;       ///< Start of the verge.
    double outer = 0;       ///< End of the verge.
    double widening = 0;    ///< Towards a road that gives way to this one; 0 to 2 m.
    double drop = 0;        ///< Height that brings a trimmed edge level with the road that it runs beside.
    bool is_short = false;  ///< The verge is cut short; the side then follows the ground.
};

/// The cross-section of a road at one distance along its piece.
struct Station {
    double s = 0;
    Vec2 position;
    Vec2 normal;  ///< Unit, to the left.
    double z = 0;
    double half_width = 0;
    double bank = 0;
    StationSide right;
    StationSide left;
    bool skip = false;      ///< The whole width lies on another road; all extents are 0.
    bool junction = false;  ///< A road with precedence is near, so the whole section follows the ground.
    SurfaceClass surface = SurfaceClass::Unpaved;

    double lift = 0;          ///< Above the ground; a little less for each level, so that overlaps do not flicker.
    double colour_scale = 0;  ///< 0 or 6.
    uint8_t wear = 0;
    uint8_t shade = 0;
};

/// The walk along one piece. The counter seeds the colour scale, so the order of the calls is part of the result.
struct StationContext {
    const Axis& axis;
    size_t piece = 0;
    std::span<const SurfaceClass> classes;  ///< One an axis point.
    uint64_t counter = 0;
};

/// Unit direction of a piece at `s`, taken over 2 m so that it turns smoothly.
[[nodiscard]] Vec2 road_direction(const Axis& axis, size_t piece, double s);

[[nodiscard]] Station station(StationContext& context, double s);

/// Appends `to`, after the stations (31 at most) that it takes to follow a quick change of section since `from`.
void refine_stations(StationContext& context, Station from, Station to, int depth, std::vector<Station>& out);

}  // namespace marl::stage
