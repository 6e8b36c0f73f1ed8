#pragma once

#include <optional>
#include <span>
#include <vector>

#include "marl-geo/route/curve.hpp"
#include "marl-geo/route/junctions.hpp"

namespace marl::geo {

/// The plan view of an arm, glued onto the axis.
struct ArmGeometry {
    ArmKind kind = ArmKind::Embranchement;
    bool back = false;  ///< Its far end is on the axis too.
    std::optional<ArmKind> continues;
    std::vector<AxisPoint> stations;  ///< From the junction outwards.
    OsmRoad road;
};

/// Drops the candidates that are too short or never leave the carriageway. `ways` is the list that `find_junctions`
/// was given.
[[nodiscard]] std::vector<ArmGeometry> build_arms(std::span<const JunctionCandidate> candidates,
                                                  std::span<const Element> ways, std::span<const AxisPoint> stations,
                                                  std::span<const double> half_widths);

/// The positions of the stations, then of every arm's stations: where the relief is needed.
[[nodiscard]] std::vector<Vec2> network_positions(std::span<const AxisPoint> stations,
                                                  std::span<const ArmGeometry> arms);

/// Cuts each arm where it comes back too close to the road or to an earlier arm, and drops those left too short.
[[nodiscard]] std::vector<Arm> place_arms(std::vector<Arm> arms, std::span<const AxisPoint> stations,
                                          std::span<const double> half_widths);

/// The point of an axis that is nearest to another point.
struct AxisFoot {
    double position = 0;  ///< A fractional station index.
    Vec2 point;
    double distance = 0;
};

/// These two need at least one station.
[[nodiscard]] AxisFoot nearest_axis_foot(std::span<const AxisPoint> stations, Vec2 point);
[[nodiscard]] size_t nearest_point_index(std::span<const AxisPoint> stations, Vec2 point);

/// A value per station, interpolated at a fractional station index.
[[nodiscard]] double value_at_position(std::span<const double> values, double position);

/// Smoothly from 1 at `x` = 0 down to 0 from `x` = 1 on.
[[nodiscard]] double fade(double x);

}  // namespace marl::geo
