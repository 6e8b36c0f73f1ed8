#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "brix-app/rendu/roads.hpp"

// The road that the aerial photo shows is often wider than the stage's, or a little beside it. Tiles paint over it in
// a band along each edge; this measures the bands.

namespace brix::app {

inline constexpr float min_erased_width_m = 5.5F;
inline constexpr float max_erased_width_m = 14;

/// For the left, then the right of a road: how far beyond its edge the real one reaches at each of its points.
using RoadBand = std::array<std::vector<float>, 2>;

/// One band for each road: as far as the photo keeps the colour that it has on the road itself.
[[nodiscard]] std::vector<RoadBand> erase_real_road(const RoadNetwork& network, const RasterDescriptor& photo);

/// The width of the band beside a hit; the least one when `bands` is empty.
[[nodiscard]] double erased_width(const RoadNetwork& network, std::span<const RoadBand> bands, const RoadHit& hit);

/// The status line that tells where the bands are wide.
[[nodiscard]] std::string erasing_report(const RoadNetwork& network, std::span<const RoadBand> bands, uint64_t ms);

}  // namespace brix::app
