// The crown model shared by what paints trees into a canopy raster and what finds them again.
#pragma once

namespace marl::retouche {

/// Radius of the crown of a tree `height_m` tall; the crown widens with the square of the height.
[[nodiscard]] constexpr double crown_radius(double height_m) { return (3.096 + 0.00895 * (height_m * height_m)) * 0.5; }

}  // namespace marl::retouche
