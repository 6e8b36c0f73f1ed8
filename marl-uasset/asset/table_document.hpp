#pragma once

// One of the game's data tables, opened to read and change its rows by name and to be saved as a whole package.
//
// A row object maps each field that the row stores to its property value, in slot order. The elements of a fixed-size
// array are fields of their own, "Gears[2]", and cannot be written. Object references must be to what the package
// already imports or exports. Where two rows have the same name, the first is the one meant.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-uasset/asset/data_table.hpp"
#include "marl-uasset/asset/game_index.hpp"

namespace marl::uasset {

/// The table of a package, with what decoding its cells takes besides the package's names.
struct PackageTable {
    DataTable table;
    std::vector<std::string> import_paths;
    std::vector<std::string> export_paths;
    size_t export_index = 0;
};

struct NamedRow {
    std::string name;
    Json fields;
};

struct DataTableDoc : PackageTable {
    std::string asset_path;    ///< "/Game/Data/DT_Levels"
    std::string package_path;  ///< Of its file in the game's container, mount point included.
    Bytes package_bytes;
    ZenPackage package;
    iostore::NameMap names;           ///< The package's names, then those that the edits added.
    std::vector<NamedRow> game_rows;  ///< The rows as the game has them; edits only change `table.rows`.
};

/// What `ContainerWriter::add_package` takes.
struct SavedTable {
    std::string package_path;
    Bytes bytes;
    std::vector<uint64_t> imported_package_ids;
    uint64_t package_id = 0;
};

/// Reads the first export whose class is or derives from DataTable; none when the package has no such export.
[[nodiscard]] Result<std::optional<PackageTable>> read_package_data_table(const GameIndex& game, const Schema& schema,
                                                                          const ZenPackage& package, ByteView bytes);

/// The row object of a row.
[[nodiscard]] Result<Json> decode_row(const PropContext& context, std::string_view row_struct, const DataTableRow& row);

[[nodiscard]] Result<DataTableDoc> open_data_table(const GameIndex& game, const Schema& schema,
                                                   std::string_view asset_path);

[[nodiscard]] Result<Json> read_table_row(const DataTableDoc& document, const Schema& schema,
                                          std::string_view row_name);

/// None when the row leaves the field to its default; an error when the row struct has no such field.
[[nodiscard]] Result<std::optional<Json>> get_row_field(const DataTableDoc& document, const Schema& schema,
                                                        std::string_view row_name, std::string_view field);

/// Appends a row holding exactly `fields`, or puts it in the place of the row of that name.
/// On failure the rows are as they were.
[[nodiscard]] Result<> add_table_rows(DataTableDoc& document, const Schema& schema, std::string_view row_name,
                                      const Json& fields);

[[nodiscard]] Result<> set_row_field(DataTableDoc& document, const Schema& schema, std::string_view row_name,
                                     std::string_view field, const Json& value);

[[nodiscard]] Result<SavedTable> save_data_table(const DataTableDoc& document);

/// The value of a struct that points at a row of another table.
[[nodiscard]] Json row_handle_value(std::string_view table_path, std::string_view row_name);

/// The value of a text that is the same in every language.
[[nodiscard]] Json invariant_text_value(std::string_view text);

}  // namespace marl::uasset
