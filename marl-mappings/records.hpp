#pragma once

// The records that the engine's code generator compiles into the game, one for each struct, enum, class and property.
// Nothing lists them: they are recognised by their shape. Texts are borrowed from the file.

#include <unordered_map>

#include "marl-mappings/pe_image.hpp"

namespace marl::mappings {

struct PropertyParams {
    std::string_view name;
    Address type_function = 0;  ///< Constructs its struct or enum; meaningless for the other kinds.
    uint16_t array_dim = 0;
    uint8_t kind_code = 0;
};

/// The properties inside a container come just before it.
using PropertyList = std::vector<PropertyParams>;

struct StructRecord {
    std::string_view name;
    Address parent_function = 0;  ///< Constructs its parent; 0 without one.
    PropertyList properties{};
};

struct EnumRecord {
    struct Entry {
        std::string_view name;
        int64_t value = 0;
    };

    Address address = 0;
    Address package_function = 0;
    std::string_view name;
    bool is_qualified = false;  ///< Its entries are named "EShape::Circle".
    bool is_flags = false;
    std::vector<Entry> entries{};
};

struct ClassRecord {
    std::string name;  ///< As in the source, with its prefix letter: "AActor".
    Address construct_function = 0;
    std::vector<Address> dependencies{};  ///< The functions that construct its parent, if any, and its package.
    PropertyList properties{};
    uint32_t flags = 0;
};

using NamesByAddress = std::unordered_map<Address, std::string_view>;

/// The lists are in the order of the file's sections.
struct RecordTables {
    std::vector<StructRecord> structs;
    std::vector<EnumRecord> enums;
    std::vector<ClassRecord> classes;
    NamesByAddress struct_by_address;
    NamesByAddress enum_by_address;
};

/// A malformed image only yields fewer records.
[[nodiscard]] RecordTables find_reflection_records(const PeImage& image);

}  // namespace marl::mappings
