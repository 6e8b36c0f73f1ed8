// The values that hold no other value.

#include <utility>

#include "marl-iostore/names.hpp"
#include "marl-uasset/property/native.hpp"
#include "marl-uasset/property/reader.hpp"
#include "marl-uasset/property/text.hpp"

namespace marl::uasset {
namespace {

// Index then FName is the stored order. Together they take 4 + 8 bytes, the item size that
// read_delegates relies on.
Result<Json> read_delegate(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const Json object, read_package_index_value(context, cursor));
    MARL_TRY(const auto function, read_fname(context, cursor));
    return Json::object({{"object", object}, {"function", function}});
}

Result<Json> read_delegates(const PropContext& context, Cursor& cursor) {
    // Four bytes of package index plus the eight of an FName, which is what one read_delegate call
    // consumes; the two must change together.
    constexpr size_t delegate_size = 12;
    MARL_TRY(const size_t count, cursor.read_count(delegate_size, "delegates"));
    // The array gets its full length first and each element is then assigned in place. A delegate
    // that fails to read ends the call with its error, so a partly filled list is not returned.
    Json::Array delegates(count);
    for (Json& delegate : delegates) {
        MARL_TRY(delegate, read_delegate(context, cursor));
    }
    return delegates;
}

// The names come before the owner in the bytes, and an owner index of 0 gives a JSON null.
Result<Json> read_field_path(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const Json path, read_fname_list(context, cursor, "field path"));
    MARL_TRY(const Json owner, read_package_index_value(context, cursor));
    return Json::object({{"path", path}, {"owner", owner}});
}

}  // namespace

// Being static, this sees neither the reader's depth nor its slot tables, so it can serve callers
// that hold just a context and a cursor. One call consumes one value and leaves the cursor after
// it.
Result<Json> PropReader::read_simple(const PropContext& context, Cursor& cursor, PropKind kind) {
    switch (kind) {
        case PropKind::Byte: return cursor.read_u8("byte");
        case PropKind::Int8: return cursor.read_i8("int8");
        case PropKind::Int16: return cursor.read<int16_t>("int16");
        case PropKind::UInt16: return cursor.read_u16("uint16");
        case PropKind::Int: return cursor.read_i32("int");
        case PropKind::UInt32: return cursor.read_u32("uint32");
        case PropKind::Int64: return cursor.read_i64("int64");
        case PropKind::UInt64: return cursor.read_u64("uint64");
        case PropKind::Double: return cursor.read_f64("double");
        case PropKind::Float: {
            MARL_TRY(const float value, cursor.read_f32("float"));
            return float_to_json(value);
        }
        case PropKind::Bool: {
            MARL_TRY(const uint8_t value, cursor.read_u8("bool"));
            // Any non-zero byte reads as true, so a stored 2 and a stored 1 give the same JSON.
            return Json(value != 0);
        }
        case PropKind::Name: return read_fname_value(context, cursor);
        case PropKind::Str:
        case PropKind::Utf8Str:
        case PropKind::AnsiStr: return cursor.read_fstring("string");
        case PropKind::Text: return read_text(context, cursor);
        case PropKind::Object:
        case PropKind::Interface:
        case PropKind::WeakObject: return read_package_index_value(context, cursor);
        case PropKind::LazyObject: return read_guid(cursor);
        case PropKind::AssetObject:
        case PropKind::SoftObject: return read_soft_object_path(context, cursor);
        case PropKind::Delegate: return read_delegate(context, cursor);
        case PropKind::MulticastDelegate: return read_delegates(context, cursor);
        case PropKind::FieldPath: return read_field_path(context, cursor);
        // A bare kind carries no child type and no type name, so kinds that depend on those, such
        // as arrays, maps and structs, end here as an error.
        default: return unsupported("propriété {} isolée", to_string(kind));
    }
}

// Both halves are read before the index is checked, so a rejected index still leaves the cursor
// eight bytes further on.
Result<std::string> read_fname(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const uint32_t index, cursor.read_u32("fname index"));
    MARL_TRY(const uint32_t number, cursor.read_u32("fname number"));
    // With 10 names, index 9 is the last one accepted; the lookup below therefore gets an index
    // inside the table.
    if (index >= context.names.size()) {
        return invalid("fname", "index {} hors de la table ({})", index, context.names.size());
    }
    return iostore::name_text(context.names, index, number);
}

Result<Json> read_fname_value(const PropContext& context, Cursor& cursor) { return read_fname(context, cursor); }

Result<Json> read_fname_list(const PropContext& context, Cursor& cursor, std::string_view what) {
    // Two 32-bit halves, index and number, as read_fname takes them.
    constexpr size_t fname_size = 8;
    MARL_TRY(const size_t count, cursor.read_count(fname_size, what));
    Json::Array names(count);
    for (Json& name : names) {
        MARL_TRY(name, read_fname(context, cursor));
    }
    return names;
}

// The sign picks the table and both are counted from one: 1 is export 0, -1 is import 0, -3 is
// import 2. Zero refers to nothing and gives null, which is not an error.
Result<Json> read_package_index_value(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const int32_t index, cursor.read_i32("package index"));
    if (index == 0) return Json();
    const auto paths = index < 0 ? context.import_paths : context.export_paths;
    // One is added before the negation so that the lowest int32 stays in range: -2147483648
    // becomes 2147483647, where negating it directly would overflow.
    const auto position = static_cast<size_t>(index < 0 ? -(index + 1) : index - 1);
    if (position >= paths.size()) return invalid("package index", "{}", index);
    return paths[position];
}

Result<Json> read_soft_object_path(const PropContext& context, Cursor& cursor) {
    MARL_TRY(std::string path, read_fname(context, cursor));
    MARL_TRY(const auto asset, read_fname(context, cursor));
    MARL_TRY(const auto sub_path, cursor.read_fstring("soft object sub path"));
    // All three parts have been read by now, so a null result leaves the cursor at the same place
    // as a full path would.
    if (path == "None" && sub_path.empty()) return Json();
    // An asset of "None" adds no dot. Path "/Game/A" with asset "B" and sub path "C" gives
    // "/Game/A.B:C"; without the sub path it gives "/Game/A.B".
    if (asset != "None") path.append(".").append(asset);
    if (!sub_path.empty()) path.append(":").append(sub_path);
    return path;
}

Result<> skip_object_guid(Cursor& cursor) {
    MARL_TRY(const uint32_t has_guid, cursor.read_u32("has object guid"));
    // An unset flag becomes a skip of zero bytes, so both cases leave through the same call.
    return cursor.skip(has_guid != 0 ? guid_size : 0, "object guid");
}

}  // namespace marl::uasset
