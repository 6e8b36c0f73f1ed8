/*
 * Saves the registry's tables as packages of one container set, mounted where the game's own files
 * are. The path overload opens the folder and hands it on to the other, which does the writing.
 */
#include "marl-registry/container.hpp"

#include "marl-iostore/container_set.hpp"

namespace marl::registry {

Result<> write_registry_container(const RegistryTables& tables, const Path& folder) {
    MARL_TRY(const Folder held, in_writing_to(folder, Folder::open(folder)));
    return write_registry_container(tables, held);
}

Result<> write_registry_container(const RegistryTables& tables, const Folder& folder) {
    // The first table that cannot be saved or added ends the writing with its error.
    const auto add_tables = [&](iostore::ContainerWriter& writer) -> Result<> {
        for (const DataTableDoc& document : tables.docs) {
            MARL_TRY(auto table, uasset::save_data_table(document));
            MARL_TRY(writer.add_package(table.package_id, table.package_path, table.bytes,
                                        {.imported_packages = std::move(table.imported_package_ids)}));
        }
        return {};
    };
    return iostore::write_container_set(folder, registry_container_name, iostore::game_mount_point, add_tables);
}

}  // namespace marl::registry
