#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "marl-iostore/names.hpp"
#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/package/zen_write.hpp"
#include "marl-uasset/property/schema.hpp"
#include "marl-uasset/property/value.hpp"

namespace marl::uasset {

/// One export, read for editing.
struct ExportProps {
    Json properties = Json::object();
    Bytes trailing;            ///< The native data that follows the properties.
    std::vector<Bytes> blobs;  ///< What the "$blob" and "$raw" values in `properties` refer to.
};

/// A package opened for reading and editing: `open`, then `read_properties`, change, `write_properties` for each
/// export, then `to_bytes`. To edit the header (imports, new exports), do so on the bytes and open the result.
struct Asset {
    Bytes bytes;                ///< As opened; never changed.
    ZenPackage package;         ///< The header of `bytes`.
    iostore::NameMap name_map;  ///< The package's names, then those that the edits added.
    std::vector<std::string> import_paths;
    std::vector<std::string> export_paths;
    std::vector<std::string> class_names;  ///< By export: "StaticMesh", "BP_Tree_C".
    std::vector<ExportReplacement> replacements;

    // So that editing every export of a large level takes linear time.
    std::unordered_map<std::string, int32_t> package_indexes;  ///< By object path.
    std::unordered_map<size_t, size_t> replacement_positions;  ///< By export.

    /// Adds to `schema` the Blueprint classes of the exports. Fails only on a header that does not parse: a class that
    /// cannot be had shows when its properties are read.
    [[nodiscard]] static Result<Asset> open(const GameIndex& game, Schema& schema, Bytes bytes);

    /// The one export whose path ends with `suffix`.
    [[nodiscard]] Result<size_t> find_export(std::string_view suffix) const;
    /// The exports of exactly that class, in order.
    [[nodiscard]] std::vector<size_t> exports_of_class(std::string_view class_name) const;

    /// The export's current bytes, valid until they are replaced.
    [[nodiscard]] Result<ByteView> export_data(size_t index) const;
    void set_export_data(size_t index, Bytes data);

    /// Arrays of `blob_threshold` fixed-size elements or more come as "$blob" values; 0 decodes them all.
    [[nodiscard]] Result<ExportProps> read_properties(const Schema& schema, size_t index,
                                                      size_t blob_threshold = 0) const;
    /// On failure the export keeps the data it had.
    [[nodiscard]] Result<> write_properties(const Schema& schema, size_t index, const ExportProps& props);

    /// The whole package with the edits made so far.
    [[nodiscard]] Result<Bytes> to_bytes() const;
};

/// The object path of every import of a package, in order.
[[nodiscard]] std::vector<std::string> resolve_import_paths(const GameIndex& game, const ZenPackage& package);
/// The object path of every export of a package, in order.
[[nodiscard]] std::vector<std::string> resolve_export_paths(const ZenPackage& package);

}  // namespace marl::uasset
