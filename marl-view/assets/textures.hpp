#pragma once

#include "marl-view/assets/game_assets.hpp"
#include "marl-view/texture/texture_mips.hpp"

namespace marl::view {

/// The texture at a package or object path, at its largest level that fits `max_side`. The error names the package.
/// Each is read once, even one that fails.
[[nodiscard]] TextureResult resolve_texture(GameAssets& game, std::string_view path, size_t max_side);

}  // namespace marl::view
