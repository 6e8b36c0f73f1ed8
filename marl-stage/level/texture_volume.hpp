#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marl-stage/corridor/placement.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// Lays every runtime virtual texture component of the level over `ground`, backed by the streaming texture of that
/// object path, or by none. Gives the components, which must then depend on that texture's import.
[[nodiscard]] Result<std::vector<size_t>> place_virtual_texture_volume(
    uasset::Asset& level, const uasset::Schema& schema, const GameBox& ground,
    const std::optional<std::string>& streaming_texture);

}  // namespace marl::stage
