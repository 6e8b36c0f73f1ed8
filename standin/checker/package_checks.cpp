/*
 * Examines one opened package for what would trip the game when loading it: leftover names,
 * unresolved imports, wrong hashes, a broken load order, exports that do not decode and bulk data
 * out of range. package_faults runs the checks in turn over the same Suspect and lets them append
 * to one list. A check adds a fault and carries on where it can, and returns a failure where it
 * cannot; package_faults turns that failure into a fault too, so the later checks still run.
 */
#include "standin/checker/package_checks.hpp"

#include <algorithm>
#include <set>

#include "marl-base/text.hpp"
#include "marl-uasset/asset/static_mesh_tail.hpp"
#include "marl-uasset/asset/table_document.hpp"
#include "standin/cook/package.hpp"

namespace standin {
namespace {

using Faults = std::vector<std::string>;

constexpr size_t blob_threshold = 256;

Result<> check_names(const Suspect& suspect, Faults& faults) {
    const uasset::ZenPackage& package = suspect.asset.package;
    // A name is stale if it is the last part of a host path, the path itself, or the path followed
    // by a slash or a dot. For /Game/A/Host that covers Host, /Game/A/Host.Host and
    // /Game/A/Host/X, but not /Game/A/Host2, which merely starts alike.
    const auto is_stale = [&](std::string_view name) {
        return std::ranges::any_of(suspect.stale_paths, [&](const std::string& path) {
            const auto rest = strip_prefix(name, path);
            return name == after_last(path, '/') || (rest && (rest->empty() || rest->find_first_of("/.") == 0));
        });
    };
    for (const auto* names : {&package.names, &package.imported_package_names}) {
        for (const std::string& name : *names) {
            if (is_stale(name)) faults.push_back(marl::format("the host's name {} is left", name));
        }
    }
    return {};
}

Result<> check_imports(const Suspect& suspect, Faults& faults) {
    for (const std::string& path : suspect.asset.import_paths) {
        // A question mark in the path is the sign of an import that was not found.
        if (path.contains('?')) faults.push_back(marl::format("the import {} does not resolve", path));
    }
    return {};
}

/// Other packages find a top-level export by the hash of its name.
Result<> check_public_exports(const Suspect& suspect, Faults& faults) {
    std::set<uint64_t> hashes;
    for (const uasset::ExportEntry& entry : suspect.asset.package.export_map) {
        const uint64_t hash = entry.public_export_hash;
        const bool is_top_level = entry.outer == uasset::ObjectIndex();
        // A hash of 0 is skipped, so many exports may have it. Any other must be unique in the
        // package, and nested exports are held to that alone. The insertion comes first in the
        // condition, so every nonzero hash is recorded, even one that then fails the name test.
        if (hash != 0 &&
            (!hashes.insert(hash).second || (is_top_level && hash != iostore::package_id_from_name(entry.name)))) {
            faults.push_back(marl::format("{} has a wrong public hash", entry.name));
        }
    }
    return {};
}

Result<> check_load_order(const Suspect& suspect, Faults& faults) {
    const uasset::Asset& asset = suspect.asset;
    const auto& exports = asset.package.export_map;
    std::vector<std::vector<uasset::ExportCommand>> commands(exports.size());
    MARL_TRY(const auto bundle, uasset::read_export_bundle(asset.package, asset.bytes));
    for (const auto [index, command] : bundle) {
        // The index comes from the file and is about to address commands, so a bad one ends this
        // check.
        if (index >= exports.size()) return invalid("export bundle", "no export {}", index);
        commands[index].push_back(command);
    }
    for (size_t i = 0; i < exports.size(); ++i) {
        // The whole list is compared, so a missing, repeated or reversed command is caught. The
        // order between different exports is not looked at.
        if (commands[i] != std::vector{uasset::ExportCommand::Create, uasset::ExportCommand::Serialize}) {
            faults.push_back(marl::format("{} is not created once and then read once", exports[i].name));
        }
        MARL_TRY(const auto dependencies, uasset::read_dependency_bundles(asset.package, asset.bytes, i));
        for (const uasset::DependencyEntry& entry : dependencies) {
            // Positive indices count exports from 1 and negative ones imports from -1. With 3
            // exports and 2 imports, -2 to 3 are valid except 0. The signed sizes matter: an
            // unsigned one could not be negated for the lower bound.
            if (entry.index == 0 || entry.index > std::ssize(exports) ||
                entry.index < -std::ssize(asset.import_paths)) {
                faults.push_back(marl::format("{} waits for object {}, which is none", exports[i].name, entry.index));
            }
        }
    }
    return {};
}

Result<> decode_mesh(ByteView native) {
    MARL_TRY(const auto mesh, uasset::read_static_mesh(native));
    // The tail starts where the mesh data ends and needs the number of LODs to be parsed, so the
    // mesh has to be read first.
    MARL_TRY(const auto tail, uasset::parse_mesh_tail(native.subspan(mesh.tail_offset()), mesh.lods.size()));
    for (const uasset::MeshLod& lod : mesh.lods) {
        for (const uasset::MeshSection& section : lod.sections) {
            if (section.material_index >= tail.static_materials.size()) {
                return invalid("section", "no material {}", section.material_index);
            }
        }
    }
    return {};
}

Result<> decode_table(const Suspect& suspect, size_t index) {
    const uasset::Asset& asset = suspect.asset;
    const uasset::PropContext context{suspect.schema, asset.package.names, asset.import_paths, asset.export_paths};
    MARL_TRY(const ByteView data, asset.export_data(index));
    MARL_TRY(const auto table, uasset::read_data_table(context, asset.class_names[index], data));
    // The decoded values are dropped; what counts is that each row decodes against the table's row
    // struct. The first bad row ends the table.
    for (const uasset::DataTableRow& row : table.rows) MARL_TRY(uasset::decode_row(context, table.row_struct, row));
    return {};
}

Result<> decode_export(const Suspect& suspect, size_t index) {
    MARL_TRY(const auto props, suspect.asset.read_properties(suspect.schema, index, blob_threshold));
    const std::string& class_name = suspect.asset.class_names[index];
    if (class_name == "StaticMesh") return decode_mesh(props.trailing);
    // A table is read again from the start of its export data, whereas a mesh continues from the
    // bytes left after its properties. For other classes, readable properties are enough.
    if (class_name == "DataTable") return decode_table(suspect, index);
    return {};
}

Result<> check_exports(const Suspect& suspect, Faults& faults) {
    std::set<std::string_view> paths;
    for (size_t i = 0; i < suspect.asset.export_paths.size(); ++i) {
        const std::string& path = suspect.asset.export_paths[i];
        if (!paths.insert(path).second) faults.push_back(marl::format("two exports are named {}", path));
        // The failure is caught per export, so one that does not decode hides no fault of the
        // next.
        if (const auto decoded = decode_export(suspect, i); !decoded) {
            faults.push_back(marl::format("{} does not decode: {}", path, decoded.error().text()));
        }
    }
    return {};
}

Result<> check_bulk_data(const Suspect& suspect, Faults& faults) {
    namespace entry = uasset::bulk_entry;
    MARL_TRY(const auto map, uasset::read_bulk_data_map(suspect.asset.package, suspect.asset.bytes));
    for (size_t i = 0; i < map.count; ++i) {
        const uint8_t* fields = &suspect.asset.bytes[map.offset + i * entry::size];
        // Entries with any other flags are passed over, since their offsets are not measured
        // against the bulk data chunk.
        if (load<uint32_t>(fields + entry::flags_at) == bulk_flags_streamed &&
            !fits_in(load<uint64_t>(fields + entry::serial_offset_at), load<uint64_t>(fields + entry::serial_size_at),
                     suspect.bulk_size)) {
            faults.push_back(marl::format("bulk entry {} lies beyond the {} bytes of its file", i, suspect.bulk_size));
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> package_faults(const Suspect& suspect) {
    Faults faults;
    // The list deduces one function pointer type, so a new check needs this same signature. Faults
    // that a check added before it failed are kept, and its failure comes after them.
    for (const auto check :
         {check_names, check_imports, check_public_exports, check_load_order, check_exports, check_bulk_data}) {
        if (const auto done = check(suspect, faults); !done) faults.push_back(done.error().text());
    }
    return faults;
}

}  // namespace standin
