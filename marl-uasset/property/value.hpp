#pragma once

// Property values are JSON:
//
//   struct              object of the stored properties, in slot order; a missing key is left to the class default
//   fixed-size array    array, null where an element is not stored
//   enum                the enumerator's name, or the integer when it has none
//   object reference    the path of an import or export of the package, or null
//   name, string        text; a soft object path is "/Game/A.B:C" or null, a Guid 32 hexadecimal digits
//   float, double       number; NaN and the infinities read as null, which cannot be written
//   array, set          array
//   map                 object when the keys are distinct texts, else array of {"key", "value"}
//   optional            null or the content
//   native struct       see native.hpp
//
// An array may instead stay undecoded in a list of buffers kept beside the value: see `blob_value` and `raw_value`.
// A read with an element limit cuts long containers to {"count", "first"}, which cannot be written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/json.hpp"
#include "marl-base/result.hpp"
#include "marl-base/vec.hpp"
#include "marl-uasset/property/prop_type.hpp"

namespace marl::uasset {

/// Lists the properties of a struct that were stored in full although zero, so that they are written back that way.
inline constexpr std::string_view unmasked_key = "$unmasked";
/// Lists the null elements of a struct's fixed-size arrays that were stored rather than absent, for the same reason.
/// Such an element goes by its `element_label`, here and in "$unmasked".
inline constexpr std::string_view stored_nulls_key = "$nulls";
inline constexpr std::string_view blob_key = "$blob";
inline constexpr std::string_view raw_key = "$raw";

/// "Materials[2]"
[[nodiscard]] std::string element_label(std::string_view property, size_t array_index);

/// Keeps `elements`, the plain little-endian values of a fixed-size type, in `blobs`: {"$blob": position, "n": count}.
[[nodiscard]] Json blob_value(std::vector<Bytes>& blobs, Bytes elements, size_t count);

/// Keeps `elements`, encoded by the caller and written unchecked, in `blobs`: {"$raw": position, "n": count}.
[[nodiscard]] Json raw_value(std::vector<Bytes>& blobs, Bytes elements, size_t count);

/// Bytes of one element in a "$blob" of this type; none for the types that are never kept that way.
[[nodiscard]] std::optional<size_t> fixed_element_size(const PropType& type);

/// The number with the single's shortest decimal text (0.1f gives 0.1); null when it is not finite.
[[nodiscard]] Json float_to_json(float value);
/// The way back, through the same text, so that every finite single keeps its bits.
[[nodiscard]] Result<float> float_from_json(const Json& value);

/// The numbers "X", "Y" and "Z" of an object.
[[nodiscard]] std::optional<Vec3> vector_from_json(const Json& value);
/// {"X", "Y", "Z"}
[[nodiscard]] Json vector_to_json(const Vec3& vector);
/// {"Pitch", "Yaw", "Roll"}
[[nodiscard]] Json rotator_to_json(double pitch_deg, double yaw_deg, double roll_deg);

/// Whether the value could pass for the zero of some type: null, false, +0, "", "None", "00…", [] or {}.
[[nodiscard]] bool looks_zero(const Json& value);

/// What follows the last "." or ":" of an object path: "/Script/Engine.Actor" gives "Actor".
[[nodiscard]] std::string_view short_name(std::string_view object_path);

/// The refusal of a value of the wrong shape. `expected` names the shape; the message quotes the start of the value.
[[nodiscard]] Failure unexpected_json(std::string_view expected, const Json& value);

/// Adds to an `Invalid` or `Unsupported` error the property it was met in.
[[nodiscard]] ReadError with_context(ReadError error, std::string_view struct_name, std::string_view property);

}  // namespace marl::uasset
