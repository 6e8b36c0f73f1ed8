#pragma once

// Pebbles on and beside the road, grasses on the verges, dead branches farther out.

#include <optional>
#include <vector>

#include "marl-retouche/ground_cover_mask.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/vegetation/grass_index.hpp"
#include "marl-stage/vegetation/ground_cover_meshes.hpp"

namespace marl::stage {

/// What ground cover stands on: a centimetre above `ground_height`. Both arguments must outlive it.
[[nodiscard]] GroundFunction bind_ground_cover_height(const Axis& axis, const std::optional<FloatGrid>& terrain);

/// Instances of `GROUND_COVER_MESHES` on both sides of the main line, metre after metre, each fitted to the ground
/// under it. `ground` is called from several threads; the result does not depend on their number.
[[nodiscard]] std::vector<PlacedInstance> scatter_ground_cover(const Axis& axis, const GrassIndex& carriageway,
                                                               const GroundFunction& ground);

/// The same as the stage build makes it, for a caller that has no road meshes.
[[nodiscard]] std::vector<PlacedInstance> scatter_route_ground_cover(const Axis& axis,
                                                                     const std::optional<FloatGrid>& terrain);

/// Removes the grasses and branches that the user erased, and returns their number. Stones always stay.
size_t clear_edited_ground_cover(const std::optional<retouche::VegetationMask>& mask,
                                 std::vector<PlacedInstance>& instances);

}  // namespace marl::stage
