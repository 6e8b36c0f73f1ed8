/*
 * Shared pieces of the conversion between property values and JSON. Undecoded buffers move to a
 * side list and leave their position behind in the JSON, while single floats travel through their
 * decimal text in both directions. Values of the wrong shape end in an empty optional or in a
 * refusal that quotes them, and each enclosing property can then add its name to that refusal.
 */
#include "marl-uasset/property/value.hpp"

#include <cmath>
#include <utility>

#include "marl-base/number.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/property/native.hpp"

namespace marl::uasset {
namespace {

constexpr size_t quoted_value_bytes = 120;

/// Below this size a whole single is its own shortest text.
constexpr float exact_whole_limit = 0x1p24f;

Json keep_apart(std::string_view marker, std::vector<Bytes>& blobs, Bytes elements, size_t count) {
    // The push comes first, so the position is the new size minus one: with two buffers already
    // kept, this one gets 2. Positions stay valid only while the list is not reordered or
    // shortened.
    blobs.push_back(std::move(elements));
    return Json::object({{std::string(marker), blobs.size() - 1}, {"n", count}});
}

}  // namespace

std::string element_label(std::string_view property, size_t array_index) {
    return marl::format("{}[{}]", property, array_index);
}

Json blob_value(std::vector<Bytes>& blobs, Bytes elements, size_t count) {
    return keep_apart(blob_key, blobs, std::move(elements), count);
}

Json raw_value(std::vector<Bytes>& blobs, Bytes elements, size_t count) {
    return keep_apart(raw_key, blobs, std::move(elements), count);
}

std::optional<size_t> fixed_element_size(const PropType& type) {
    switch (type.kind) {
        case PropKind::Byte:
        case PropKind::Bool:
        case PropKind::Int8: return 1;
        case PropKind::UInt16:
        case PropKind::Int16: return 2;
        case PropKind::Int:
        case PropKind::Float:
        case PropKind::UInt32: return 4;
        case PropKind::Double:
        case PropKind::UInt64:
        case PropKind::Int64: return 8;
        case PropKind::Struct:
            // These two names are turned away before the native size lookup, so arrays of them
            // have no "$blob" form.
            if (!type.name || type.name == "NavAgentSelector" || type.name == "FrameNumber") return std::nullopt;
            return native_struct_size(*type.name);
        default: return std::nullopt;
    }
}

Json float_to_json(float value) {
    // NaN and the infinities fail the first comparison and fall through to the null below. A -0
    // takes this branch and keeps its sign in the double.
    if (std::abs(value) < exact_whole_limit && value == std::trunc(value)) return double{value};
    return std::isfinite(value) ? Json(widen_through_text(value)) : Json();
}

Result<float> float_from_json(const Json& value) {
    const auto number = value.as_f64();
    if (!number) return unexpected_json("float", value);
    return narrow_through_text(*number);
}

std::optional<Vec3> vector_from_json(const Json& value) {
    const auto x = value["X"].as_f64();
    const auto y = value["Y"].as_f64();
    const auto z = value["Z"].as_f64();
    if (!x || !y || !z) return std::nullopt;
    return Vec3{*x, *y, *z};
}

Json vector_to_json(const Vec3& vector) { return Json::object({{"X", vector.x}, {"Y", vector.y}, {"Z", vector.z}}); }

Json rotator_to_json(double pitch_deg, double yaw_deg, double roll_deg) {
    return Json::object({{"Pitch", pitch_deg}, {"Yaw", yaw_deg}, {"Roll", roll_deg}});
}

bool looks_zero(const Json& value) {
    // -0 compares equal to 0 but has its sign bit set; passing it off as zero would lose that bit.
    if (const auto number = value.as_f64()) return *number == 0 && !std::signbit(*number);
    if (const auto flag = value.as_bool()) return !*flag;
    // The search also finds nothing in an empty text, which therefore counts as zero.
    if (const auto text = value.as_string()) return text == "None" || text->find_first_not_of('0') == text->npos;
    return value.size() == 0;
}

// Two cuts, the dot first: "/Game/A.B:C" becomes "B:C", then "C".
std::string_view short_name(std::string_view object_path) { return after_last(after_last(object_path, '.'), ':'); }

Failure unexpected_json(std::string_view expected, const Json& value) {
    return invalid(expected, "valeur JSON inattendue : {}", first_bytes(value.text(), quoted_value_bytes));
}

// Nested structs each add their own suffix, innermost first, so the message reads as a path
// outwards. Other kinds of error pass through unchanged.
ReadError with_context(ReadError error, std::string_view struct_name, std::string_view property) {
    const std::string suffix = marl::format(" (dans {}.{})", struct_name, property);
    if (auto* refusal = std::get_if<ReadError::Invalid>(&error.kind)) refusal->message += suffix;
    if (auto* refusal = std::get_if<ReadError::Unsupported>(&error.kind)) refusal->message += suffix;
    return error;
}

}  // namespace marl::uasset
