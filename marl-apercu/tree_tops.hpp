// The tree tops of a canopy raster that stays on disk.
#pragma once

#include <vector>

#include "marl-base/platform/filesystem.hpp"
#include "marl-retouche/summits.hpp"

namespace marl::apercu {

inline constexpr size_t max_tree_tops = 2'000'000;

/// The first `max_tree_tops` that `find_summits` gives for the raster `canopy`, laid out as `area`.
[[nodiscard]] IoResult<std::vector<retouche::Summit>> read_tree_tops(const File& canopy,
                                                                     const retouche::NodeGrid& area);

}  // namespace marl::apercu
