#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "marl-geo/data/context.hpp"
#include "marl-geo/data/frame.hpp"
#include "marl-geo/data/raster.hpp"

namespace marl::geo {

inline constexpr std::string_view forest_layer = "LANDCOVER.FORESTINVENTORY.V2:formation_vegetale";

/// One polygon of the forest map, in local metres. Holes are rings like the others.
struct Formation {
    std::vector<std::vector<Vec2>> rings;
    ForestClass kind = ForestClass::None;
};

/// The class of a formation from its BD Forêt attributes.
[[nodiscard]] ForestClass classify_formation(std::string_view code_tfv, std::string_view essence);

/// The formations that touch `area`, in the service's order.
[[nodiscard]] TextResult<std::vector<Formation>> fetch_formations(const GeoContext& context, const LocalFrame& frame,
                                                                  const GridArea& area);

struct Forest {
    ForestRaster classes;
    std::array<uint64_t, forest_class_names.size()> formation_counts{};  ///< By class code.
};

/// The classes at 4 m over the extent of `area`, by the even-odd rule; a later formation covers an earlier one.
[[nodiscard]] Forest rasterise_formations(std::span<const Formation> formations, const GridArea& area);

/// None when the area has no formation at all.
[[nodiscard]] TextResult<std::optional<Forest>> fetch_forest(const GeoContext& context, const LocalFrame& frame,
                                                             const GridArea& area);

}  // namespace marl::geo
