#pragma once

#include "marl-stage/packages/cell_template.hpp"
#include "marl-stage/vegetation/cells.hpp"

namespace marl::stage {

/// The package of a cell that has instances: one instanced component for each mesh that it uses.
[[nodiscard]] Result<Bytes> write_vegetation_cell(const uasset::GameIndex& game, uasset::Schema& schema,
                                                  const CellTemplate& model, const VegetationCell& cell,
                                                  const MeshSet& meshes, const GamePlacement& placement);

/// Writes each cell and adds it to the container.
[[nodiscard]] Result<> add_vegetation_cells(const uasset::GameIndex& game, uasset::Schema& schema,
                                            const CellTemplate& model, std::span<const VegetationCell> cells,
                                            const MeshSet& meshes, const GamePlacement& placement,
                                            iostore::ContainerWriter& writer);

}  // namespace marl::stage
