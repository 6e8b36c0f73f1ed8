#pragma once

#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

struct DecorSummary {
    size_t cells_dropped = 0;
    size_t components_off = 0;
    size_t hlod_hidden = 0;
    size_t kept = 0;  ///< scenery components left visible
};

/// Hides the host's own scenery and keeps its cells, but for the game cell, from loading. The sky stays, and so do
/// the backgrounds unless the stage has a horizon of its own.
[[nodiscard]] Result<DecorSummary> hide_host_decor(uasset::Asset& level, const uasset::Schema& schema,
                                                   bool has_horizon);

}  // namespace marl::stage
