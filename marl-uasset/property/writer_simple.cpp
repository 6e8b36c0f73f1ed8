// The values that hold no other value.

#include <algorithm>
#include <utility>

#include "marl-base/out.hpp"
#include "marl-uasset/package/object_index.hpp"
#include "marl-uasset/property/native.hpp"
#include "marl-uasset/property/text.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {
namespace {

/// The 64 bits of any integer.
std::optional<int64_t> integer_bits(const Json& value) {
    // Unsigned is tried first so that a value above the signed maximum keeps its 64 bits:
    // 18446744073709551615 comes back as -1. Negative numbers are left to as_i64, and a value that
    // neither accepts gives nullopt.
    if (const auto positive = value.as_u64()) return static_cast<int64_t>(*positive);
    return value.as_i64();
}

// Appends the value in exactly sizeof(Integer) bytes, or nothing when it does not fit.
template <class Integer>
Result<> write_in_range(Bytes& out, PropKind kind, int64_t value) {
    // std::in_range compares the mathematical values, with no sign conversion, so 256 is refused
    // for a Byte and -1 for a UInt16 instead of wrapping.
    if (!std::in_range<Integer>(value)) return invalid("entier", "{} hors de {}", value, to_string(kind));
    const Integer narrowed[] = {static_cast<Integer>(value)};
    put_bytes(out, raw_bytes(narrowed));
    return {};
}

// Linear search; when a path is listed twice the first position wins.
std::optional<size_t> position_of(std::span<const std::string> paths, std::string_view path) {
    const auto found = std::ranges::find(paths, path);
    if (found == paths.end()) return std::nullopt;
    return static_cast<size_t>(found - paths.begin());
}

}  // namespace

// A number is taken as it is, without checking that the enumeration has such an entry; only a name
// needs the schema.
Result<int64_t> enum_value(const Schema& schema, const std::optional<std::string>& enumeration, const Json& value) {
    if (const auto bits = integer_bits(value)) return *bits;
    const auto name = value.as_string();
    if (!name) return unexpected_json("énumération", value);
    // An enumeration that is not given and one that the schema does not know both skip the search
    // and end in the same error as an unknown name.
    if (const auto known = enumeration ? schema.enums.find(*enumeration) : schema.enums.end();
        known != schema.enums.end()) {
        const auto entry = std::ranges::find(known->second, *name, &EnumEntry::name);
        if (entry != known->second.end()) return static_cast<int64_t>(entry->value);
    }
    return invalid("énumération", "{} inconnu dans {}", *name, enumeration.value_or(""));
}

Result<> write_integer(Bytes& out, PropKind kind, int64_t value) {
    switch (kind) {
        case PropKind::Byte: return write_in_range<uint8_t>(out, kind, value);
        case PropKind::Int8: return write_in_range<int8_t>(out, kind, value);
        case PropKind::Int16: return write_in_range<int16_t>(out, kind, value);
        case PropKind::UInt16: return write_in_range<uint16_t>(out, kind, value);
        case PropKind::Int: return write_in_range<int32_t>(out, kind, value);
        case PropKind::UInt32: return write_in_range<uint32_t>(out, kind, value);
        // Both 64-bit kinds are checked as int64_t, which cannot fail. A UInt64 of 2^63 or more
        // arrives here as a negative number, so a check against uint64_t would refuse it; the bits
        // written are the same.
        case PropKind::Int64:
        case PropKind::UInt64: return write_in_range<int64_t>(out, kind, value);
        default: return unsupported("entier de type {}", to_string(kind));
    }
}

// Interning comes first because the bytes hold only the name's place in the map, so they make
// sense only beside the name map that was passed in.
void PropWriter::write_fname(iostore::NameMap& names, Bytes& out, std::string_view text) {
    const MappedName name = names.intern(text);
    put_u32(out, name.index);
    put_u32(out, name.number);
}

