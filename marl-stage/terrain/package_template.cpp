/*
 * Reads packages of the game to serve as templates and changes them in memory. One path copies a
 * whole package under a new name, another opens a single export, whose properties are edited and
 * then saved. Bulk data entries are read with their own position, so that they can be patched in
 * place.
 */
#include "marl-stage/terrain/package_template.hpp"

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/rename.hpp"

namespace marl::stage {

namespace bulk_entry = uasset::bulk_entry;

Result<Bytes> copy_game_package(const uasset::GameIndex& game, const PackageTemplate& model,
                                std::string_view new_path) {
    MARL_TRY(const Bytes bytes, read_needed_package(game, model.path, model.what));
    return copy_package_renamed(bytes, RenameTable::for_package(model.path, new_path));
}

Result<Bytes> OpenExport::save(const uasset::Schema& schema) {
    // The properties go into the asset first, since the bytes are made from it.
    MARL_TRY(asset.write_properties(schema, index, props));
    return asset.to_bytes();
}

Result<OpenExport> open_single_export(const TemplateSource& source, const PackageTemplate& model, Bytes bytes,
                                      std::string_view class_name, std::string_view complaint) {
    MARL_TRY(auto asset, uasset::Asset::open(source.game, source.schema, std::move(bytes)));
    const std::vector<size_t> found = asset.exports_of_class(class_name);
    // None and several are refused alike, as neither tells which export to change.
    if (found.size() != 1) return model.refuse("{}", complaint);
    MARL_TRY(auto props, asset.read_properties(source.schema, found.front()));
    return OpenExport{std::move(asset), found.front(), std::move(props)};
}

// Patches the entry where it was found, so the package must not have shifted since it was read.
// The flags are not written back.
void BulkPlace::write_into(Bytes& package) const {
    store<uint64_t>(&package[entry_at + bulk_entry::serial_offset_at], offset);
    store<uint64_t>(&package[entry_at + bulk_entry::serial_size_at], size);
}

Result<std::vector<BulkPlace>> read_bulk_places(ByteView package) {
    MARL_TRY(const auto header, uasset::parse_zen_package(package));
    MARL_TRY(const auto map, uasset::read_bulk_data_map(header, package));
    std::vector<BulkPlace> places;
    for (size_t i = 0; i < map.count; ++i) {
        // Counted from the start of the package, not of the map.
        const size_t at = map.offset + i * bulk_entry::size;
        places.push_back({load<uint64_t>(&package[at + bulk_entry::serial_offset_at]),
                          load<uint64_t>(&package[at + bulk_entry::serial_size_at]),
                          load<uint32_t>(&package[at + bulk_entry::flags_at]), at});
    }
    return places;
}

}  // namespace marl::stage
