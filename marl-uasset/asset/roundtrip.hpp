#pragma once

// The writers put to the test of the game's own packages: what is read and written back must give the same bytes.
// Nothing here fails: whatever goes wrong with a package becomes a line of the report.

#include <string>
#include <string_view>
#include <vector>

#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::uasset {

struct TableRoundtrip {
    size_t rewritten_packages = 0;
    size_t tables = 0;
    size_t values = 0;
    size_t identical_values = 0;
    size_t equivalent_values = 0;  ///< Written as other bytes, which read as the same value.
    std::vector<std::string> differences;
    std::vector<std::string> unreadable;
};

/// Rewrites each ".uasset" whose path contains `filter`, then its data tables, then every cell of them.
[[nodiscard]] TableRoundtrip roundtrip_tables(const GameIndex& game, const Schema& schema, std::string_view filter);

struct ExportRoundtrip {
    size_t packages = 0;
    size_t identical_exports = 0;
    size_t unreadable_exports = 0;
    std::vector<std::string> differences;
};

/// Rewrites the properties of every export of each ".uasset" and ".umap" whose path contains `filter`.
[[nodiscard]] ExportRoundtrip roundtrip_exports(const GameIndex& game, Schema& schema, std::string_view filter);

}  // namespace marl::uasset
