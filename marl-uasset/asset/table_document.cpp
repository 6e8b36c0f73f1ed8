/*
 * Opens a data table out of the game's packages, lets its rows be read and edited as JSON, and
 * builds the bytes of a changed package. `open_data_table` gathers all that later calls need in
 * one `DataTableDoc`, whose rows stay encoded as cells: reading decodes them on demand, and
 * editing encodes the new value at once. Both go through the schema's slots and the document's
 * names. Nothing reaches the package bytes until `save_data_table`, which leaves the document as
 * it was.
 */
#include "marl-uasset/asset/table_document.hpp"

#include <algorithm>

#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/package/zen_write.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {
namespace {

constexpr int culture_invariant_flag = 2;

// Takes the first row of that name, or `end()`. The deduced type lets const and mutable callers
// share it.
auto find_row(auto& rows, std::string_view name) { return std::ranges::find(rows, name, &DataTableRow::name); }

/// The first slot of the property of that name.
std::optional<size_t> find_slot(const SlotTable& slots, std::string_view field) {
    // The elements of a fixed-size array share one property, so its plain name finds element 0. A
    // label such as "Gears[2]" is no property's name and finds nothing.
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (slots[slot].prop->name == field) return slot;
    }
    return std::nullopt;
}

/// The value is always stored in full, even when it is zero.
Result<> set_row_value(DataTableDoc& document, const Schema& schema, DataTableRow& row, std::string_view field,
                       const Json& value) {
    const std::string& row_struct = document.table.row_struct;
    MARL_TRY(const auto slots, require_slots(schema, row_struct));
    const auto slot = find_slot(slots, field);
    if (!slot) return invalid("DataTable", "{} n'a pas de champ {}", row_struct, field);
    const PropSchema& prop = *slots[*slot].prop;
    // The slot found is that of the first element alone, and one value cannot fill the whole
    // array.
    if (prop.array_dim > 1) return unsupported("{} est un tableau fixe", field);

    // The value is encoded into a cell of its own, and the row receives it only once that has
    // worked. A refused value thus leaves the row's cells alone.
    DataTableCell cell{.slot = *slot};
    PropWriter writer{{schema, document.names, document.import_paths, document.export_paths}};
    MARL_TRY(writer.write_value(cell.bytes, prop.prop_type, value));
    row.insert_cell(std::move(cell));
    return {};
}

}  // namespace

// Only the first matching export is tried: if its table cannot be read, that error is returned and
// later exports are not looked at.
Result<std::optional<PackageTable>> read_package_data_table(const GameIndex& game, const Schema& schema,
                                                            const ZenPackage& package, ByteView bytes) {
    for (size_t index = 0; index < package.export_map.size(); ++index) {
        const std::string class_name = object_short_name(game, package, package.export_map[index].class_index);
        if (!schema.derives_from(class_name, "DataTable")) continue;

        // The paths are resolved before the table because decoding needs them, and they are
        // returned with it so that its cells can be decoded again later.
        PackageTable found{.import_paths = resolve_import_paths(game, package),
                           .export_paths = resolve_export_paths(package),
                           .export_index = index};
        MARL_TRY(const auto data, export_bytes(package, bytes, index));
        const PropContext context{schema, package.names, found.import_paths, found.export_paths};
        MARL_TRY(found.table, read_data_table(context, class_name, data));
        return found;
    }
    return std::nullopt;
}

// Only stored cells become members, so a field left to its default is absent from the object, not
// present with a default value.
Result<Json> decode_row(const PropContext& context, std::string_view row_struct, const DataTableRow& row) {
    MARL_TRY(const auto slots, require_slots(context.schema, row_struct));
    Json fields = Json::object();
    for (const DataTableCell& cell : row.cells) {
        // A cell's slot is a plain index into the schema's list, so it is checked before use in
        // case the two do not match.
        if (cell.slot >= slots.size())
            return invalid("registre", "{} : emplacement {} hors schéma", row.name, cell.slot);
        const auto& [prop, array_index] = slots[cell.slot];
        Cursor cursor{cell.bytes};
        PropReader reader{context, cursor};
        // A cell marked zero is not read from its bytes; its value is made from the property type.
        MARL_TRY(auto value, cell.zero ? reader.zero_value(prop->prop_type) : reader.read_value(prop->prop_type));
        // Array elements are labelled by index to keep their members apart, as they share a
        // property name.
        fields.set(prop->array_dim > 1 ? element_label(prop->name, array_index) : prop->name, std::move(value));
    }
    return fields;
}

