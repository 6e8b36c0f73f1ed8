/*
 * Builds property type trees and renders them as text. Leaves come from `simple`, while the
 * container and enum makers wrap their first child through `around` and then add a name or a
 * second child. The text form recurses through the same children.
 */
#include "marl-uasset/property/prop_type.hpp"

#include <array>
#include <utility>

#include "marl-base/format.hpp"
#include "marl-base/quote.hpp"

namespace marl::uasset {
namespace {

// Indexed by the enumerator's value, so the order must follow `PropKind`. Too many names do not
// compile, but too few would leave empty ones at the end without an error.
constexpr std::array<std::string_view, prop_kind_count> kind_names{
    "Byte",       "Bool",       "Int",         "Float",      "Object", "Name",      "Delegate",
    "Double",     "Array",      "Struct",      "Str",        "Text",   "Interface", "MulticastDelegate",
    "WeakObject", "LazyObject", "AssetObject", "SoftObject", "UInt64", "UInt32",    "UInt16",
    "Int64",      "Int16",      "Int8",        "Map",        "Set",    "Enum",      "FieldPath",
    "Optional",   "Utf8Str",    "AnsiStr"};

PropType around(PropKind kind, PropType child) {
    PropType type = PropType::simple(kind);
    type.children.push_back(std::move(child));
    return type;
}

std::string optional_name_text(const std::optional<std::string>& name) {
    // The quotes keep a missing name, `None`, apart from a struct that is really called that,
    // `Some("None")`.
    return name ? marl::format("Some({})", quoted_text(*name)) : "None";
}

}  // namespace

PropType PropType::simple(PropKind kind) { return {kind, std::nullopt, {}}; }

PropType PropType::structure(std::optional<std::string> name) { return {PropKind::Struct, std::move(name), {}}; }

PropType PropType::enumeration(PropType underlying, std::optional<std::string> name) {
    PropType type = around(PropKind::Enum, std::move(underlying));
    type.name = std::move(name);
    return type;
}

PropType PropType::array(PropType element) { return around(PropKind::Array, std::move(element)); }

PropType PropType::set(PropType element) { return around(PropKind::Set, std::move(element)); }

PropType PropType::optional(PropType content) { return around(PropKind::Optional, std::move(content)); }

PropType PropType::map(PropType key, PropType value) {
    PropType type = around(PropKind::Map, std::move(key));
    // The key must be the first child and the value the last, since `key` and `value` read the two
    // ends of the vector.
    type.children.push_back(std::move(value));
    return type;
}

std::string_view to_string(PropKind kind) {
    const size_t value = std::to_underlying(kind);
    // A kind cast from a byte outside the enum, such as 31, gives "?" instead of reading past the
    // array.
    return value < kind_names.size() ? kind_names[value] : "?";
}

std::string to_string(const PropType& type) {
    // Tested first because a container kind without children also counts as simple; the cases
    // below would call `inner` on an empty vector.
    if (type.is_simple()) return marl::format("Simple({})", to_string(type.kind));
    switch (type.kind) {
        case PropKind::Struct: return marl::format("Struct({})", optional_name_text(type.name));
        case PropKind::Enum:
            return marl::format("Enum {{ inner: {}, name: {} }}", to_string(type.inner()),
                                optional_name_text(type.name));
        case PropKind::Map: return marl::format("Map({}, {})", to_string(type.key()), to_string(type.value()));
        default: return marl::format("{}({})", to_string(type.kind), to_string(type.inner()));
    }
}

}  // namespace marl::uasset
