/*
 * Builds and queries the struct and enum layouts that give meaning to bare slot numbers. Structs
 * are stored by name and point to their parent by name, so each walk up the hierarchy is a chain
 * of map lookups with a cap on its length. Flattening such a chain gives a table of pointers into
 * the stored props, which is why replacing a struct invalidates tables built from it.
 */
#include "marl-uasset/property/schema.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace marl::uasset {
namespace {

// Both limits also end a walk up parents that loop.
constexpr size_t max_slot_chain = 65;
// One less than the slot chain because derives_from also compares the starting name: 64
// comparisons cover the struct and 63 parents.
constexpr size_t max_ancestry = 64;

size_t slots_taken(uint8_t array_dim) { return std::max<size_t>(array_dim, 1); }

// Appends one struct's slots after those already in the table, so calling it from child to root
// gives the order of SlotTable. With 5 slots in place, a property at index 2 with array_dim 3
// fills slots 7, 8 and 9.
void append_slots(SlotTable& table, const StructSchema& owner) {
    const size_t base = table.size();
    table.resize(base + owner.slot_count);
    for (const PropSchema& prop : owner.props) {
        for (size_t element = 0; element < slots_taken(prop.array_dim); ++element) {
            const size_t slot = base + prop.index + element;
            // Props may claim slots beyond slot_count; those are dropped, so the table keeps the
            // declared size.
            if (slot < table.size()) table[slot] = {&prop, static_cast<uint8_t>(element)};
        }
    }
}

}  // namespace

void StructSchema::append(std::string prop_name, PropType prop_type, uint8_t array_dim) {
    props.push_back({std::move(prop_name), std::move(prop_type), slot_count, array_dim});
    // The sum is made in size_t and clamped before narrowing, since a wrapped count would hand out
    // low slot numbers again.
    slot_count = static_cast<uint16_t>(
        std::min<size_t>(slot_count + slots_taken(array_dim), std::numeric_limits<uint16_t>::max()));
}

std::optional<StructSchema> Schema::add_struct(StructSchema added) {
    const auto [place, is_new] = structs.try_emplace(added.name);
    // On a new name the exchange yields an empty struct, which the next line discards. The key was
    // copied from added.name before this move empties it.
    StructSchema replaced = std::exchange(place->second, std::move(added));
    if (is_new) return std::nullopt;
    return replaced;
}

const StructSchema* Schema::find_struct(std::string_view name) const {
    const auto found = structs.find(name);
    return found == structs.end() ? nullptr : &found->second;
}

std::optional<SlotTable> Schema::slots(std::string_view name) const {
    SlotTable table;
    const StructSchema* current = find_struct(name);
    for (size_t length = 0; current != nullptr && length < max_slot_chain; ++length) {
        append_slots(table, *current);
        if (!current->super_name) {
            // Holes can be judged at the root, once the whole chain is in the table.
            if (std::ranges::any_of(table, [](const Slot& slot) { return slot.prop == nullptr; })) break;
            return table;
        }
        current = find_struct(*current->super_name);
    }
    return std::nullopt;
}

bool Schema::derives_from(std::string_view name, std::string_view ancestor) const {
    for (size_t step = 0; step < max_ancestry; ++step) {
        if (name == ancestor) return true;
        const StructSchema* current = find_struct(name);
        if (current == nullptr || !current->super_name) return false;
        name = *current->super_name;
    }
    return false;
}

// Each cause of an empty result from Schema::slots is reported with this one message.
Result<SlotTable> require_slots(const Schema& schema, std::string_view name) {
    std::optional<SlotTable> table = schema.slots(name);
    if (!table) return unsupported("structure {} absente du .usmap", name);
    return std::move(*table);
}

std::optional<std::string_view> enum_name(const Schema& schema, std::string_view enumeration, uint64_t value) {
    const auto found = schema.enums.find(enumeration);
    if (found == schema.enums.end()) return std::nullopt;
    const auto entry = std::ranges::find(found->second, value, &EnumEntry::value);
    if (entry == found->second.end()) return std::nullopt;
    return entry->name;
}

}  // namespace marl::uasset
