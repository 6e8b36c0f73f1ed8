#pragma once

#include <span>
#include <vector>

#include "marl-stage/corridor/station.hpp"

namespace marl::stage {

/// The stations to mesh one piece with: every half metre, closer in bends and at junctions, and shortened on the
/// inside of a tight bend so that no two of them cross.
[[nodiscard]] std::vector<Station> road_sections(const Axis& axis, size_t piece, std::span<const SurfaceClass> classes);

}  // namespace marl::stage
