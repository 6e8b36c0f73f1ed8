#pragma once

// The native structs as one table, which both their reader and their writer follow.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace marl::uasset {

enum class NativeForm {
    Numbers,  ///< `fields`, all of one `number` type.
    Box,      ///< Two such groups, then a validity byte.
    Color,
    Guid,
    Ticks,
    Frame,
    NavAgents,
    RichCurveKey,  ///< Three mode bytes, then `fields`.
    SoftPath,
    AssetPath,
    Tags,
    Instanced,
};

enum class NativeNumber { Double, Single, Int32 };

struct NativeField {
    std::string_view key;
    std::string_view label;  ///< Names the field in the error of a short read.
};

struct NativeStruct {
    std::string_view name;
    NativeForm form;
    size_t size = 0;  ///< 0 when it is not fixed.
    NativeNumber number = NativeNumber::Double;
    std::span<const NativeField> fields = {};
};

// In stored order.
inline constexpr std::array box_corners{"Min", "Max"};
inline constexpr std::array color_channels{"B", "G", "R", "A"};
inline constexpr std::array rich_curve_modes{"InterpMode", "TangentMode", "TangentWeightMode"};

inline constexpr std::string_view instanced_struct_name = "InstancedStruct";

/// Null for a struct that is not native.
[[nodiscard]] const NativeStruct* find_native_struct(std::string_view name);

}  // namespace marl::uasset
