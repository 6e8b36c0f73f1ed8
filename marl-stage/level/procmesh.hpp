#pragma once

// Meshes that a component carries in its own properties.

#include <optional>
#include <span>
#include <string>

#include "marl-stage/corridor/placement.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

struct ProcSection {
    const LayerMesh& mesh;
    uint32_t default_colour = 0;          ///< red in the low byte; for the vertices that have none
    std::optional<std::string> material;  ///< the object path of one of the package's imports
};

/// Makes `sections` the whole geometry of a procedural mesh component, in world space and without collision.
[[nodiscard]] Result<> write_proc_mesh(uasset::Asset& asset, const uasset::Schema& schema, size_t component,
                                       std::span<const ProcSection> sections, const GamePlacement& placement);

}  // namespace marl::stage
