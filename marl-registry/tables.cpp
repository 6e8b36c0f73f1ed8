/*
 * Opens the game's tables and carries out the lookups and edits that the registry makes on them. A
 * key leads to a document in `docs`, and field access is then handed to `uasset` with the shared
 * schema. Each document has two sets of rows: `table.rows` holds the game's and the added ones,
 * while `game_rows` does not receive the rows copied here. Comparing the two tells whose a row is.
 */
#include "marl-registry/tables.hpp"

#include <algorithm>

#include "marl-base/text.hpp"

namespace marl::registry {
namespace {

// Opened in this order, which fixes their positions in `docs`: the tracks are at index 1.
constexpr std::string_view REGISTRY_TABLES[] = {
    "/Game/Data/Database/Main/Common/DT_Levels",
    "/Game/Data/Database/Main/TrackSelection/DT_Tracks",
    "/Game/Data/Database/Main/TrackSelection/DT_TracksVariants",
    "/Game/Data/Database/Main/TrackSelection/DT_TracksLocations",
};

bool table_matches(std::string_view asset_path, std::string_view key) {
    // "/Game/Data/Database/Main/Common/DT_Levels" answers to itself and to "Levels".
    return asset_path == key || strip_prefix(after_last(asset_path, '/'), "DT_") == key;
}

// One search for both const and editable tables: the pointer returned takes its constness from
// `documents`.
template <class Documents>
auto table_with_key(Documents& documents, std::string_view key) -> Result<decltype(&documents.front())> {
    for (auto& document : documents) {
        if (table_matches(document.asset_path, key)) return &document;
    }
    return invalid("registre", "table {}", key);
}

bool is_row_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) { return is_alphanumeric(c) || c == '_'; });
}

}  // namespace

Result<RegistryTables> open_registry_tables(const uasset::GameIndex& index, const uasset::Schema& schema) {
    RegistryTables tables{index, schema};
    for (const std::string_view asset_path : REGISTRY_TABLES) MARL_TRY(open_table(tables, asset_path));
    return tables;
}

Result<DataTableDoc*> open_table(RegistryTables& tables, std::string_view asset_path) {
    // Full paths are compared, not keys, so tables of the same name in two folders stay apart.
    const auto open = std::ranges::find(tables.docs, asset_path, &DataTableDoc::asset_path);
    if (open != tables.docs.end()) return &*open;
    MARL_TRY(auto document, uasset::open_data_table(tables.index, tables.schema, asset_path));
    return &tables.docs.emplace_back(std::move(document));
}

Result<const DataTableDoc*> find_table(const RegistryTables& tables, std::string_view key) {
    return table_with_key(tables.docs, key);
}

const Json* find_game_row(const DataTableDoc& document, std::string_view row_name) {
    const auto row = std::ranges::find(document.game_rows, row_name, &uasset::NamedRow::name);
    return row == document.game_rows.end() ? nullptr : &row->fields;
}

const uasset::DataTableRow* find_row(const DataTableDoc& document, std::string_view row_name) {
    const auto row = std::ranges::find(document.table.rows, row_name, &uasset::DataTableRow::name);
    return row == document.table.rows.end() ? nullptr : &*row;
}

std::vector<std::string> non_game_rows(const DataTableDoc& document) {
    std::vector<std::string> names;
    for (const uasset::DataTableRow& row : document.table.rows) {
        // A row of the game that was edited is not listed, as its name is still among `game_rows`.
        if (!find_game_row(document, row.name)) names.push_back(row.name);
    }
    return names;
}

Result<std::optional<Json>> get_table_field(const RegistryTables& tables, RowKey row, std::string_view field) {
    MARL_TRY(const auto* document, find_table(tables, row.table));
    return uasset::get_row_field(*document, tables.schema, row.row, field);
}

Result<> set_table_field(RegistryTables& tables, RowKey row, std::string_view field, const Json& value) {
    MARL_TRY(auto* document, table_with_key(tables.docs, row.table));
    return uasset::set_row_field(*document, tables.schema, row.row, field, value);
}

Result<> set_table_fields(RegistryTables& tables, RowKey row, std::initializer_list<Json::Member> fields) {
    // Stops at the first failure; fields set before it stay set.
    for (const auto& [field, value] : fields) MARL_TRY(set_table_field(tables, row, field, value));
    return {};
}

Result<> borrow_fields(RegistryTables& tables, RowKey row, std::string_view model_row,
                       std::span<const std::string_view> fields) {
    for (const std::string_view field : fields) {
        MARL_TRY(const auto value, get_table_field(tables, {row.table, model_row}, field));
        // A field that the model leaves to its default is skipped, and `row` keeps what it had.
        if (value) MARL_TRY(set_table_field(tables, row, field, *value));
    }
    return {};
}

Result<> copy_table_row(RegistryTables& tables, RowKey row, std::string_view template_row) {
    if (!is_row_name(row.row)) return invalid("registre", "clé de ligne {} (ASCII, lettres, chiffres, _)", row.row);
    MARL_TRY(auto* document, table_with_key(tables.docs, row.table));
    // Precedes the general duplicate test, which would also catch a game row but with a less
    // precise message.
    if (find_game_row(*document, row.row)) {
        return invalid("registre", "{} est une ligne du jeu dans {}", row.row, document->asset_path);
    }
    if (find_row(*document, row.row)) return invalid("DataTable", "la ligne {} existe déjà", row.row);
    const auto* original = find_row(*document, template_row);
    if (!original) return invalid("DataTable", "pas de ligne {}", template_row);
    // The cells are copied into a new row before `push_back` runs, so growth of the list cannot
    // pull `original` away during the copy.
    document->table.rows.push_back({std::string(row.row), original->cells});
    return {};
}

}  // namespace marl::registry
