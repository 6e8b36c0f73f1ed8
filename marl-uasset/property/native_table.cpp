/*
 * Holds one row for each native struct and looks rows up by name. The row's form selects the codec
 * in `read_native` and `write_native_struct`, while its number type and fields drive their loops,
 * so a plain group of numbers needs a row and no code. A name without a row is handled as a struct
 * of properties.
 */
#include "marl-uasset/property/native_table.hpp"

#include <algorithm>

#include "marl-uasset/property/native.hpp"

namespace marl::uasset {
namespace {

constexpr NativeField xy[] = {{"X", "x"}, {"Y", "y"}};
constexpr NativeField xyz[] = {{"X", "x"}, {"Y", "y"}, {"Z", "z"}};
constexpr NativeField xyzw[] = {{"X", "x"}, {"Y", "y"}, {"Z", "z"}, {"W", "w"}};
// The keys are those of `xyz`; only the labels differ, so a short read names the number type
// instead of the axis.
constexpr NativeField xyz_doubles[] = {{"X", "double"}, {"Y", "double"}, {"Z", "double"}};
constexpr NativeField xyz_singles[] = {{"X", "float"}, {"Y", "float"}, {"Z", "float"}};
constexpr NativeField angle_doubles[] = {{"Pitch", "double"}, {"Yaw", "double"}, {"Roll", "double"}};
constexpr NativeField angle_singles[] = {{"Pitch", "float"}, {"Yaw", "float"}, {"Roll", "float"}};
constexpr NativeField rgba[] = {{"R", "r"}, {"G", "g"}, {"B", "b"}, {"A", "a"}};
constexpr NativeField simple_key[] = {{"Time", "time"}, {"Value", "value"}};
// The order is the stored order, as in the other field lists, because the reader and the writer
// both walk it from first to last.
constexpr NativeField rich_key[] = {
    {"Time", "rich curve key"},          {"Value", "rich curve key"},
    {"ArriveTangent", "rich curve key"}, {"ArriveTangentWeight", "rich curve key"},
    {"LeaveTangent", "rich curve key"},  {"LeaveTangentWeight", "rich curve key"},
};

using enum NativeForm;
using enum NativeNumber;

// A size must equal what the form reads: 3 × 8 = 24 for `Vector`, 2 × 24 + 1 = 49 for `Box`, 3 + 6
// × 4 = 27 for `RichCurveKey`. Containers skip elements by it, and `zero_value` decodes that many
// zero bytes, so a wrong size misplaces the cursor or fails the read. Rows without a size vary in
// length.
constexpr NativeStruct native_structs[] = {
    {"Vector", Numbers, 24, Double, xyz_doubles},
    {"Vector3f", Numbers, 12, Single, xyz_singles},
    {"Vector2D", Numbers, 16, Double, xy},
    {"Vector2f", Numbers, 8, Single, xy},
    {"Vector4", Numbers, 32, Double, xyzw},
    {"Vector4f", Numbers, 16, Single, xyzw},
    {"Quat", Numbers, 32, Double, xyzw},
    {"Quat4f", Numbers, 16, Single, xyzw},
    {"Plane", Numbers, 32, Double, xyzw},
    {"Plane4f", Numbers, 16, Single, xyzw},
    {"Rotator", Numbers, 24, Double, angle_doubles},
    {"Rotator3f", Numbers, 12, Single, angle_singles},
    {"IntPoint", Numbers, 8, Int32, xy},
    {"IntVector", Numbers, 12, Int32, xyz},
    {"IntVector4", Numbers, 16, Int32, xyzw},
    {"Box", Box, 49, Double, xyz_doubles},
    {"Box3f", Box, 25, Single, xyz_singles},
    {"Box2D", Box, 33, Double, xy},
    {"Color", Color, 4},
    {"LinearColor", Numbers, 16, Single, rgba},
    {"Guid", Guid, 16},
    {"DateTime", Ticks, 8},
    {"Timespan", Ticks, 8},
    {"FrameNumber", Frame, 4},
    {"NavAgentSelector", NavAgents, 4},
    {"RichCurveKey", RichCurveKey, 27, Single, rich_key},
    {"SimpleCurveKey", Numbers, 8, Single, simple_key},
    {"SoftObjectPath", SoftPath},
    {"SoftClassPath", SoftPath},
    {"TopLevelAssetPath", AssetPath},
    {"GameplayTagContainer", Tags},
    {instanced_struct_name, Instanced},
};

}  // namespace

// The pointer is into a constant table and stays valid for the whole run.
const NativeStruct* find_native_struct(std::string_view name) {
    const NativeStruct* found = std::ranges::find(native_structs, name, &NativeStruct::name);
    return found == std::end(native_structs) ? nullptr : found;
}

std::optional<size_t> native_struct_size(std::string_view name) {
    const NativeStruct* native = find_native_struct(name);
    // A native struct of varying length gives the same answer as an unknown name, so this is no
    // test for being native.
    if (native == nullptr || native->size == 0) return std::nullopt;
    return native->size;
}

}  // namespace marl::uasset
