/*
 * Turns the stored bytes of native structs into JSON. `read_native` picks a helper by the form in
 * the struct's table row, and the helper consumes the cursor in stored order, driven by the row's
 * fields where the struct is a group of numbers. Instanced structs are the recursive case: a
 * second `PropReader` decodes their content from just the bytes set aside for it.
 */
#include <utility>

#include "marl-uasset/property/native.hpp"
#include "marl-uasset/property/native_table.hpp"
#include "marl-uasset/property/nesting.hpp"
#include "marl-uasset/property/reader.hpp"

namespace marl::uasset {
namespace {

Result<Json> read_number(Cursor& cursor, NativeNumber number, std::string_view label) {
    if (number == NativeNumber::Double) return cursor.read_f64(label);
    if (number == NativeNumber::Int32) return cursor.read_i32(label);
    MARL_TRY(const float value, cursor.read_f32(label));
    return float_to_json(value);
}

/// The struct's number fields, after `members`.
Result<Json> read_numbers(Cursor& cursor, const NativeStruct& native, Json::Object members = {}) {
    // `members` may come in holding values already read, such as the three modes of a rich curve
    // key, so the reservation counts both.
    members.reserve(members.size() + native.fields.size());
    for (const NativeField& field : native.fields) {
        MARL_TRY(Json value, read_number(cursor, native.number, field.label));
        members.push_back({std::string(field.key), std::move(value)});
    }
    return members;
}

// The same field group is read once for each corner, so `native.fields` describes one corner only.
// For `Box` that makes 24 + 24 + 1 = 49 bytes.
Result<Json> read_box(Cursor& cursor, const NativeStruct& native) {
    Json box;
    for (const std::string_view corner : box_corners) {
        MARL_TRY(box.entry(corner), read_numbers(cursor, native));
    }
    MARL_TRY(const uint8_t valid, cursor.read_u8("box valid"));
    box.set("IsValid", valid != 0);
    return box;
}

// The bytes are stored blue first: 1, 2, 3, 4 give R 3, G 2, B 1, A 4.
Result<Json> read_color(Cursor& cursor) {
    MARL_TRY(const ByteView bgra, cursor.take(color_channels.size(), "color"));
    return Json::object({{"R", bgra[2]}, {"G", bgra[1]}, {"B", bgra[0]}, {"A", bgra[3]}});
}

Result<Json> read_rich_curve_key(Cursor& cursor, const NativeStruct& native) {
    MARL_TRY(const ByteView modes, cursor.take(rich_curve_modes.size(), "rich curve modes"));
    Json::Object members;
    members.reserve(modes.size() + native.fields.size());
    for (size_t i = 0; i < modes.size(); ++i) members.push_back({rich_curve_modes[i], modes[i]});
    return read_numbers(cursor, native, std::move(members));
}

Result<Json> read_asset_path(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const auto package, read_fname(context, cursor));
    MARL_TRY(const auto asset, read_fname(context, cursor));
    return package + '.' + asset;
}

}  // namespace

// On a little-endian machine the stored bytes 01 02 03 04 show as 04030201, which `write_guid` has
// to undo.
Result<std::string> read_guid(Cursor& cursor) {
    MARL_TRY(const ByteView bytes, cursor.take(guid_size, "guid"));
    const auto word = [&](size_t i) { return load<uint32_t>(&bytes[sizeof(uint32_t) * i]); };
    return marl::format("{:08X}{:08X}{:08X}{:08X}", word(0), word(1), word(2), word(3));
}

Result<Json> PropReader::read_native(const NativeStruct& native) {
    Cursor& cursor = *cursor_;
    switch (native.form) {
        case NativeForm::Numbers: return read_numbers(cursor, native);
        case NativeForm::Box: return read_box(cursor, native);
        case NativeForm::Color: return read_color(cursor);
        case NativeForm::Guid: return read_guid(cursor);
        case NativeForm::Ticks: return cursor.read_i64("ticks");
        case NativeForm::Frame: return cursor.read_i32("frame");
        case NativeForm::NavAgents: return cursor.read_u32("nav agents");
        case NativeForm::RichCurveKey: return read_rich_curve_key(cursor, native);
        case NativeForm::SoftPath: return read_soft_object_path(context_, cursor);
        case NativeForm::AssetPath: return read_asset_path(context_, cursor);
        case NativeForm::Tags: return read_fname_list(context_, cursor, "gameplay tags");
        // The one form that leaves the switch. With no `default`, a compiler can warn when a new
        // form has no case.
        case NativeForm::Instanced: break;
    }
    return read_instanced_struct();
}

Result<Json> PropReader::read_instanced_struct() {
    MARL_TRY(const Json type, read_package_index_value(context_, *cursor_));
    MARL_TRY(const int32_t size, cursor_->read_i32("instanced struct size"));
    // A negative size must be refused before the cast, which would turn -1 into the largest
    // `size_t`.
    if (size < 0) return invalid(instanced_struct_name, "taille {}", size);
    // Taken before the type is examined, so the outer cursor ends past the content even when the
    // type is null.
    MARL_TRY(const ByteView data, cursor_->take(static_cast<size_t>(size), "instanced struct data"));
    if (!type.is_string()) return Json();
    const std::string_view name = short_name(*type.as_string());

    Cursor cursor{data};
    // Only `track_nulls` is handed on; the other options keep their defaults inside the content.
    PropReader content{context_, cursor, {.track_nulls = options_.track_nulls}};
    // The content reader starts at the current depth, so the nesting limit spans both readers.
    content.depth_ = depth_;
    std::optional<NestingLevel> level;
    // One directly inside another passes through no `read_struct`, which would have counted it.
    if (name == instanced_struct_name) MARL_TRY(level.emplace(content.depth_).check());
    MARL_TRY(Json value, content.read_any_struct(name));
    // The content must use up exactly the stored size; a remainder means that it was decoded with
    // the wrong layout.
    if (cursor.remaining() != 0) {
        return invalid(instanced_struct_name, "{} octets non lus dans {}", cursor.remaining(), name);
    }
    Json instance = Json::object({{"struct", type}});
    instance.set("value", std::move(value));
    return instance;
}

}  // namespace marl::uasset
