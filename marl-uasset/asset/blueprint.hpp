#pragma once

// Schemas of the classes and structs made as Blueprints, which the type mappings lack: only their packages hold them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/package/zen.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::uasset {

struct ClassProp {
    std::string name;
    PropType prop_type;
    uint8_t array_dim = 1;
    std::vector<std::string> struct_refs;  ///< Object paths of the structs that its type names, at any depth.
};

struct ClassDef {
    std::vector<ClassProp> properties;
    std::optional<std::string> super_path;
};

/// Reads the export that defines a class or a struct.
[[nodiscard]] Result<ClassDef> read_class_def(const GameIndex& game, const Schema& schema, const ZenPackage& package,
                                              ByteView bytes, size_t export_index);

/// Adds the class or struct at `object_path` to `schema`, after its parent and the structs it uses.
/// Does nothing when the schema has it already, or when it is native ("/Script/…").
[[nodiscard]] Result<> ensure_class_schema(const GameIndex& game, Schema& schema, std::string_view object_path,
                                           uint32_t depth = 0);

}  // namespace marl::uasset
