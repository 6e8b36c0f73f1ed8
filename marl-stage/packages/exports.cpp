/*
 * Opens game packages, finds exports in them by path or class, and edits an export's properties.
 * The searches yield indexes into the asset's parallel export tables, and edit_properties takes
 * such an index. ExportFinder trades one sort at construction for fast suffix searches, and relies
 * on the asset's export paths staying unchanged afterwards.
 */
#include "marl-stage/packages/exports.hpp"

#include <algorithm>

namespace marl::stage {

using uasset::Asset;

Result<Asset> open_game_package(const uasset::GameIndex& game, uasset::Schema& schema, std::string_view path) {
    MARL_TRY(auto bytes, game.read_package(path));
    return Asset::open(game, schema, std::move(bytes));
}

Result<Bytes> read_needed_package(const uasset::GameIndex& game, std::string_view path, std::string_view what) {
    auto bytes = game.read_package(path);
    if (!bytes) return invalid(what, "{} : {}", path, bytes.error().text());
    return bytes;
}

// The conditions are joined by "and". An empty class needs its own test, whereas an empty string
// is a prefix, suffix and substring of any path.
bool ExportPattern::matches(const Asset& asset, size_t index) const {
    const std::string& path = asset.export_paths[index];
    return (class_name.empty() || asset.class_names[index] == class_name) && path.starts_with(starts_with) &&
           path.ends_with(ends_with) && path.contains(contains);
}

std::optional<size_t> first_export(const Asset& asset, const ExportPattern& pattern) {
    for (size_t i = 0; i < asset.export_paths.size(); ++i) {
        if (pattern.matches(asset, i)) return i;
    }
    return std::nullopt;
}

std::vector<size_t> all_exports(const Asset& asset, const ExportPattern& pattern) {
    std::vector<size_t> found;
    for (size_t i = 0; i < asset.export_paths.size(); ++i) {
        if (pattern.matches(asset, i)) found.push_back(i);
    }
    return found;
}

std::optional<size_t> export_at(const Asset& asset, std::string_view path) {
    const auto found = asset.package_indexes.find(std::string(path));
    // Exports have positive package indexes counted from 1, so 5 means export 4; zero and negative
    // values are not exports.
    if (found == asset.package_indexes.end() || found->second <= 0) return std::nullopt;
    return static_cast<size_t>(found->second - 1);
}

ExportFinder::ExportFinder(const Asset& asset) : asset_(asset) {
    for (const std::string& path : asset.export_paths) {
        // The size before insertion is the export's index, which must travel with the path because
        // sorting reorders the entries.
        by_reversed_path_.emplace_back(std::string(path.rbegin(), path.rend()), by_reversed_path_.size());
    }
    std::ranges::sort(by_reversed_path_);
}

Result<size_t> ExportFinder::find(std::string_view suffix) const {
    const std::string reversed(suffix.rbegin(), suffix.rend());
    // Reversal turns a suffix into a prefix: ".Mesh" is sought as "hseM.". Cutting the sorted
    // paths to that length keeps them in order, which the binary search requires.
    const auto head = [&](const auto& entry) { return std::string_view(entry.first).substr(0, reversed.size()); };
    const auto found = std::ranges::equal_range(by_reversed_path_, std::string_view(reversed), {}, head);
    if (found.size() == 1) return found.front().second;
    // Reached when no path or several paths match.
    return asset_.find_export(suffix);  // for its error
}

// "X.X:PersistentLevel.Actor.Mesh" gives "X.X:PersistentLevel.Actor". The result views the
// argument's characters, so they must outlive it.
std::string_view owner_path(std::string_view object_path) {
    const size_t dot = object_path.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : object_path.substr(0, dot);
}

Result<> edit_properties(Asset& asset, const uasset::Schema& schema, size_t index,
                         const std::function<void(Json&)>& edit) {
    // The edit changes a local value that reaches the asset only through write_properties; if
    // reading fails, the edit is never called.
    MARL_TRY(auto props, asset.read_properties(schema, index));
    edit(props.properties);
    return asset.write_properties(schema, index, props);
}

}  // namespace marl::stage
