#pragma once

// A three-way merge of one table: what a mod's copy changes of the game's is applied over what earlier mods did.

#include "marl-registry/merge.hpp"

namespace marl::registry {

struct RowChange {
    std::string row;
    MergeChange::Kind kind;
};

/// A game row is merged field by field, and its arrays only grow; any other row is taken whole.
/// On failure some rows may have changed.
[[nodiscard]] Result<std::vector<RowChange>> merge_rows(DataTableDoc& document, const uasset::Schema& schema,
                                                        std::span<const uasset::NamedRow> mod_rows);

}  // namespace marl::registry
