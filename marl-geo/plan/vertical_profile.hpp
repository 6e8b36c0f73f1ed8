// The height and the bank of a planned road at each of its stations.
#pragma once

#include <span>
#include <vector>

#include "marl-geo/plan/axis.hpp"
#include "marl-geo/route/profile.hpp"

namespace marl::geo {

/// The grade that a drawn road keeps to, unless its two ends ask for more.
inline constexpr double drawn_grade = 0.15;

struct ProfileGround {
    HeightFunction height;    ///< In the axis' frame; NaN where the ground is unknown.
    bool fine_relief = true;  ///< Known to the metre (LiDAR, or a generated world) rather than to 5 m.
};

/// One value per station in each list.
struct DesignedProfile {
    std::vector<double> base;        ///< The smoothed ground.
    std::vector<double> correction;  ///< What the profile edits add.
    std::vector<double> elevation;   ///< The road: their sum.
    std::vector<double> bank;        ///< Rise per metre towards the left.
    double lambda = 0;               ///< The smoothing strength of `base`.
    double drawn_ground_slope = 0;   ///< The steepest ground under drawn troncons.
    double drawn_grade_limit = 0;    ///< The largest grade allowed there.
};

/// Real roads follow the surveyed ground and its cross slope. Drawn ones keep to a drivable grade and lean into their
/// bends. Sends a notice when the ground under them is steeper than `drawn_grade`.
[[nodiscard]] DesignedProfile design_profile(const AssembledAxis& axis, std::span<const ProfilPoint> edits,
                                             std::span<const double> half_widths, std::span<const Span> structures,
                                             const ProfileGround& ground, const NoticeSink& notice);

/// `design_profile` without the bank, which stays empty: what a preview of the profile shows.
[[nodiscard]] DesignedProfile design_elevation(const AssembledAxis& axis, std::span<const ProfilPoint> edits,
                                               std::span<const double> half_widths, std::span<const Span> structures,
                                               const ProfileGround& ground, const NoticeSink& notice);

}  // namespace marl::geo
