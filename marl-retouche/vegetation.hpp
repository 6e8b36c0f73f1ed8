// Forest edits and clearings, painted into the rasters from which the stage's trees are later grown.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "marl-retouche/edit_list.hpp"
#include "marl-retouche/raster_view.hpp"

namespace marl::retouche {

struct VegetationCounts {
    uint64_t crowns = 0;   ///< Crowns stamped.
    uint64_t lowered = 0;  ///< Canopy nodes lowered or cleared.
    uint64_t classes = 0;  ///< Forest class nodes rewritten.
};

struct Crown {
    Vec2 position;
    double height_m = 0;
};

/// The forest raster's class code for a species.
[[nodiscard]] uint8_t forest_class_of(Essence essence);

/// Raises the canopy to a paraboloid as tall as the tree; never lowers it.
void stamp_crown(RasterView<float> canopy, const Crown& crown);

/// Applies the visible `Foret`, `ForetZone` and `Vide` edits in order. `canopy` holds heights above the ground and
/// `classes` forest class codes; either may be a default view, for a raster that the route lacks. With `stamped`, each
/// crown stamped is added to it too, in the order of stamping: the trees that the page shows for the same edits.
VegetationCounts apply_vegetation_edits(std::span<const Retouche> edits, Geo origin, RasterView<float> canopy,
                                        RasterView<uint8_t> classes, std::vector<Crown>* stamped = nullptr);

}  // namespace marl::retouche
