/*
 * Gives the offsets and shapes through which raw bytes of the image are read as records, so the
 * order and width of the members must match the memory exactly. The size assertions catch a
 * changed total, but not two swapped members of equal width.
 */
#pragma once

// The reflection records as version 5.6 of the engine lays them out in memory.

#include "marl-mappings/pe_image.hpp"

namespace marl::mappings::layout {

/// A property's record grows with its kind, so only its common fields have a place.
namespace property {
inline constexpr size_t name_at = 0;
inline constexpr size_t flags_at = 24;
inline constexpr size_t array_dim_at = 48;
inline constexpr size_t type_function_at = 56;
// Keeps the low six bits of the flags byte: 0xC5 gives kind 0x05.
inline constexpr uint8_t kind_mask = 0x3F;
}  // namespace property

struct Struct {
    Address package_function;
    Address parent_function;
    Address operations_function;
    Address name;
    Address properties;
    uint16_t property_count;
    uint16_t size;
    uint8_t alignment;
    uint8_t padding[3];
    uint32_t object_flags;
};
static_assert(sizeof(Struct) == 56);

struct Enum {
    Address package_function;
    Address display_name_function;
    Address name;
    Address native_type;
    Address entries;
    uint32_t object_flags;
    uint16_t entry_count;
    uint8_t flags;
    uint8_t form;
};
static_assert(sizeof(Enum) == 48);

struct EnumEntry {
    Address name;
    int64_t value;
};

struct ClassRegistration {
    Address construct_function;
    Address class_function;
    Address utf16_name;
    Address state;
};

struct Class {
    Address class_function;
    Address config_name;
    Address type_information;
    Address dependencies;
    Address functions;
    Address properties;
    Address interfaces;
    // Four numbers packed from the low end in 4, 11, 11 and 6 bits. 0x04028032 reads as 2
    // dependencies, 3 functions, 5 properties and 1 interface.
    uint32_t counts;
    uint32_t flags;

    [[nodiscard]] size_t dependency_count() const { return counts & 0xF; }
    [[nodiscard]] size_t function_count() const { return (counts >> 4) & 0x7FF; }
    [[nodiscard]] size_t property_count() const { return (counts >> 15) & 0x7FF; }
    [[nodiscard]] size_t interface_count() const { return counts >> 26; }
};
static_assert(sizeof(Class) == 64);

}  // namespace marl::mappings::layout
