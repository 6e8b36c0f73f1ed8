#pragma once

// The classes, structs and enums of a generated game, read from a list written like this:
//
//     module /Script/Engine                        # of the declarations that follow
//     enum EMobility { Static Stationary Movable }   # a byte, counted from 0
//     struct Rotator {}                            # a native struct is declared too; it needs no fields
//     class StaticMesh : Object {
//         StaticMaterials: Array<StaticMaterial>   # also Set<T>, Optional<T> and Map<K, V>
//         LocalUVDensities: Float[4]               # a fixed-size array
//         Mobility: EMobility
//     }
//     module /Game/Props/BP_Gate                   # a Blueprint: in a package of its own, not in the mappings
//     class BP_Gate_C : Actor { Open: Bool }
//
// A plain type is named as in `PropKind`: Bool, Byte, Int, Float, Double, Name, Str, Text, Object, SoftObject…
// Declarations come in any order. A type declared again gains the fields or enumerators that it lacked, so each subject
// can list what it needs of a shared class.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "marl-uasset/property/schema.hpp"

namespace standin {

using namespace marl;

enum class TypeKind { Class, Struct, Enum };

struct TypeOrigin {
    TypeKind kind = TypeKind::Class;
    std::string module;  ///< "/Script/Engine", or the package of a Blueprint.

    [[nodiscard]] bool is_native() const { return module.starts_with("/Script/"); }
};

struct Types {
    uasset::Schema schema;  ///< Blueprints included.
    std::map<std::string, TypeOrigin, std::less<>> origins;

    /// "StaticMesh" gives "/Script/Engine.StaticMesh".
    [[nodiscard]] Result<std::string> object_path(std::string_view name) const;
};

[[nodiscard]] Result<Types> parse_types(std::span<const std::string_view> lists);

/// What a `.usmap` holds: the native types alone, each enum with the "…_MAX" that the running engine adds to it.
[[nodiscard]] uasset::Schema native_schema(const Types& types);

}  // namespace standin
