#pragma once

// Which cells of the level's grid hold the people.

#include "marl-stage/race/crowd/plan.hpp"
#include "marl-stage/vegetation/cells.hpp"

namespace marl::stage {

/// A cell of spectators, or of the marshals of one style.
struct CrowdCell {
    std::string name;
    std::optional<size_t> marshal_style{};
    std::vector<size_t> occupants{};  ///< positions in the plan's groups, or in its marshals; at least one
};

/// Two views of the same cells, in the same order.
struct CrowdCells {
    std::vector<VegetationCell> in_grid{};  ///< without instances
    std::vector<CrowdCell> contents{};
};

/// The spectators' cells in key order, then the marshals' by style and key. A group is whole in the cell of its origin.
[[nodiscard]] CrowdCells crowd_marshal_cells(const CrowdPlan& plan, const HostGrid& grid, std::string_view stage_id,
                                             const GamePlacement& placement);

}  // namespace marl::stage
