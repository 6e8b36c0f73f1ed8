#pragma once

// The registry overrides every other mod's copy of the tables it carries, so it first takes over what they changed.

#include <span>
#include <variant>

#include "marl-registry/mods.hpp"
#include "marl-registry/tables.hpp"

namespace marl::registry {

struct MergeChange {
    struct RowAdded {};
    struct ModRowReplaced {};
    /// Elements were added to an array of a game row, or replaced in it.
    struct ArrayExtended {
        std::string field;
        uint64_t count = 0;
    };
    struct GameValueReplaced {
        std::string field;
    };
    /// Nothing of this mod's table was taken.
    struct NotMerged {
        std::string reason;
    };
    using Kind = std::variant<RowAdded, ModRowReplaced, ArrayExtended, GameValueReplaced, NotMerged>;

    std::string mod_name;
    std::string table;  ///< Its asset path.
    std::string row;    ///< Empty for `NotMerged`.
    Kind kind;
};

/// Merges the game tables that the mods replace, a later mod winning over an earlier one, and opens those that were not
/// open. A table that cannot be merged leaves the documents as they were; only an unreadable container is an error.
[[nodiscard]] Result<std::vector<MergeChange>> read_registry(RegistryTables& tables,
                                                             std::span<const ModContainer> mods);

[[nodiscard]] std::string format_merge_change(const MergeChange& change);

}  // namespace marl::registry
