#pragma once

// The game only finds a cell through the spatial hash of the main level package, which lists three objects for each.

#include <span>
#include <string>
#include <string_view>

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/vegetation/cells.hpp"

namespace marl::stage {

/// The exports of the main level that stand for one cell.
struct CellExports {
    size_t runtime_cell = 0;
    size_t cell_data = 0;
    size_t level_streaming = 0;
};

[[nodiscard]] Result<CellExports> find_cell_exports(const ExportFinder& level, std::string_view cell_name);

/// Fails unless every cell of the host lies in the square that the grid gives it: ours would be misfiled too.
[[nodiscard]] Result<HostGrid> read_host_grid(const uasset::Asset& level, const uasset::Schema& schema);

/// The main level with a copy of the template cell's three objects for each name.
[[nodiscard]] Result<Bytes> register_vegetation_cells(const uasset::GameIndex& game, uasset::Schema& schema,
                                                      Bytes level, std::string_view template_cell,
                                                      std::span<const std::string> names);

/// Fills in the objects of registered cells, and lists each in its square. `folder` holds the cells' packages.
[[nodiscard]] Result<> rewrite_spatial_hash(uasset::Asset& level, const uasset::Schema& schema, const HostGrid& grid,
                                            std::span<const VegetationCell> cells, std::string_view folder,
                                            std::string_view stage_id);

}  // namespace marl::stage
