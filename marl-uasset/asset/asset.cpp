/*
 * Opens a package, lets its exports be read and rewritten one at a time, and puts the whole
 * together again. Opening parses the header, learns the classes of the exports and resolves the
 * object paths that reading and writing need. Edits never touch the opened bytes: they collect as
 * replacements, which later reads see first and which `to_bytes` merges at the end. The name map
 * is shared by all edits and grows with them.
 */
#include "marl-uasset/asset/asset.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "marl-base/out.hpp"
#include "marl-uasset/asset/blueprint.hpp"
#include "marl-uasset/property/reader.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {
namespace {

/// The class name of every export. Each class is resolved, and added to the schema, once.
std::vector<std::string> learn_classes(const GameIndex& game, Schema& schema, const ZenPackage& package) {
    std::unordered_map<uint64_t, std::string> known;
    std::vector<std::string> names;
    for (const ExportEntry& entry : package.export_map) {
        // Inserts an empty name for a class not met before, which the branch below fills in;
        // exports of a known class skip the lookup.
        const auto [place, is_new] = known.try_emplace(entry.class_index.encode());
        if (is_new) {
            const std::string path = game.resolve_import(package, entry.class_index);
            // A class that cannot be had only matters to whoever reads the properties of such an export.
            std::ignore = ensure_class_schema(game, schema, path);
            place->second = short_name(path);
        }
        // Added for every export, even when its class could not be resolved, so that a position in
        // this list is an export index.
        names.push_back(place->second);
    }
    return names;
}

/// Of two objects with one path, an export holds over an import, and the first over the others.
PackageIndexes index_paths(const Asset& asset) {
    PackageIndexes indexes;
    // `emplace` leaves a key that is already there alone, so the order of the two loops decides
    // which object keeps a shared path.
    for (size_t i = 0; i < asset.export_paths.size(); ++i)
        indexes.emplace(asset.export_paths[i], package_index_of_export(i));
    for (size_t i = 0; i < asset.import_paths.size(); ++i)
        indexes.emplace(asset.import_paths[i], package_index_of_import(i));
    return indexes;
}

// Turns an index out of range into an error. The view points into the asset's own `class_names`.
Result<std::string_view> class_of(const Asset& asset, size_t index) {
    if (index >= asset.class_names.size()) return invalid("export", "{}", index);
    return asset.class_names[index];
}

}  // namespace

std::vector<std::string> resolve_import_paths(const GameIndex& game, const ZenPackage& package) {
    std::vector<std::string> paths;
    for (const ObjectIndex imported : package.import_map) paths.push_back(game.resolve_import(package, imported));
    return paths;
}

std::vector<std::string> resolve_export_paths(const ZenPackage& package) {
    std::vector<std::string> paths;
    for (size_t index = 0; index < package.export_map.size(); ++index) paths.push_back(export_path(package, index));
    return paths;
}

Result<Asset> Asset::open(const GameIndex& game, Schema& schema, Bytes bytes) {
    Asset asset;
    MARL_TRY(asset.package, parse_zen_package(bytes));
    asset.bytes = std::move(bytes);
    asset.name_map = iostore::NameMap::from_names(asset.package.names);
    asset.class_names = learn_classes(game, schema, asset.package);
    asset.import_paths = resolve_import_paths(game, asset.package);
    asset.export_paths = resolve_export_paths(asset.package);
    // Reads both path lists, so it has to follow them.
    asset.package_indexes = index_paths(asset);
    return asset;
}

// A suffix that fits several exports is an error rather than a silent choice of the first; the
// caller then has to give more of the path.
Result<size_t> Asset::find_export(std::string_view suffix) const {
    const auto matches = [&](const std::string& path) { return path.ends_with(suffix); };
    const auto count = std::ranges::count_if(export_paths, matches);
    if (count == 0) return invalid("export", "aucun export ne finit par {} dans {}", suffix, package.name);
    if (count > 1) return invalid("export", "{} exports finissent par {}", count, suffix);
    return static_cast<size_t>(std::ranges::find_if(export_paths, matches) - export_paths.begin());
}

std::vector<size_t> Asset::exports_of_class(std::string_view class_name) const {
    std::vector<size_t> found;
    for (size_t index = 0; index < class_names.size(); ++index) {
        if (class_names[index] == class_name) found.push_back(index);
    }
    return found;
}

Result<ByteView> Asset::export_data(size_t index) const {
    const auto replaced = replacement_positions.find(index);
    // Looking here first is what makes a read after a write see the edit.
    if (replaced != replacement_positions.end()) return replacements[replaced->second].data;
    return export_bytes(package, bytes, index);
}

void Asset::set_export_data(size_t index, Bytes data) {
    // The position offered is the one that a new element would take. Editing exports 7, 3 and 7
    // again leaves two replacements, with 7 still at position 0 and holding its latest data.
    // Nothing is removed from the list, so the positions stay right.
    const auto [replaced, is_new] = replacement_positions.try_emplace(index, replacements.size());
    if (is_new) replacements.push_back({index});
    replacements[replaced->second].data = std::move(data);
}

Result<ExportProps> Asset::read_properties(const Schema& schema, size_t index, size_t blob_threshold) const {
    MARL_TRY(const auto class_name, class_of(*this, index));
    MARL_TRY(const ByteView data, export_data(index));
    Cursor cursor{data};
    // Names come from the map and not from the header, because data written by an earlier edit may
    // use names that the package did not have.
    PropReader reader{{schema, name_map.names(), import_paths, export_paths},
                      cursor,
                      {.blob_threshold = blob_threshold, .track_unmasked = true}};
    MARL_TRY(Json properties, reader.read_struct(class_name));
    // The reader has moved the cursor to the end of the properties, so the rest is the native
    // data, kept as it is for `write_properties`.
    return ExportProps{std::move(properties), marl::to_bytes(cursor.rest()), std::move(reader.blobs)};
}

Result<> Asset::write_properties(const Schema& schema, size_t index, const ExportProps& props) {
    MARL_TRY(const auto class_name, class_of(*this, index));
    PropWriter writer{{schema, name_map, import_paths, export_paths, props.blobs, &package_indexes}};
    // The export is built in a local buffer and stored only once the writer has succeeded, so a
    // failure leaves the earlier data in place.
    Bytes data;
    MARL_TRY(writer.write_struct(data, class_name, props.properties));
    // The native data goes back right after the properties, where `read_properties` found it.
    put_bytes(data, props.trailing);
    set_export_data(index, std::move(data));
    return {};
}

Result<Bytes> Asset::to_bytes() const {
    // Starts again from the opened bytes and all replacements, so it can be called between edits
    // and changes nothing.
    return write_package_extending_names(bytes, package, name_map.names(), replacements);
}

}  // namespace marl::uasset
