/*
 * Adds material imports to a package and makes exports depend on imports. An import is requested
 * by package path and by the hash of the export named after the package; for game packages that
 * export is first checked to exist. Once the imports are in place, index pairs tell which export
 * needs which import, and they become dependency entries in the package's bytes.
 */
#include "marl-stage/packages/imports.hpp"

#include <algorithm>

#include "marl-base/text.hpp"
#include "marl-iostore/names.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"

namespace marl::stage {
namespace {

// The slash after the root must be there: "/Game/BRIX/Stages/A/B" passes, but
// "/Game/BRIX/Stages2/A" leaves "2/A" and fails, as does the root itself.
bool belongs_to_a_stage(std::string_view package) {
    return strip_prefix(package, stage_root).value_or("").starts_with('/');
}

Result<> check_principal_export(const uasset::GameIndex& game, const std::string& path) {
    MARL_TRY(const auto bytes, read_needed_package(game, path, "matériaux"));
    MARL_TRY(const auto package, uasset::parse_zen_package(bytes));
    const std::string_view name = after_last(path, '/');
    // Name and hash must both match, since an export of the right name could still carry another
    // public hash.
    const auto is_principal = [&, hash = principal_export_hash(path)](const uasset::ExportEntry& entry) {
        return entry.name == name && entry.public_export_hash == hash;
    };
    if (std::ranges::none_of(package.export_map, is_principal)) {
        return invalid("matériaux", "{} n'a pas d'export public {}", path, name);
    }
    return {};
}

}  // namespace

std::string principal_object_path(std::string_view package) {
    return format("{}.{}", package, after_last(package, '/'));
}

// The hash takes only the last path segment, so "/Game/A/M" and "/Game/B/M" give the same value;
// the package path in the request tells them apart.
uint64_t principal_export_hash(std::string_view package) {
    return iostore::package_id_from_name(after_last(package, '/'));
}

Result<uasset::EditedPackage> import_materials(const uasset::GameIndex& game, ByteView bytes,
                                               std::span<const std::string> packages) {
    std::vector<uasset::ImportRequest> requests;
    for (const std::string& path : packages) {
        // The check reads from the game index, so it is limited to packages outside the stage
        // root.
        if (!belongs_to_a_stage(path)) MARL_TRY(check_principal_export(game, path));
        requests.push_back({path, principal_export_hash(path)});
    }
    return uasset::add_imports(bytes, requests);
}

std::string imported_object_path(const uasset::Asset& asset, std::string_view package) {
    const std::string wanted = principal_object_path(package);
    // Case is ignored, and the asset's own spelling is returned when it has the import; otherwise
    // the path is built from the package as given.
    const auto found = std::ranges::find_if(
        asset.import_paths, [&](const std::string& path) { return equals_ignoring_case(path, wanted); });
    return found == asset.import_paths.end() ? wanted : *found;
}

Result<Bytes> add_import_dependencies(ByteView bytes, std::span<const ImportUse> uses) {
    std::vector<uasset::ExportDependency> dependencies;
    for (const ImportUse& use : uses) {
        // Makes the import exist before the export that refers to it is serialized. Imports and
        // exports share one index space, hence the conversion.
        dependencies.push_back(
            {use.export_index,
             {uasset::DependencyKind::CreateBeforeSerialize, uasset::package_index_of_import(use.import_index)}});
    }
    return uasset::add_dependencies(bytes, dependencies);
}

Result<Bytes> add_import_dependencies(ByteView bytes, size_t export_index, std::span<const size_t> import_indexes) {
    // Repeats the one export so that it pairs with each import: export 4 with imports 2 and 3
    // gives (4, 2) and (4, 3).
    const std::vector<size_t> exports(import_indexes.size(), export_index);
    return add_import_dependencies(bytes, pairwise_uses(exports, import_indexes));
}

std::vector<ImportUse> pairwise_uses(std::span<const size_t> export_indexes, std::span<const size_t> import_indexes) {
    std::vector<ImportUse> uses;
    // Stops at the shorter list: exports {4, 7} with imports {2, 3, 9} give (4, 2) and (7, 3), and
    // 9 is dropped.
    for (size_t i = 0; i < std::min(export_indexes.size(), import_indexes.size()); ++i) {
        uses.push_back({export_indexes[i], import_indexes[i]});
    }
    return uses;
}

}  // namespace marl::stage
