#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl::uasset {

/// The values are the bytes of a `.usmap` type tree.
enum class PropKind : uint8_t {
    Byte,
    Bool,
    Int,
    Float,
    Object,
    Name,
    Delegate,
    Double,
    Array,
    Struct,
    Str,
    Text,
    Interface,
    MulticastDelegate,
    WeakObject,
    LazyObject,
    AssetObject,
    SoftObject,
    UInt64,
    UInt32,
    UInt16,
    Int64,
    Int16,
    Int8,
    Map,
    Set,
    Enum,
    FieldPath,
    Optional,
    Utf8Str,
    AnsiStr,
};

inline constexpr uint8_t prop_kind_count = 31;

/// The type of a property, as a tree. Build it with the named makers, which give each kind its children.
struct PropType {
    PropKind kind = PropKind::Byte;
    std::optional<std::string> name;  ///< Of a `Struct` or an `Enum`; the mappings may leave it out.
    std::vector<PropType> children;   ///< One for `Array`, `Set`, `Optional` and `Enum`, two for `Map`.

    [[nodiscard]] static PropType simple(PropKind kind);
    [[nodiscard]] static PropType structure(std::optional<std::string> name);
    [[nodiscard]] static PropType enumeration(PropType underlying, std::optional<std::string> name);
    [[nodiscard]] static PropType array(PropType element);
    [[nodiscard]] static PropType set(PropType element);
    [[nodiscard]] static PropType optional(PropType content);
    [[nodiscard]] static PropType map(PropType key, PropType value);

    /// The element of an `Array` or `Set`, the content of an `Optional`, the integer type of an `Enum`.
    [[nodiscard]] const PropType& inner() const { return children.front(); }
    [[nodiscard]] const PropType& key() const { return children.front(); }
    [[nodiscard]] const PropType& value() const { return children.back(); }

    /// A leaf that names no struct. A container kind without its children counts as one, which no codec accepts.
    [[nodiscard]] bool is_simple() const { return children.empty() && kind != PropKind::Struct; }

    bool operator==(const PropType&) const = default;
};

/// The enumerator's name: "Int", "SoftObject".
[[nodiscard]] std::string_view to_string(PropKind kind);

/// For instance `Array(Struct(Some("Vector")))` or `Enum { inner: Simple(Byte), name: None }`.
[[nodiscard]] std::string to_string(const PropType& type);

}  // namespace marl::uasset
