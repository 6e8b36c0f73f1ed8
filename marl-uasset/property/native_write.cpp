/*
 * Appends the stored bytes of native structs to a buffer, from the JSON that the reader produces.
 * `write_native_struct` finds the table row and passes the value to the helper for its form, which
 * looks members up by key and writes them in table order. Names go through the name map of the
 * context. On an error, bytes already appended stay in the buffer, so the caller must not use it.
 */
#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/property/native.hpp"
#include "marl-uasset/property/native_table.hpp"
#include "marl-uasset/property/nesting.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {
namespace {

// Stands in for the struct's name in errors about a member that has the wrong type; a byte out of
// range reports the real name.
constexpr std::string_view any_native = "structure native";

// The table sets the order, so the order of the members in `object` has no effect on the bytes.
Result<> write_numbers(Bytes& out, const NativeStruct& native, const Json& object) {
    for (const NativeField& field : native.fields) {
        const Json& value = object[field.key];
        if (native.number == NativeNumber::Single) {
            MARL_TRY(const float single, float_from_json(value));
            put_f32(out, single);
        } else if (native.number == NativeNumber::Double && value.is_number()) {
            put_f64(out, *value.as_f64());
        } else if (const auto integer = value.as_i64()) {
            // The cast keeps the low 32 bits: -1 becomes 0xFFFFFFFF, which `read_i32` turns back
            // into -1.
            put_u32(out, static_cast<uint32_t>(*integer));
        } else {
            return unexpected_json(any_native, object);
        }
    }
    return {};
}

// `keys` must be in stored order, which for a color is B, G, R, A.
Result<> write_byte_fields(Bytes& out, const NativeStruct& native, std::span<const char* const> keys,
                           const Json& object) {
    for (const char* key : keys) {
        const auto value = object[key].as_i64();
        if (!value) return unexpected_json(any_native, object);
        // 256 is refused here; the cast alone would store it as 0.
        if (!std::in_range<uint8_t>(*value)) return unexpected_json(native.name, object);
        put_u8(out, static_cast<uint8_t>(*value));
    }
    return {};
}

Result<> write_box(Bytes& out, const NativeStruct& native, const Json& box) {
    for (const std::string_view corner : box_corners) MARL_TRY(write_numbers(out, native, box[corner]));
    const auto valid = box["IsValid"].as_bool();
    // The flag has to be a JSON boolean; a number is refused, although the stored form is a byte.
    if (!valid) return unexpected_json("Box", box);
    put_u8(out, *valid ? 1 : 0);
    return {};
}

/// A struct that is one integer, of which the low bytes are kept.
template <class Integer>
Result<> write_low_bytes(Bytes& out, const NativeStruct& native, std::optional<Integer> integer, std::string_view what,
                         const Json& value) {
    if (!integer) return unexpected_json(what, value);
    put_u64(out, static_cast<uint64_t>(*integer));
    // All eight bytes were appended, low byte first, and the surplus is now cut off. For a size of
    // 4 the buffer shrinks by 8 - 4 = 4 bytes, so -1 leaves four bytes of FF; for a size of 8
    // nothing is cut.
    out.resize(out.size() - sizeof(uint64_t) + native.size);
    return {};
}

Result<> write_asset_path(iostore::NameMap& names, Bytes& out, const Json& value) {
    const auto parts = split_once(value.as_string().value_or(""), ".");
    // Both names are required, so null and a text without a dot are errors here, unlike in
    // `write_soft_object_path`.
    if (!parts) return unexpected_json("TopLevelAssetPath", value);
    PropWriter::write_fname(names, out, parts->first);
    PropWriter::write_fname(names, out, parts->second);
    return {};
}

Result<> write_tags(iostore::NameMap& names, Bytes& out, const Json& tags) {
    if (!tags.is_array()) return unexpected_json("GameplayTagContainer", tags);
    put_count(out, tags.size());
    for (const Json& tag : tags.items()) MARL_TRY(write_fname_value(names, out, tag, "GameplayTag"));
    return {};
}

}  // namespace

