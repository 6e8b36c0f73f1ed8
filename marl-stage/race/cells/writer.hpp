#pragma once

#include "marl-iostore/container_writer.hpp"
#include "marl-stage/level/rename.hpp"
#include "marl-stage/race/cells/grid.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// One of the host's cells, which holds a single group or a single marshal.
struct CellTemplate {
    std::string name;
    Bytes bytes;  ///< renamed into the stage's level, still under `name`
};

struct CellTemplates {
    std::string level_path;  ///< of the stage's level
    CellTemplate crowd{};
    std::vector<CellTemplate> marshals{};  ///< by style
};

[[nodiscard]] Result<CellTemplates> read_crowd_templates(const uasset::GameIndex& game, const CloneSpec& spec);

/// Adds the package of each cell: a copy of its template, with one set of actors for each occupant.
[[nodiscard]] Result<> write_crowd_cells(const CrowdPlan& plan, const uasset::GameIndex& game, uasset::Schema& schema,
                                         const CellTemplates& templates, std::span<const CrowdCell> cells,
                                         const GamePlacement& placement, iostore::ContainerWriter& writer);

}  // namespace marl::stage
