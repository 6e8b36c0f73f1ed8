#pragma once

// From the flat list of a type's property records to its slots and their type trees.

#include "marl-mappings/records.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::mappings {

/// Names the types that records refer to. A reference is the address of the function that constructs the type, and
/// that function forms the address of the type's record.
class PropertyContext {
public:
    /// Both must outlive it.
    PropertyContext(const PeImage& image, const RecordTables& tables)
        : image_{image}, structs_{tables.struct_by_address}, enums_{tables.enum_by_address} {}

    [[nodiscard]] const PeImage& image() const { return image_; }

    [[nodiscard]] std::optional<std::string> type_name_of_fn(Address function) { return name_in(structs_, function); }
    [[nodiscard]] std::optional<std::string> enum_name_of_fn(Address function) { return name_in(enums_, function); }

    /// How many times those two have found no name.
    [[nodiscard]] uint64_t unnamed_refs() const { return unnamed_refs_; }

private:
    struct Directory {
        const NamesByAddress& by_record;
        std::unordered_map<Address, std::optional<std::string_view>> by_function{};
    };

    std::optional<std::string> name_in(Directory& directory, Address function);

    const PeImage& image_;
    Directory structs_;
    Directory enums_;
    uint64_t unnamed_refs_ = 0;
};

/// As the summary of a scan shows it: `UnknownType(34)` or `Malformed("…")`.
using PropertyError = std::string;

/// Gives `owner`, which has no property yet, those of the list. After a failure it must be dropped.
[[nodiscard]] Result<void, PropertyError> convert_property_list(PropertyContext& context, const PropertyList& list,
                                                                uasset::StructSchema& owner);

}  // namespace marl::mappings
