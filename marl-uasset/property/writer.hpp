#pragma once

// From the values of value.hpp to unversioned property data.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "marl-iostore/names.hpp"
#include "marl-uasset/property/schema.hpp"
#include "marl-uasset/property/slot_cache.hpp"
#include "marl-uasset/property/value.hpp"

namespace marl::uasset {

/// By object path.
using PackageIndexes = std::unordered_map<std::string, int32_t>;

/// What a write needs to know of the package. Everything is borrowed.
struct WriteContext {
    const Schema& schema;
    iostore::NameMap& names;  ///< Grows by the names written.
    std::span<const std::string> import_paths = {};
    std::span<const std::string> export_paths = {};
    std::span<const Bytes> blobs = {};  ///< What "$blob" and "$raw" values refer to.
    /// Spares a search of the two lists of paths for each reference.
    const PackageIndexes* package_indexes = nullptr;
};

/// Every operation appends to `out`; after a failure `out` holds a part of the value and must be dropped.
/// Keep one writer for many values of one struct: it remembers the layout.
class PropWriter {
public:
    explicit PropWriter(const WriteContext& context) : context_{context} {}

    /// The properties of a struct or class, by its schema, whatever the order of the object's keys.
    [[nodiscard]] Result<> write_struct(Bytes& out, std::string_view name, const Json& object);
    /// Any struct: in its native layout if it has one, else as `write_struct` does.
    [[nodiscard]] Result<> write_native_struct(Bytes& out, std::string_view name, const Json& value);

    [[nodiscard]] Result<> write_value(Bytes& out, const PropType& type, const Json& value);
    /// The members of the array `values`, without their count.
    [[nodiscard]] Result<> write_elements(Bytes& out, const PropType& element, const Json& values);

    /// Null, or the path of an export or import that the package already has.
    [[nodiscard]] Result<> write_object_ref(Bytes& out, const Json& value) const;
    static void write_fname(iostore::NameMap& names, Bytes& out, std::string_view text);

    /// Whether a slot holding the value can be zero-masked.
    [[nodiscard]] Result<bool> is_zero(const PropType& type, const Json& value);

private:
    Result<> write_slots(Bytes& out, std::string_view name, const SlotTable& slots, const Json& object);
    Result<> write_element(Bytes& out, const PropType& type, const Json& value);
    Result<> write_array(Bytes& out, const PropType& element, const Json& value);
    Result<> write_map(Bytes& out, const PropType& type, const Json& value);
    Result<> write_simple(Bytes& out, PropKind kind, const Json& value);
    Result<> write_delegate(Bytes& out, const Json& value);
    Result<> write_field_path(Bytes& out, const Json& value);
    Result<> write_instanced_struct(Bytes& out, const Json& value);

    WriteContext context_;
    uint32_t depth_ = 0;
    SlotCache slot_tables_;
};

/// A text as an FName; `what` labels the refusal of any other value.
[[nodiscard]] Result<> write_fname_value(iostore::NameMap& names, Bytes& out, const Json& value, std::string_view what);

/// The length of an array that was not cut when it was read.
[[nodiscard]] Result<> write_list_count(Bytes& out, const Json& list);

/// The 64 bits that an integer or the name of an enumerator stands for.
[[nodiscard]] Result<int64_t> enum_value(const Schema& schema, const std::optional<std::string>& enumeration,
                                         const Json& value);

/// Appends `value` in the width of an integer kind, if it is in that kind's range.
[[nodiscard]] Result<> write_integer(Bytes& out, PropKind kind, int64_t value);

}  // namespace marl::uasset
