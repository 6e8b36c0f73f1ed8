/*
 * Merges the rows of a mod's table into a document that may already hold the changes of earlier
 * mods. The game's row is the common base: a field equal to it was not changed by this mod and is
 * left alone, and one that differs is written to the document. Rows that the game lacks are added
 * or replaced whole. Each step appends to one list of changes, which is returned if all rows
 * succeed.
 */
#include "marl-registry/merge_rows.hpp"

#include <algorithm>

namespace marl::registry {
namespace {

using uasset::NamedRow;
using uasset::Schema;

bool holds(std::span<const Json> elements, const Json& element) {
    return std::ranges::find(elements, element) != elements.end();
}

/// Whether `entry` is a map's {"key", "value"} pair with the key of `element`.
bool has_key_of(const Json& entry, const Json& element) {
    const Json* key = entry.find("key");
    return key && entry.size() == 2 && entry.contains("value") && element.contains("key") && *key == element["key"];
}

/// Brings into `merged` the mod's elements that the game lacks, and counts them.
uint64_t merge_elements(Json& merged, const Json& of_game, const Json& of_mod) {
    uint64_t count = 0;
    for (const Json& element : of_mod.items()) {
        // An element that the game has is skipped even if `merged` no longer holds it, so a mod
        // that kept the game's value does not undo an earlier mod's. A new element listed twice is
        // added once.
        if (holds(of_game.items(), element) || holds(merged.items(), element)) continue;
        // Taken anew for each element, because `push` may move the storage.
        const std::span<Json> entries = merged.items();
        const auto entry = std::ranges::find_if(entries, [&](const Json& held) { return has_key_of(held, element); });
        // With {key K, value 1} in `merged`, a mod's {key K, value 2} takes its place; appending
        // it would give the map the key twice.
        if (entry != entries.end()) {
            *entry = element;
        } else {
            merged.push(element);
        }
        ++count;
    }
    return count;
}

/// Leaves the field to its default.
Result<> clear_field(DataTableDoc& document, const Schema& schema, std::string_view row_name, std::string_view field) {
    const auto slots = schema.slots(document.table.row_struct).value_or(uasset::SlotTable{});
    const auto found =
        std::ranges::find(slots, field, [](uasset::Slot slot) -> std::string_view { return slot.prop->name; });
    if (found == slots.end()) return invalid("registre", "pas de champ {}", field);
    const auto row = std::ranges::find(document.table.rows, row_name, &uasset::DataTableRow::name);
    if (row == document.table.rows.end()) return invalid("registre", "pas de ligne {}", row_name);
    const auto slot = static_cast<size_t>(found - slots.begin());
    // A cell that is not stored stands for the default, so erasing it is enough, and a cell
    // already gone is no error.
    std::erase_if(row->cells, [slot](const uasset::DataTableCell& cell) { return cell.slot == slot; });
    return {};
}

Result<> merge_game_row(DataTableDoc& document, const Schema& schema, const Json& game_row, const NamedRow& mod_row,
                        std::vector<RowChange>& changes) {
    const std::string& name = mod_row.name;
    // Read once, before any write; each field is written from its own value alone.
    MARL_TRY(const Json current, uasset::read_table_row(document, schema, name));
    for (const auto& [field, of_mod] : mod_row.fields.members()) {
        const Json* of_game = game_row.find(field);
        // Unchanged by this mod, so an earlier mod's value stays.
        if (of_game && *of_game == of_mod) continue;
        if (of_game && of_game->is_array() && of_mod.is_array()) {
            // Starts from the document to keep earlier additions: game [A], document [A, B] and
            // mod [A, C] give [A, B, C].
            Json merged = current[field].is_array() ? current[field] : *of_game;
            const uint64_t count = merge_elements(merged, *of_game, of_mod);
            // The mod merely removed or reordered elements, which is not carried over.
            if (count == 0) continue;
            MARL_TRY(uasset::set_row_field(document, schema, name, field, merged));
            changes.push_back({name, MergeChange::ArrayExtended{field, count}});
        } else {
            MARL_TRY(uasset::set_row_field(document, schema, name, field, of_mod));
            changes.push_back({name, MergeChange::GameValueReplaced{field}});
        }
    }
    // A stored field that the mod's row lacks was put back to its default there.
    for (const Json::Member& stored : game_row.members()) {
        if (mod_row.fields.contains(stored.key)) continue;
        MARL_TRY(clear_field(document, schema, name, stored.key));
        changes.push_back({name, MergeChange::GameValueReplaced{stored.key}});
    }
    return {};
}

Result<> merge_new_row(DataTableDoc& document, const Schema& schema, const NamedRow& mod_row,
                       std::vector<RowChange>& changes) {
    // Present here but not in the game, so the row came from elsewhere; an identical one is not
    // reported as replaced.
    if (find_row(document, mod_row.name)) {
        MARL_TRY(const Json current, uasset::read_table_row(document, schema, mod_row.name));
        if (current == mod_row.fields) return {};
        changes.push_back({mod_row.name, MergeChange::ModRowReplaced{}});
    } else {
        changes.push_back({mod_row.name, MergeChange::RowAdded{}});
    }
    return uasset::add_table_rows(document, schema, mod_row.name, mod_row.fields);
}

}  // namespace

Result<std::vector<RowChange>> merge_rows(DataTableDoc& document, const Schema& schema,
                                          std::span<const NamedRow> mod_rows) {
    std::vector<RowChange> changes;
    // Only rows in the mod's copy are visited, so a game row that it deleted stays.
    for (const NamedRow& row : mod_rows) {
        const Json* game_row = find_game_row(document, row.name);
        MARL_TRY(game_row ? merge_game_row(document, schema, *game_row, row, changes)
                          : merge_new_row(document, schema, row, changes));
    }
    return changes;
}

}  // namespace marl::registry
