#pragma once

#include <span>

#include "marl-base/json.hpp"
#include "marl-stage/vegetation/trunks.hpp"

namespace marl::stage {

/// Appends one simple collider for each capsule to the properties of a level's baked data, modelled on a trunk of the
/// host. A failure may leave them half edited.
[[nodiscard]] Result<> add_trunk_colliders(Json& baked_data, std::span<const TrunkCapsule> trunks);

}  // namespace marl::stage
