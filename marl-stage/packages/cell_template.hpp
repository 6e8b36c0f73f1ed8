#pragma once

// The stage's own world-partition cells are copies of cells of the host.

#include <string>
#include <string_view>

#include "marl-iostore/container_writer.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// A cell of the host, already renamed into the stage's level but still under its own name.
struct CellTemplate {
    std::string level_path;  ///< of the stage's level, beside which its cells go
    std::string name;
    Bytes bytes;

    [[nodiscard]] std::string path() const { return cell_path(level_path, name); }
};

/// The package of a new cell of the same level.
[[nodiscard]] Result<Bytes> copy_cell_template(const CellTemplate& model, std::string_view name);

/// Points the level of such a copy at the object that streams it in, and gives that level's export.
/// `what` is the context word of the error for a cell that has none.
[[nodiscard]] Result<size_t> link_cell_to_level(uasset::Asset& cell, const uasset::Schema& schema,
                                                const CellTemplate& model, std::string_view name,
                                                std::string_view what);

/// Adds the finished copy to the container.
[[nodiscard]] Result<> add_cell_package(iostore::ContainerWriter& writer, const CellTemplate& model,
                                        std::string_view name, ByteView bytes);

}  // namespace marl::stage
