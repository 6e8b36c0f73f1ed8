#pragma once

#include "marl-geo/data/raster.hpp"
#include "marl-retouche/raster_view.hpp"

namespace marl::geo {

/// `raster` in the form that the edits, and their ways of visiting nodes, work on.
[[nodiscard]] inline retouche::RasterView<float> view_of(HeightRaster& raster) {
    return {retouche::node_grid(raster.area), raster.cells};
}

}  // namespace marl::geo
