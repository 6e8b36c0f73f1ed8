#pragma once

// The data of a DataTable export. Cells stay in their serial form, so what nobody edits is written back byte for byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "marl-iostore/names.hpp"
#include "marl-uasset/property/reader.hpp"

namespace marl::uasset {

struct DataTableCell {
    Bytes bytes;      ///< Empty for a zero cell.
    size_t slot = 0;  ///< In the slot table of the row struct.
    bool zero = false;

    bool operator==(const DataTableCell&) const = default;
};

struct DataTableRow {
    std::string name;
    std::vector<DataTableCell> cells{};  ///< In ascending slot order. A slot without a cell keeps the struct's default.

    /// Puts the cell at its place in slot order, replacing the one of the same slot.
    void insert_cell(DataTableCell cell);

    bool operator==(const DataTableRow&) const = default;
};

struct DataTable {
    std::string row_struct;  ///< Its name in the schema.
    Bytes head;              ///< The export's bytes before the row count.
    std::vector<DataTableRow> rows;
};

[[nodiscard]] Result<DataTable> read_data_table(const PropContext& context, std::string_view class_name, ByteView data);

/// The export's new data. Row names are interned into `names`.
[[nodiscard]] Bytes write_data_table(const DataTable& table, iostore::NameMap& names);

}  // namespace marl::uasset
