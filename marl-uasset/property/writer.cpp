// Structs and containers. The leaves are in writer_simple.cpp and the native structs in native_write.cpp.

#include "marl-uasset/property/writer.hpp"

#include <algorithm>
#include <utility>

#include "marl-base/out.hpp"
#include "marl-uasset/property/native_table.hpp"
#include "marl-uasset/property/nesting.hpp"
#include "marl-uasset/property/unversioned.hpp"

namespace marl::uasset {
namespace {

bool lists(const Json& list, std::string_view label) {
    return std::ranges::any_of(list.items(), [&](const Json& item) { return item.as_string() == label; });
}

bool is_empty_array(const Json& value) { return value.is_array() && value.size() == 0; }
bool is_empty_object(const Json& value) { return value.is_object() && value.size() == 0; }

// write_slots walks the slots and not the keys, so without this check a misspelt key would be
// dropped in silence.
Result<> check_keys(std::string_view name, const SlotTable& slots, const Json& object) {
    for (const auto& [key, value] : object.members()) {
        if (key == unmasked_key || key == stored_nulls_key) continue;
        if (std::ranges::none_of(slots, [&key](const Slot& slot) { return slot.prop->name == key; })) {
            return invalid("propriétés", "{} n'a pas de champ {}", name, key);
        }
    }
    return {};
}

// What one slot takes from the object. The pointer leads into the caller's JSON, which must
// outlive it.
struct SlotContent {
    const Json* value = nullptr;  ///< Null when the slot is not stored.
    bool unmasked = false;
};

// Three outcomes: no value when the slot is not stored, the whole value for a plain property, or
// one element for a slot of a fixed-size array.
SlotContent content_of(const Json& object, const Slot& slot) {
    const std::string& name = slot.prop->name;
    const Json* value = object.find(name);
    if (value == nullptr) return {};
    const Json& unmasked = object[unmasked_key];
    if (slot.prop->array_dim <= 1) return {value, lists(unmasked, name)};

    // An array shorter than the property's dimension leaves its last slots unstored.
    if (slot.array_index >= value->items().size()) return {};
    const Json& element = value->items()[slot.array_index];
    // A non-null element is looked up by the bare property name: "Materials" in "$unmasked" covers
    // all the non-null elements of that array, whereas a stored null needs its own label, such as
    // "Materials[2]".
    if (!element.is_null()) return {&element, lists(unmasked, name)};
    const std::string label = element_label(name, slot.array_index);
    // Null alone means the element is absent. Only a label in "$nulls" turns it into a stored
    // null.
    if (!lists(object[stored_nulls_key], label)) return {};
    return {&element, lists(unmasked, label)};
}

// Stricter than looks_zero: the value must be the zero of this very kind. A value of another shape
// gives false, so it goes on to write_value instead of being masked.
bool is_simple_zero(PropKind kind, const Json& value) {
    switch (kind) {
        case PropKind::Bool: return value.as_bool() == false;
        case PropKind::Float:
        // The number test is needed because looks_zero also accepts null, false and "". A -0 is
        // not zero here and is stored in full.
        case PropKind::Double: return value.is_number() && looks_zero(value);
        case PropKind::Object:
        case PropKind::Interface:
        case PropKind::WeakObject:
        case PropKind::AssetObject:
        case PropKind::SoftObject: return value.is_null();
        case PropKind::Name: return value.as_string() == "None";
        case PropKind::Str:
        case PropKind::Utf8Str:
        case PropKind::AnsiStr: return value.as_string() == "";
        case PropKind::Text: return false;
        case PropKind::Delegate: return value["object"].is_null() && value["function"].as_string() == "None";
        case PropKind::MulticastDelegate: return is_empty_array(value);
        case PropKind::FieldPath: return is_empty_array(value["path"]) && value["owner"].is_null();
        case PropKind::LazyObject:
            return value.is_string() && value.as_string()->find_first_not_of('0') == std::string_view::npos;
        default: return value.as_u64() == uint64_t{0};
    }
}

// The bytes are borrowed from the write context's buffers.
struct KeptElements {
    size_t count = 0;
    ByteView bytes;
};

/// What a "$blob" or "$raw" value refers to.
Result<KeptElements> kept_elements(std::span<const Bytes> blobs, const Json& value, std::string_view marker,
                                   std::string_view what) {
    const auto position = value[marker].as_u64();
    const auto count = value["n"].as_u64();
    // The count must fit a signed 32-bit integer; a missing or non-integer field is refused in the
    // same way.
    if (!position || !count || !std::in_range<int32_t>(*count)) return unexpected_json(what, value);
    if (*position >= blobs.size()) return unexpected_json(marl::format("{} absent", what), value);
    return KeptElements{*count, blobs[*position]};
}

Result<KeptElements> blob_elements(std::span<const Bytes> blobs, const PropType& element, const Json& value) {
    const auto size = fixed_element_size(element);
    if (!size) return unexpected_json("tableau brut d'éléments sans taille fixe", value);
    MARL_TRY(const KeptElements kept, kept_elements(blobs, value, blob_key, "tableau brut"));
    // Three Int elements must come with exactly 12 bytes. A mismatch would make the written count
    // disagree with the data after it. "$raw" values have no known element size and skip this
    // test.
    if (kept.bytes.size() != kept.count * *size) {
        return invalid("tableau brut", "{} octets pour {} éléments de {}", kept.bytes.size(), kept.count, *size);
    }
    return kept;
}

}  // namespace

Result<> write_list_count(Bytes& out, const Json& list) {
    // Tested before the array check because a cut list is an object: the other order would report
    // a wrong shape and hide the advice to read again in full.
    if (list.contains("count")) return invalid("tableau", "tronqué à la lecture (relire avec --full)");
    if (!list.is_array()) return unexpected_json("tableau", list);
    put_count(out, list.size());
    return {};
}

Result<> PropWriter::write_struct(Bytes& out, std::string_view name, const Json& object) {
    if (!object.is_object()) return unexpected_json("structure", object);
    // depth_ belongs to the writer and is shared by the structs nested inside one another's
    // values, so the limit applies to the whole recursion and not to one call.
    const NestingLevel level{depth_};
    MARL_TRY(level.check());
    MARL_TRY(const SlotTable* slots, slot_tables_.get(context_.schema, name));
    MARL_TRY(check_keys(name, *slots, object));
    return write_slots(out, name, *slots, object);
}

// Walks the slots in layout order, writes the values that need bytes, and records in `present`
// which slots exist and which are masked zeros. The header is built from that record.
Result<> PropWriter::write_slots(Bytes& out, std::string_view name, const SlotTable& slots, const Json& object) {
    // The header is only known once the values are written, and is then slipped in before them.
    const auto start = static_cast<std::ptrdiff_t>(out.size());
    std::vector<PresentSlot> present;
    // Only a hint: one fixed-size array key can fill several slots.
    present.reserve(object.size());
    for (size_t number = 0; number < slots.size(); ++number) {
        const PropSchema& prop = *slots[number].prop;
        const auto [value, unmasked] = content_of(object, slots[number]);
        if (value == nullptr) continue;
        // An unmasked slot skips the zero test and is written in full even when its value is zero.
        MARL_TRY(const bool zero, unmasked ? Result<bool>(false) : is_zero(prop.prop_type, *value));
        present.push_back({number, zero});
        // A masked zero has no bytes but stays in `present`; an absent slot is not in it at all.
        // The header needs that difference.
        if (zero) continue;
        if (auto written = write_value(out, prop.prop_type, *value); !written) {
            return Failure(with_context(std::move(written).error(), name, prop.name));
        }
    }
    const auto values_end = static_cast<std::ptrdiff_t>(out.size());
    write_unversioned_header(out, present, slots.size());
    // With start 10, 6 bytes of values and a 4-byte header, `out` ends at 20; the rotation puts
    // the header at 10 to 13 and the values at 14 to 19.
    std::rotate(out.begin() + start, out.begin() + values_end, out.end());
    return {};
}

// Decides between a header mark and stored bytes. It can fail, because enums must be resolved and
// native structs encoded before their zero can be seen.
Result<bool> PropWriter::is_zero(const PropType& type, const Json& value) {
    if (type.is_simple()) return is_simple_zero(type.kind, value);
    switch (type.kind) {
        case PropKind::Array:
        // An array kept as "$blob" or "$raw" is an object, so it is not masked even when its count
        // is 0.
        case PropKind::Set: return is_empty_array(value);
        case PropKind::Map: return is_empty_array(value) || is_empty_object(value);
        case PropKind::Optional: return value.is_null();
        case PropKind::Enum: {
            // The number decides, not the spelling: the name of an enumerator whose value is 0 is
            // masked just as a plain 0 is.
            MARL_TRY(const int64_t number, enum_value(context_.schema, type.name, value));
            return number == 0;
        }
        default: break;
    }
    const NativeStruct* native = type.name ? find_native_struct(*type.name) : nullptr;
    // A struct without a native layout is not masked, even when its object is empty.
    if (native == nullptr) return false;
    // With no size to encode against, only {} counts as zero.
    if (native->size == 0) return is_empty_object(value);
    Bytes encoded;
    encoded.reserve(native->size);
    // A trial encoding, tested byte by byte, gives the exact answer: a -0 component leaves a
    // nonzero byte, so the struct is stored in full.
    MARL_TRY(write_native_struct(encoded, native->name, value));
    return std::ranges::all_of(encoded, [](uint8_t byte) { return byte == 0; });
}

// Dispatches on the kind: simple kinds go to write_simple, containers recurse through
// write_element, and what is left is written as a struct by name.
Result<> PropWriter::write_value(Bytes& out, const PropType& type, const Json& value) {
    if (type.is_simple()) return write_simple(out, type.kind, value);
    switch (type.kind) {
        case PropKind::Array: return write_array(out, type.inner(), value);
        case PropKind::Map: return write_map(out, type, value);
        case PropKind::Set:
            put_count(out, 0);  // no removed elements
            MARL_TRY(write_list_count(out, value));
            return write_elements(out, type.inner(), value);
        case PropKind::Optional:
            // The flag is a full 32-bit word, and nothing follows it when the value is null.
            put_u32(out, value.is_null() ? 0 : 1);
            return value.is_null() ? Result<>() : write_element(out, type.inner(), value);
        case PropKind::Enum: {
            // Outside a container the enumerator becomes its number, stored in the width of the
            // enum's inner integer type.
            MARL_TRY(const int64_t number, enum_value(context_.schema, type.name, value));
            if (!type.inner().is_simple()) return unsupported("énumération sur un type composé");
            return write_integer(out, type.inner().kind, number);
        }
        default:
            if (!type.name) return unexpected_json("structure sans nom", value);
            return write_native_struct(out, *type.name, value);
    }
}

/// Inside a container an enum is stored by name, not by value.
Result<> PropWriter::write_element(Bytes& out, const PropType& type, const Json& value) {
    // The content of an optional and the keys and values of a map also pass here, so their enums
    // are names too, unlike an enum held directly by a struct property.
    if (type.kind == PropKind::Enum) return write_fname_value(context_.names, out, value, "énumération");
    return write_value(out, type, value);
}

// Callers write the count first through write_list_count, which also refuses anything that is not
// an array.
Result<> PropWriter::write_elements(Bytes& out, const PropType& element, const Json& values) {
    for (const Json& value : values.items()) MARL_TRY(write_element(out, element, value));
    return {};
}

Result<> PropWriter::write_array(Bytes& out, const PropType& element, const Json& value) {
    const bool is_blob = value.contains(blob_key);
    if (!is_blob && !value.contains(raw_key)) {
        MARL_TRY(write_list_count(out, value));
        return write_elements(out, element, value);
    }
    // Both forms are copied as they stand after the count. Only "$blob" has its length compared
    // with the element type; for "$raw" the caller who encoded it answers for the content.
    MARL_TRY(const KeptElements kept, is_blob ? blob_elements(context_.blobs, element, value)
                                              : kept_elements(context_.blobs, value, raw_key, "tableau encodé"));
    put_count(out, kept.count);
    put_bytes(out, kept.bytes);
    return {};
}

Result<> PropWriter::write_map(Bytes& out, const PropType& type, const Json& value) {
    if (!value.is_array() && !value.is_object()) return unexpected_json("map", value);
    // Both keys are required, because an object is a valid map here and may well have an entry
    // called "count".
    if (value.contains("count") && value.contains("first")) {
        return invalid("map", "tronquée à la lecture (relire avec --full)");
    }
    for (const Json& pair : value.items()) {
        // Checked for all pairs before any output, so that a missing half gets a clear refusal and
        // is not taken for a null value.
        if (!pair.contains("key") || !pair.contains("value")) return unexpected_json("map", pair);
    }
    put_count(out, 0);  // no removed keys
    put_count(out, value.size());
    const auto write_pair = [&](const Json& key, const Json& mapped) -> Result<> {
        MARL_TRY(write_element(out, type.key(), key));
        return write_element(out, type.value(), mapped);
    };
    // Only one of these two loops has work: items for the array form, members for the object form.
    // Keys of the object form arrive as texts, so that form suits only key types that are written
    // from text.
    for (const Json& pair : value.items()) MARL_TRY(write_pair(pair["key"], pair["value"]));
    for (const Json::Member& member : value.members()) MARL_TRY(write_pair(member.key, member.value));
    return {};
}

}  // namespace marl::uasset
