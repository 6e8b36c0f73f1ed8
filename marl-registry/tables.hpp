#pragma once

// The game's tables that the registry carries, opened for editing and found by a short key.
// A key is a table's asset path, or its name less "DT_": the form in which one row refers to another.

#include <deque>
#include <initializer_list>
#include <span>

#include "marl-uasset/asset/table_document.hpp"

namespace marl::registry {

using uasset::DataTableDoc;

inline constexpr std::string_view levels_table = "Levels";
inline constexpr std::string_view tracks_table = "Tracks";
inline constexpr std::string_view variants_table = "TracksVariants";
inline constexpr std::string_view places_table = "TracksLocations";
inline constexpr std::string_view textures_table = "TracksTextures";

struct RegistryTables {
    const uasset::GameIndex& index;
    const uasset::Schema& schema;
    /// Levels, tracks, variants and places, then the tables opened on demand. Appending moves none of them.
    std::deque<DataTableDoc> docs{};
};

/// One row of one table.
struct RowKey {
    std::string_view table;
    std::string_view row;

    /// The value by which another row refers to it.
    [[nodiscard]] Json handle() const { return uasset::row_handle_value(table, row); }
};

/// The index and the schema must outlive the tables.
[[nodiscard]] Result<RegistryTables> open_registry_tables(const uasset::GameIndex& index, const uasset::Schema& schema);

/// The document of exactly that asset path; the game's table is opened and appended when there is none.
[[nodiscard]] Result<DataTableDoc*> open_table(RegistryTables& tables, std::string_view asset_path);

/// The first document that has the key.
[[nodiscard]] Result<const DataTableDoc*> find_table(const RegistryTables& tables, std::string_view key);

/// The row as the game has it; null when it is not one of the game's.
[[nodiscard]] const Json* find_game_row(const DataTableDoc& document, std::string_view row_name);

/// The row as it now stands; null when there is none.
[[nodiscard]] const uasset::DataTableRow* find_row(const DataTableDoc& document, std::string_view row_name);

/// The names of the rows that mods and stages added, in row order.
[[nodiscard]] std::vector<std::string> non_game_rows(const DataTableDoc& document);

/// None when the row leaves the field to its default.
[[nodiscard]] Result<std::optional<Json>> get_table_field(const RegistryTables& tables, RowKey row,
                                                          std::string_view field);

[[nodiscard]] Result<> set_table_field(RegistryTables& tables, RowKey row, std::string_view field, const Json& value);
[[nodiscard]] Result<> set_table_fields(RegistryTables& tables, RowKey row, std::initializer_list<Json::Member> fields);

/// Gives `row` the values that `model_row`, of the same table, has for these fields. The others stay as they are.
[[nodiscard]] Result<> borrow_fields(RegistryTables& tables, RowKey row, std::string_view model_row,
                                     std::span<const std::string_view> fields);

/// Appends `row`, which must be new, as a copy of another of its table.
[[nodiscard]] Result<> copy_table_row(RegistryTables& tables, RowKey row, std::string_view template_row);

}  // namespace marl::registry
