#pragma once

#include <string>

#include "marl-iostore/container_writer.hpp"
#include "marl-stage/vegetation/cells.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// The cell that the stage's cells of instances are copies of, as the clone wrote it for the new level.
struct VegetationTemplate {
    ByteView bytes;
    std::string path;        ///< Of its package.
    std::string level_path;  ///< Of the new level's package, beside which the cells go.
};

/// Points the level of a cell's package at the object that streams it in.
[[nodiscard]] Result<> link_cell_to_level(uasset::Asset& cell, const uasset::Schema& schema, size_t level_export,
                                          std::string_view level_path, std::string_view cell_name);

/// The package of a cell that has instances: one instanced component for each mesh that it uses.
[[nodiscard]] Result<Bytes> write_vegetation_cell(const uasset::GameIndex& game, uasset::Schema& schema,
                                                  const VegetationTemplate& model, const VegetationCell& cell,
                                                  const MeshSet& meshes, const GamePlacement& placement);

/// Writes each cell and adds it to the container.
[[nodiscard]] Result<> add_vegetation_cells(const uasset::GameIndex& game, uasset::Schema& schema,
                                            const VegetationTemplate& model, std::span<const VegetationCell> cells,
                                            const MeshSet& meshes, const GamePlacement& placement,
                                            iostore::ContainerWriter& writer);

}  // namespace marl::stage
