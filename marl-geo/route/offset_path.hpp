// The sideways path of a re-centred axis: one cross-section sample a station.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "marl-geo/route/cross_section.hpp"

namespace marl::geo {

/// What each sample of a station's cross section costs as the axis' place there.
using OffsetCosts = std::array<double, section_samples>;

/// What each metre that the axis moves sideways from one station to the next costs.
inline constexpr double drift_cost_per_m = 0.2;

/// The cheapest sequence of samples, one a station, that moves by at most one sample from each station to the next,
/// each move costing `drift_cost_per_m` for its 0.5 m. Of equal costs the lower sample wins, at each station and at
/// the end. `costs_of(i)` gives those of station i, of `count`, at least one.
[[nodiscard]] std::vector<size_t> cheapest_path(size_t count,
                                                const std::function<const OffsetCosts&(size_t)>& costs_of);

}  // namespace marl::geo
