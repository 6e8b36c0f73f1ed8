#pragma once

// The structs that the engine stores in a layout of their own rather than as properties, and their values:
//
//   Vector, Quat, Plane, Rotator, IntPoint, Color, RichCurveKey…   object of numbers
//   Box, Box3f, Box2D                                              {"Min", "Max", "IsValid"}
//   Guid                                                           32 hexadecimal digits
//   DateTime, Timespan, FrameNumber, NavAgentSelector              integer
//   SoftObjectPath, SoftClassPath                                  "/Game/A.B:C" or null
//   TopLevelAssetPath                                              "/Script/Engine.Actor"
//   GameplayTagContainer                                           array of texts
//   InstancedStruct                                                {"struct": type path, "value"} or null
//
// `PropReader::read_any_struct` and `PropWriter::write_native_struct` convert them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "marl-base/bytes.hpp"
#include "marl-base/cursor.hpp"
#include "marl-base/json.hpp"
#include "marl-iostore/names.hpp"

namespace marl::uasset {

inline constexpr size_t guid_size = 16;
inline constexpr size_t guid_digits = 2 * guid_size;

/// None for the paths, tag containers and instanced structs, and for every struct that is not native.
[[nodiscard]] std::optional<size_t> native_struct_size(std::string_view name);

/// Four u32, each as eight upper-case hexadecimal digits.
[[nodiscard]] Result<std::string> read_guid(Cursor& cursor);
[[nodiscard]] Result<> write_guid(Bytes& out, const Json& value);

[[nodiscard]] Result<> write_soft_object_path(iostore::NameMap& names, Bytes& out, const Json& value);

}  // namespace marl::uasset
