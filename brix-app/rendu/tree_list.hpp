#pragma once

#include "brix-app/rendu/render_state.hpp"

namespace brix::app {

/// The quick view of the forest, without edits or species: one tree for each top of the canopy that stands off the
/// roads. A count, four floats a tree (x, y, the ground, its height), then one byte of forest class a tree.
[[nodiscard]] TextResult<Bytes> build_tree_list(const RenderState& state);

}  // namespace brix::app
