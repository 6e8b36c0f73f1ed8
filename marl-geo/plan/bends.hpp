// Opening up drawn bends that no car could take. Polylines are in metres, their points about 1 m (at most 2 m) apart.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "marl-base/vec.hpp"
#include "marl-geo/data/context.hpp"

namespace marl::geo {

/// The spread, in samples, over which the radius of a bend is measured.
inline constexpr size_t bend_spread = 3;

/// Curvature in 1/m at each point, positive to the left: the turn between the tangents `spread` samples behind and
/// ahead, over the length between them.
[[nodiscard]] std::vector<double> signed_curvature(std::span<const Vec2> points, size_t spread);

/// The smallest radius among the points whose source is `near_drawn`, the three at each end aside; infinite when
/// there is none. `source` gives each point's index into `near_drawn`.
[[nodiscard]] double tightest_radius(const std::vector<bool>& near_drawn, std::span<const Vec2> points,
                                     std::span<const size_t> source);

/// Whether point `i`, moved `offset_m` to the right, stays `clearance_m` from the points more than `excluded` samples
/// away, or at least comes no nearer to them.
[[nodiscard]] bool clearance_ok(std::span<const Vec2> points, size_t i, double offset_m, size_t excluded,
                                double clearance_m);

struct BendReport {
    size_t reopened = 0;
    size_t hindered = 0;  ///< Of those, the ones that another part of the track kept from opening fully.
    double radius_before_m = 0;
    double radius_after_m = 0;
};

struct ReopenedLine {
    std::vector<Vec2> points;
    std::vector<size_t> source;  ///< For each point, the input point it derives from.
    BendReport report;
};

/// Pushes outwards each bend among the `near_drawn` points that is too tight for the road's `width` there (one of
/// each per point). Sends a notice when it finds any.
[[nodiscard]] ReopenedLine reopen_bends(std::vector<Vec2> points, const std::vector<bool>& near_drawn,
                                        std::span<const double> width, const NoticeSink& notice);

}  // namespace marl::geo
