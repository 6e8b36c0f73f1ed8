// Reshaping a field of height changes so that it holds no cliff.
#pragma once

#include <cstddef>
#include <vector>

namespace marl::retouche {

/// The mean of the nearest fields below and above `change` whose slope is at most 1 m per metre. A gentle field
/// passes unchanged; a cliff becomes a ramp of slope one half. `change` is row-major, `columns` nodes wide.
[[nodiscard]] std::vector<double> limit_slope(std::vector<double> change, size_t columns, double step_m);

}  // namespace marl::retouche
