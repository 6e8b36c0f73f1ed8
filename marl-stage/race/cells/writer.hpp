#pragma once

#include "marl-stage/packages/cell_template.hpp"
#include "marl-stage/packages/rename.hpp"
#include "marl-stage/race/cells/grid.hpp"

namespace marl::stage {

/// Each holds a single group or a single marshal.
struct CellTemplates {
    CellTemplate crowd;
    std::vector<CellTemplate> marshals;  ///< by style
};

[[nodiscard]] Result<CellTemplates> read_crowd_templates(const uasset::GameIndex& game, const CloneSpec& spec);

/// Adds the package of each cell: a copy of its template, with one set of actors for each occupant.
[[nodiscard]] Result<> write_crowd_cells(const CrowdPlan& plan, const uasset::GameIndex& game, uasset::Schema& schema,
                                         const CellTemplates& templates, std::span<const CrowdCell> cells,
                                         const GamePlacement& placement, iostore::ContainerWriter& writer);

}  // namespace marl::stage
