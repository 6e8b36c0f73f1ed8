// Tree tops in a raster of vegetation heights, found band by band so that the raster need not fit in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "marl-base/result.hpp"
#include "marl-retouche/raster_view.hpp"

namespace marl::retouche {

/// A lower top of the vegetation is no tree.
inline constexpr double min_tree_height_m = 4;

struct Summit {
    double x = 0;
    double y = 0;
    double h = 0;  ///< Smoothed height above the ground, metres.
};

/// Appends the values of rows [`first`, `end`) to `values`. Neighbouring bands ask for overlapping rows.
using RowSource = std::function<Result<>(size_t first, size_t end, std::vector<float>& values)>;

/// The cells that, after a light smoothing, are at least `min_tree_height_m` high and the highest within their own
/// crown, in scan order. The only error is the source's; a source that gives a wrong number of values ends the search
/// there.
[[nodiscard]] Result<std::vector<Summit>> find_summits(const NodeGrid& area, const RowSource& source);

/// The same over a raster held in memory.
[[nodiscard]] std::vector<Summit> find_summits(const FloatGrid& canopy);

}  // namespace marl::retouche