Result<DataTableDoc> open_data_table(const GameIndex& game, const Schema& schema, std::string_view asset_path) {
    const uint64_t package_id = iostore::package_id_from_name(asset_path);
    MARL_TRY(auto bytes, game.read_package(package_id));
    auto package_path = game.package_path(package_id);
    if (!package_path) return invalid("registre", "{} : chemin absent de l'index", asset_path);
    MARL_TRY(auto package, parse_zen_package(bytes));
    MARL_TRY(auto table, read_package_data_table(game, schema, package, bytes));
    if (!table) return invalid("registre", "{} n'a pas de DataTable", asset_path);

    // Must come before `package` is moved into the document below, as it reads the package's
    // names.
    auto names = iostore::NameMap::from_names(package.names);
    DataTableDoc document{std::move(*table), std::string(asset_path), std::move(*package_path),
                          std::move(bytes),  std::move(package),      std::move(names)};
    // Decodes all rows now, as a record to compare with after edits. One row that cannot be
    // decoded makes the whole opening fail.
    for (const DataTableRow& row : document.table.rows) {
        MARL_TRY(auto fields, read_table_row(document, schema, row.name));
        document.game_rows.push_back({row.name, std::move(fields)});
    }
    return document;
}

Result<Json> read_table_row(const DataTableDoc& document, const Schema& schema, std::string_view row_name) {
    const auto& rows = document.table.rows;
    const auto row = find_row(rows, row_name);
    if (row == rows.end()) return invalid("registre", "{} : pas de ligne {}", document.asset_path, row_name);
    // Uses the document's names and not the package's: a cell written by an edit may refer to a
    // name that the package lacks.
    const PropContext context{schema, document.names.names(), document.import_paths, document.export_paths};
    return decode_row(context, document.table.row_struct, *row);
}

Result<std::optional<Json>> get_row_field(const DataTableDoc& document, const Schema& schema, std::string_view row_name,
                                          std::string_view field) {
    const std::string& row_struct = document.table.row_struct;
    const auto slots = schema.slots(row_struct);
    // The schema is asked first, because a member missing from the row object could mean either an
    // unset field or an unknown one.
    if (!slots || !find_slot(*slots, field)) return invalid("registre", "{} n'a pas de champ {}", row_struct, field);
    MARL_TRY(auto fields, read_table_row(document, schema, row_name));
    return fields.remove(field);
}

// The new row is built completely before `rows` is touched, so a bad field changes no row. A
// replaced row keeps its position but loses the cells not in `fields`: a row storing A and B,
// given only A, no longer stores B. To change one field and keep the rest, use `set_row_field`.
Result<> add_table_rows(DataTableDoc& document, const Schema& schema, std::string_view row_name, const Json& fields) {
    DataTableRow row{std::string(row_name)};
    for (const auto& [field, value] : fields.members()) MARL_TRY(set_row_value(document, schema, row, field, value));

    auto& rows = document.table.rows;
    if (const auto existing = find_row(rows, row_name); existing != rows.end()) {
        *existing = std::move(row);
    } else {
        rows.push_back(std::move(row));
    }
    return {};
}

Result<> set_row_field(DataTableDoc& document, const Schema& schema, std::string_view row_name, std::string_view field,
                       const Json& value) {
    auto& rows = document.table.rows;
    const auto row = find_row(rows, row_name);
    if (row == rows.end()) return invalid("registre", "pas de ligne {}", row_name);
    return set_row_value(document, schema, *row, field, value);
}

Result<SavedTable> save_data_table(const DataTableDoc& document) {
    // Works on a copy, since writing the table can add names and the document is const. The table
    // must be written first, so that `names` is complete when the package is written with it.
    iostore::NameMap names = document.names;
    const ExportReplacement table[] = {{document.export_index, write_data_table(document.table, names)}};

    // The path and id are those of the package that was opened. The imported ids are also its own,
    // as edits can refer only to what it already imports.
    SavedTable saved{.package_path = document.package_path,
                     .imported_package_ids = imported_package_ids(document.package),
                     .package_id = iostore::package_id_from_name(document.asset_path)};
    MARL_TRY(saved.bytes,
             write_package_extending_names(document.package_bytes, document.package, names.names(), table));
    return saved;
}

// Builds the JSON only; neither the table nor the row is looked up here.
Json row_handle_value(std::string_view table_path, std::string_view row_name) {
    return Json::object({{"Table", table_path}, {"Row", row_name}});
}

Json invariant_text_value(std::string_view text) {
    return Json::object({{"invariant", text}, {"flags", culture_invariant_flag}});
}

}  // namespace marl::uasset
