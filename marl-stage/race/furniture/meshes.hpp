#pragma once

#include "marl-stage/vegetation/instances.hpp"
#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::stage {

/// By `FurnitureKind`.
[[nodiscard]] Result<MeshSet> load_furniture_meshes(const uasset::GameIndex& game, uasset::Schema& schema);

}  // namespace marl::stage
