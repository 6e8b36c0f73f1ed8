/*
 * Turns the bytes of a table export into rows of cells and back. Reading takes the export's
 * properties first, to learn which struct the rows use, keeps everything ahead of the row count as
 * it is, then cuts the rest into cells by running the property reader over the values. Writing
 * copies that head and rebuilds the count, the row names and the row headers around the stored
 * cells, whose slots must ascend.
 */
#include "marl-uasset/asset/data_table.hpp"

#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-uasset/property/unversioned.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {
namespace {

/// A name and the shortest property header.
constexpr size_t min_row_size = 10;

Result<std::string> read_row_name(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const auto index, cursor.read_u32("row name"));
    MARL_TRY(const auto number, cursor.read_u32("row number"));
    if (index >= context.names.size())
        return invalid("DataTable", "clé de ligne hors de la table des noms ({})", index);
    return iostore::name_text(context.names, index, number);
}

Result<std::vector<DataTableCell>> read_cells(PropReader& reader, Cursor& cursor, const SlotTable& slots,
                                              std::string_view row_struct) {
    MARL_TRY(const auto present, read_unversioned_header(cursor));
    std::vector<DataTableCell> cells;
    for (const auto [slot, zero] : present) {
        if (slot >= slots.size()) return invalid("DataTable", "emplacement {} hors de {}", slot, row_struct);
        // Nothing tells the length of a value but reading it.
        const size_t start = cursor.pos;
        // A zero slot is marked in the header alone and has no value to read: the cursor stays at
        // `start`, and the cell gets empty bytes.
        if (!zero) MARL_TRY(reader.read_value(slots[slot].prop->prop_type));
        cells.push_back({to_bytes(cursor.data.subspan(start, cursor.pos - start)), slot, zero});
    }
    return cells;
}

void write_row(Bytes& out, const DataTableRow& row, iostore::NameMap& names) {
    PropWriter::write_fname(names, out, row.name);
    std::vector<PresentSlot> present;
    for (const DataTableCell& cell : row.cells) present.push_back({cell.slot, cell.zero});
    // The last argument is one past the highest slot present, taken from the last cell: slots 0, 3
    // and 7 give 8, and a row without cells gives 0. Cells out of order could make it too low.
    write_unversioned_header(out, present, present.empty() ? 0 : present.back().slot + 1);
    for (const DataTableCell& cell : row.cells) {
        if (!cell.zero) put_bytes(out, cell.bytes);
    }
}

}  // namespace

void DataTableRow::insert_cell(DataTableCell cell) {
    // The search relies on sorted cells. With slots 2, 4 and 7, a cell for 4 replaces the second
    // one, and a cell for 5 goes in before 7.
    const auto place = std::ranges::lower_bound(cells, cell.slot, {}, &DataTableCell::slot);
    if (place != cells.end() && place->slot == cell.slot) {
        *place = std::move(cell);
    } else {
        cells.insert(place, std::move(cell));
    }
}

Result<DataTable> read_data_table(const PropContext& context, std::string_view class_name, ByteView data) {
    Cursor cursor{data};
    PropReader reader{context, cursor};
    MARL_TRY(const auto properties, reader.read_struct(class_name));
    const auto row_struct = properties["RowStruct"].as_string();
    if (!row_struct) return invalid("DataTable", "RowStruct absent");
    MARL_TRY(skip_object_guid(cursor));

    // The cursor now stands right before the row count, past the properties and the object guid,
    // so `head` is exactly what write_data_table copies ahead of the new count.
    DataTable table{.row_struct = std::string(short_name(*row_struct)), .head = to_bytes(data.first(cursor.pos))};
    MARL_TRY(const auto slots, require_slots(context.schema, table.row_struct));
    MARL_TRY(const auto row_count, cursor.read_count(min_row_size, "rows"));
    table.rows.resize(row_count);
    for (DataTableRow& row : table.rows) {
        MARL_TRY(row.name, read_row_name(context, cursor));
        MARL_TRY(row.cells, read_cells(reader, cursor, slots, table.row_struct));
    }
    if (cursor.remaining() != 0) return invalid("DataTable", "{} octets après la dernière ligne", cursor.remaining());
    return table;
}

Bytes write_data_table(const DataTable& table, iostore::NameMap& names) {
    Bytes out = table.head;
    put_count(out, table.rows.size());
    for (const DataTableRow& row : table.rows) write_row(out, row, names);
    return out;
}

}  // namespace marl::uasset