Result<> write_fname_value(iostore::NameMap& names, Bytes& out, const Json& value, std::string_view what) {
    const auto text = value.as_string();
    if (!text) return unexpected_json(what, value);
    PropWriter::write_fname(names, out, *text);
    return {};
}

// Null is written as index 0. A path is looked up in the package indexes, then the exports, then
// the imports; one found in none of them is refused, since nothing here adds an import.
Result<> PropWriter::write_object_ref(Bytes& out, const Json& value) const {
    int32_t index = 0;
    if (const auto path = value.as_string()) {
        const PackageIndexes* known = context_.package_indexes;
        if (known && known->contains(std::string(*path))) {
            index = known->at(std::string(*path));
        } else if (const auto exported = position_of(context_.export_paths, *path)) {
            index = package_index_of_export(*exported);
        } else if (const auto imported = position_of(context_.import_paths, *path)) {
            index = package_index_of_import(*imported);
        } else {
            return unsupported("objet {} absent des imports et exports du paquet", *path);
        }
    } else if (!value.is_null()) {
        return unexpected_json("objet", value);
    }
    // The signed index is stored by its bit pattern: -1 becomes FFFFFFFF.
    put_u32(out, static_cast<uint32_t>(index));
    return {};
}

// Both parts are checked before the first byte is appended: write_object_ref writes only once it
// has an index, and the name follows it.
Result<> PropWriter::write_delegate(Bytes& out, const Json& value) {
    const auto function = value["function"].as_string();
    if (!function) return unexpected_json("délégué", value);
    MARL_TRY(write_object_ref(out, value["object"]));
    write_fname(context_.names, out, *function);
    return {};
}

// The order is count, names, owner. A bad name or owner stops midway, with the earlier bytes
// already in out.
Result<> PropWriter::write_field_path(Bytes& out, const Json& value) {
    MARL_TRY(write_list_count(out, value["path"]));
    for (const Json& name : value["path"].items()) MARL_TRY(write_fname_value(context_.names, out, name, "FieldPath"));
    return write_object_ref(out, value["owner"]);
}

// Kinds with a case of their own check the JSON type before they dereference the optional; the
// others are treated as integers after the switch.
Result<> PropWriter::write_simple(Bytes& out, PropKind kind, const Json& value) {
    switch (kind) {
        case PropKind::Bool:
            if (!value.is_bool()) return unexpected_json("bool", value);
            put_u8(out, *value.as_bool() ? 1 : 0);
            return {};
        case PropKind::Float: {
            MARL_TRY(const float single, float_from_json(value));
            put_f32(out, single);
            return {};
        }
        case PropKind::Double:
            if (!value.is_number()) return unexpected_json("double", value);
            put_f64(out, *value.as_f64());
            return {};
        // The three string kinds share one encoding here, whatever their names suggest.
        case PropKind::Str:
        case PropKind::Utf8Str:
        case PropKind::AnsiStr:
            if (!value.is_string()) return unexpected_json("chaîne", value);
            put_fstring(out, *value.as_string());
            return {};
        case PropKind::Name: return write_fname_value(context_.names, out, value, "FName");
        case PropKind::Text: return write_text(context_.names, out, value);
        case PropKind::Object:
        case PropKind::Interface:
        case PropKind::WeakObject: return write_object_ref(out, value);
        case PropKind::LazyObject: return write_guid(out, value);
        case PropKind::AssetObject:
        case PropKind::SoftObject: return write_soft_object_path(context_.names, out, value);
        case PropKind::Delegate: return write_delegate(out, value);
        case PropKind::MulticastDelegate:
            MARL_TRY(write_list_count(out, value));
            for (const Json& delegate : value.items()) MARL_TRY(write_delegate(out, delegate));
            return {};
        case PropKind::FieldPath: return write_field_path(out, value);
        default: break;
    }
    // The value is checked before the kind, so a non-integer value is reported as such even for a
    // kind that write_integer would refuse.
    const auto bits = integer_bits(value);
    if (!bits) return unexpected_json("entier", value);
    return write_integer(out, kind, *bits);
}

}  // namespace marl::uasset
