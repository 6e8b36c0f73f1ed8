#pragma once

#include "brix-app/rendu/render_state.hpp"

namespace brix::app {

/// The "brix-rendu/1" document from which the page walks the tiles.
[[nodiscard]] Json tile_tree_json(const RenderState& state);

}  // namespace brix::app
