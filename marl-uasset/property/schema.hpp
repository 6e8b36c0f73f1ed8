#pragma once

// The layout of the game's structs and classes. Cooked properties carry neither name nor type, only a slot number.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/result.hpp"
#include "marl-uasset/property/prop_type.hpp"

namespace marl::uasset {

struct PropSchema {
    std::string name;
    PropType prop_type;
    uint16_t index = 0;     ///< The slot of its first element within its own struct.
    uint8_t array_dim = 1;  ///< Elements of a fixed-size array, one slot each; 0 counts as 1.

    bool operator==(const PropSchema&) const = default;
};

struct StructSchema {
    std::string name;
    std::optional<std::string> super_name;
    uint16_t slot_count = 0;  ///< Its own slots, without its parents'.
    std::vector<PropSchema> props;

    /// Adds a property in the next free slots. Slot numbers saturate at 65535.
    void append(std::string prop_name, PropType prop_type, uint8_t array_dim = 1);

    bool operator==(const StructSchema&) const = default;
};

struct EnumEntry {
    uint64_t value = 0;
    std::string name;

    bool operator==(const EnumEntry&) const = default;
};

/// One element of one property. It borrows from the schema, and stays valid until its struct is replaced.
struct Slot {
    const PropSchema* prop = nullptr;
    uint8_t array_index = 0;
};

/// By slot number: a struct's own slots, then its parent's, and so on up to the root.
using SlotTable = std::vector<Slot>;

struct Schema {
    std::map<std::string, StructSchema, std::less<>> structs;
    std::map<std::string, std::vector<EnumEntry>, std::less<>> enums;
    uint8_t version = 0;  ///< Of the file it was read from.

    /// Returns the struct of the same name that this one replaces, if any.
    std::optional<StructSchema> add_struct(StructSchema added);

    /// Null when there is none of that exact name.
    [[nodiscard]] const StructSchema* find_struct(std::string_view name) const;

    /// None when the struct or a parent is unknown, the parents loop, or a slot has no property.
    [[nodiscard]] std::optional<SlotTable> slots(std::string_view name) const;

    /// Whether `ancestor` is `name` itself or one of its parents.
    [[nodiscard]] bool derives_from(std::string_view name, std::string_view ancestor) const;
};

/// `Schema::slots`, with the error that says the struct is absent from the mappings.
[[nodiscard]] Result<SlotTable> require_slots(const Schema& schema, std::string_view name);

/// The name of the enum's first entry with that value.
[[nodiscard]] std::optional<std::string_view> enum_name(const Schema& schema, std::string_view enumeration,
                                                        uint64_t value);

}  // namespace marl::uasset
