/*
 * Turns a renamed host cell into further cells of the same level: its bytes are copied under a new
 * name, the copy's Level export is pointed at its runtime cell object, and the result goes into
 * the container. The same name must be passed to the three steps, since each builds a path from
 * it.
 */
#include "marl-stage/packages/cell_template.hpp"

#include "marl-stage/packages/content.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/packages/rename.hpp"

namespace marl::stage {

Result<Bytes> copy_cell_template(const CellTemplate& model, std::string_view name) {
    return copy_package_renamed(model.bytes, RenameTable::for_package(model.path(), cell_path(model.level_path, name)));
}

Result<size_t> link_cell_to_level(uasset::Asset& cell, const uasset::Schema& schema, const CellTemplate& model,
                                  std::string_view name, std::string_view what) {
    const auto level = first_export(cell, {.class_name = "Level"});
    if (!level) return invalid(what, "cellule sans niveau");

    // Level "/Game/A/X" starts this path as "/Game/A/X.X:PersistentLevel", and the cell's name
    // ends it.
    const std::string runtime_cell =
        format("{}:PersistentLevel.WorldSettings.WorldPartition_0.WorldPartitionRuntimeSpatialHash_0.{}",
               principal_object_path(model.level_path), name);
    MARL_TRY(edit_properties(cell, schema, *level,
                             [&](Json& properties) { properties.set("WorldPartitionRuntimeCell", runtime_cell); }));
    return *level;
}

Result<> add_cell_package(iostore::ContainerWriter& writer, const CellTemplate& model, std::string_view name,
                          ByteView bytes) {
    return add_content_package(writer, cell_path(model.level_path, name), ".umap", bytes);
}

}  // namespace marl::stage