Result<> write_guid(Bytes& out, const Json& value) {
    auto bytes = from_hex(value.as_string().value_or(""));
    // The text must decode to exactly 16 bytes; a value that is not a string counts as empty text
    // and fails too.
    if (!bytes || bytes->size() != guid_size) return unexpected_json("Guid", value);
    // The text shows each word's most significant digit first.
    for (size_t at = 0; at < guid_size; at += sizeof(uint32_t)) {
        // The digits 04030201 decode to the bytes 04 03 02 01. Swapping the word before `put_u32`
        // stores 01 02 03 04, which `read_guid` shows as 04030201 again.
        put_u32(out, std::byteswap(load<uint32_t>(&(*bytes)[at])));
    }
    return {};
}

Result<> write_soft_object_path(iostore::NameMap& names, Bytes& out, const Json& value) {
    if (!value.is_null() && !value.is_string()) return unexpected_json("SoftObjectPath", value);
    const std::string_view text = value.as_string().value_or("");
    // The sub path is split off first, so a dot inside it cannot be taken for the one before the
    // asset: "/Game/A:C.D" gives the package "/Game/A", the asset "None" and the sub path "C.D".
    const auto [path, sub_path] = split_once(text, ":").value_or(std::pair{text, ""});
    const auto [package, asset] = split_once(path, ".").value_or(std::pair{path, "None"});
    // Null and empty text both arrive here with an empty package, and are stored as "None", "None"
    // and an empty string.
    PropWriter::write_fname(names, out, package.empty() ? "None" : package);
    PropWriter::write_fname(names, out, asset);
    put_fstring(out, sub_path);
    return {};
}

// Takes any struct, not just native ones: a name without a table row goes to `write_struct`. This
// makes it the counterpart of `read_any_struct`.
Result<> PropWriter::write_native_struct(Bytes& out, std::string_view name, const Json& value) {
    const NativeStruct* native = find_native_struct(name);
    if (native == nullptr) return write_struct(out, name, value);
    switch (native->form) {
        case NativeForm::Numbers: return write_numbers(out, *native, value);
        case NativeForm::Box: return write_box(out, *native, value);
        case NativeForm::Color: return write_byte_fields(out, *native, color_channels, value);
        case NativeForm::Guid: return write_guid(out, value);
        case NativeForm::Ticks: return write_low_bytes(out, *native, value.as_i64(), "ticks", value);
        case NativeForm::Frame: return write_low_bytes(out, *native, value.as_i64(), "frame", value);
        case NativeForm::NavAgents: return write_low_bytes(out, *native, value.as_u64(), "nav agents", value);
        case NativeForm::RichCurveKey:
            // The mode bytes are stored ahead of the six numbers, so they must be written first.
            MARL_TRY(write_byte_fields(out, *native, rich_curve_modes, value));
            return write_numbers(out, *native, value);
        case NativeForm::SoftPath: return write_soft_object_path(context_.names, out, value);
        case NativeForm::AssetPath: return write_asset_path(context_.names, out, value);
        case NativeForm::Tags: return write_tags(context_.names, out, value);
        case NativeForm::Instanced: break;
    }
    return write_instanced_struct(out, value);
}

Result<> PropWriter::write_instanced_struct(Bytes& out, const Json& value) {
    if (!value.is_null() && !value.contains("struct")) return unexpected_json(instanced_struct_name, value);
    MARL_TRY(write_object_ref(out, value["struct"]));

    // The size is stored in front of the content but known only once the content is written, hence
    // the separate buffer.
    Bytes content;
    if (!value.is_null()) {
        const std::string_view name = short_name(value["struct"].as_string().value_or(""));
        // Declared outside the `if` below so that the level still counts while the content is
        // written.
        std::optional<NestingLevel> level;
        // One directly inside another passes through no `write_struct`, which would have counted it.
        if (name == instanced_struct_name) MARL_TRY(level.emplace(depth_).check());
        MARL_TRY(write_native_struct(content, name, value["value"]));
    }
    // A null value reaches this with an empty buffer, so its type reference is followed by a size
    // of 0 and no data.
    put_count(out, content.size());
    put_bytes(out, content);
    return {};
}

}  // namespace marl::uasset
