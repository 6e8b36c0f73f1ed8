#pragma once

#include "marl-stage/race/crowd/plan.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

inline constexpr std::string_view crowd_spawner_class = "BC_CrowdSystemSpawnerBakedActor_C";

/// The formations of the host's own crowd spawners: 1 to 400. Those that are too large or incomplete are skipped.
[[nodiscard]] Result<Wardrobe> read_wardrobe(const uasset::GameIndex& game, uasset::Schema& schema);

}  // namespace marl::stage
