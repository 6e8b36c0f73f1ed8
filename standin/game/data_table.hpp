#pragma once

// game.add(table_package("/Game/Data/DT_Cars", "CarRow", {{"Small", Json::object({{"Power", 90}})}}));

#include "standin/cook/package.hpp"

namespace standin {

struct TableRow {
    std::string name;
    Json fields = Json::object();
};

/// A DataTable whose rows are of the struct `row_struct` of the list of types. The objects they name are imported.
[[nodiscard]] Package table_package(std::string path, std::string row_struct, std::vector<TableRow> rows);

}  // namespace standin
