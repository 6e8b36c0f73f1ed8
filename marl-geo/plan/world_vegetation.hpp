// The canopy of a generated world: trees on a jittered lattice, drawn as a survey from the air would show them.
#pragma once

#include "marl-geo/plan/world.hpp"

namespace marl::geo {

struct WorldVegetation {
    HeightRaster heights;       ///< Above the ground, at a step of 1 m.
    double forest_percent = 0;  ///< Share of the cells under a crown of 5 m or more.
};

/// Dense inside the forest, with lone trees outside, over the same ground as `terrain_area`.
[[nodiscard]] WorldVegetation fill_vegetation_heights(const Monde& monde, const WorldFrame& frame,
                                                      const GridArea& terrain_area);

}  // namespace marl::geo
