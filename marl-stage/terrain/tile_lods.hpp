#pragma once

#include <vector>

#include "marl-uasset/asset/static_mesh.hpp"

namespace marl::stage {

/// A tile's three levels of detail, `full` first. Every section is simplified by itself with its border locked, so
/// materials and neighbouring tiles still meet whichever levels are shown.
[[nodiscard]] std::vector<uasset::MeshLod> build_lods(const uasset::MeshLod& full);

}  // namespace marl::stage
