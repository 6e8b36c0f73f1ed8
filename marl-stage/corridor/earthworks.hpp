#pragma once

#include <span>

#include "marl-stage/corridor/axis.hpp"

// What the two estimates behind `ground_height` share. Each gathers, from the roads around a point, a list of pulls
// towards a road's surface, and lets them compete with the natural ground.

namespace marl::stage {

/// The road's plane goes on this far past its edge before the earthworks start to fall or rise.
inline constexpr double shoulder_m = 0.25;

/// A foot point this much farther than another one is hidden behind it.
inline constexpr double masking_distance_m = 3;

/// A rise of the distance between two foot points by this much makes them separate approaches.
inline constexpr double basin_ridge_m = 0.25;

/// The roads around one point.
struct Surroundings {
    const Axis& axis;
    const AxisCandidates& candidates;
    std::span<const AxisHit> approaches;  ///< As `Axis::nearest` gives them; not empty.
    double radius = 0;
    double road_z = 0;     ///< Axis height of the nearest approach.
    double natural_z = 0;  ///< NaN without terrain.
};

/// Height of a hit's road plane, held level beyond `half_extent` from the axis.
[[nodiscard]] double road_plane_height(const AxisHit& hit, double half_extent);

/// Sum of the pulls of the roads on the ground at one point.
class EarthworkBlend {
public:
    explicit EarthworkBlend(const Surroundings& around) : around_(around) {}

    /// Pulls towards `height`. `visibility` weakens a hidden road; `share` splits one pull among the hits that stand
    /// for the same stretch of road.
    void add(const AxisHit& hit, double height, double visibility, double share);
    [[nodiscard]] double height() const;

private:
    const Surroundings& around_;
    double influence_ = 0;
    double weighted_height_ = 0;
    double dominance_ = 0;
};

/// The ground from the separate minima of the distance to the roads.
[[nodiscard]] double height_from_basins(const Surroundings& around);

/// The ground from every visible foot point. Inside a tight bend the nearest point jumps along the road, and with it
/// the height of the basins; this estimate stays smooth there.
[[nodiscard]] double height_from_feet(const Surroundings& around);

/// How much `height_from_feet` counts, from 0 to 1.
[[nodiscard]] double feet_factor(const Surroundings& around);

/// For each cell of `axis.candidate_index`, 1 where `feet_factor` surely finds no foot inside a tight bend, whatever
/// the point of the cell: it is then 0 without asking the feet. Needs the axis' curvature.
[[nodiscard]] std::vector<uint8_t> cells_clear_of_tight_bends(const Axis& axis);

}  // namespace marl::stage
