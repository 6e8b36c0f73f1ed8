#pragma once

// The start trigger's mesh component, its "ring", carries our procedural mesh, but the trigger hides it. So the ring
// goes to the replay cameras actor, and the trigger gets the finish ring to play with.

#include "marl-stage/packages/exports.hpp"

namespace marl::stage {

inline constexpr ExportPattern start_ring{.contains = "BC_StartSequenceTrigger_C", .ends_with = ".MeshComponent"};

/// The game cell's bytes after the hand-over, which changes both properties and the package's own tables.
[[nodiscard]] Result<Bytes> hand_over_start_ring(uasset::Asset& cell, const uasset::Schema& schema);

}  // namespace marl::stage
