/*
 * Builds the package of a DataTable: the path of its row struct goes into the properties, and a
 * callback writes the rows to the export.
 */
#include "standin/game/data_table.hpp"

#include "marl-base/out.hpp"
#include "standin/cook/export_writer.hpp"
#include "standin/game/game.hpp"

namespace standin {

Package table_package(std::string path, std::string row_struct, std::vector<TableRow> rows) {
    // An undeclared struct is reported when the package is cooked.
    const std::string struct_path = game_types() ? game_types()->object_path(row_struct).value_or("") : "";
    // The closure owns the rows and the struct's name, so it stays valid after this function
    // returns. The struct's path is looked up before it, because the move leaves `row_struct`
    // unspecified.
    const auto put_rows = [row_struct = std::move(row_struct), rows = std::move(rows)](ExportWriter& out) {
        out.object(out.type_path(row_struct));
        put_u32(out.bytes, false);  // No object Guid.
        put_count(out.bytes, rows.size());
        for (const TableRow& row : rows) {
            out.put_name(row.name);
            out.put_struct(row_struct, row.fields);
        }
    };
    return simple_asset(std::move(path), "DataTable", Json::object({{"RowStruct", struct_path}}), put_rows);
}

}  // namespace standin
