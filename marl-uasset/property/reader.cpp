// Structs and containers. The leaves are in reader_simple.cpp and the native structs in native_read.cpp.

#include "marl-uasset/property/reader.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "marl-uasset/property/native.hpp"
#include "marl-uasset/property/native_table.hpp"
#include "marl-uasset/property/nesting.hpp"
#include "marl-uasset/property/unversioned.hpp"

namespace marl::uasset {
namespace {

using MapPairs = std::vector<std::pair<Json, Json>>;

/// The value of a struct while its slots are read.
class StructValue {
public:
    // `reserve` goes through the object that the member's initializer creates, so `object_` must
    // start as an object and not as null.
    StructValue(size_t slot_count, const ReadOptions& options) : options_{options} {
        object_.as_object()->reserve(slot_count);
    }

    // Elements of a static array must arrive in rising index order, because the resize below would
    // drop any that lie beyond the new one.
    void add(const Slot& slot, bool zero_masked, Json value) {
        const std::string& name = slot.prop->name;
        const bool tracked = options_.track_unmasked && !zero_masked;
        if (slot.prop->array_dim <= 1) {
            // A value that looks zero but was stored in full is listed, since the value alone does
            // not tell it from a zero-masked one.
            if (tracked && looks_zero(value)) unmasked_.emplace_back(name);
            object_.set(name, std::move(value));
            return;
        }
        // Null also stands for an element that is not stored, so the ones that are must be named.
        if (value.is_null() && options_.track_nulls) {
            nulls_.emplace_back(element_label(name, slot.array_index));
            if (tracked) unmasked_.push_back(nulls_.back());
        }
        if (!object_.contains(name)) object_.set(name, Json::array());
        if (Json::Array* elements = object_.entry(name).as_array()) {
            // Fills the gap before this element with nulls. If only elements 0 and 2 are stored,
            // the array goes from [a] to [a, null] and then [a, null, c]; missing elements at the
            // end add nothing.
            elements->resize(slot.array_index);
            elements->push_back(std::move(value));
        }
    }

    // Callable on an rvalue only, as it moves the members out. The two extra keys appear only when
    // they have something to list.
    Json finish() && {
        if (!nulls_.empty()) object_.set(stored_nulls_key, std::move(nulls_));
        if (!unmasked_.empty()) object_.set(unmasked_key, std::move(unmasked_));
        return std::move(object_);
    }

private:
    ReadOptions options_;
    Json object_ = Json::object();
    Json::Array unmasked_;
    Json::Array nulls_;
};

/// The stored size of a container's element, when it can be skipped without being read.
std::optional<size_t> skippable_size(const PropType& type) {
    // Enums count as 8 bytes, like names, because containers store them by name. The sizes
    // therefore do not hold for a property outside a container.
    switch (type.kind) {
        case PropKind::Object:
        case PropKind::Interface:
        case PropKind::WeakObject: return 4;
        case PropKind::Name:
        case PropKind::Enum: return 8;
        // Native structs of varying length and structs of properties give none, so their elements
        // have to be read one by one.
        case PropKind::Struct: return type.name ? native_struct_size(*type.name) : std::nullopt;
        default: return fixed_element_size(type);
    }
}

Result<ByteView> take_elements(Cursor& cursor, size_t count, size_t element_size) {
    // Without this test the product could wrap: with a 64-bit `size_t`, 2^61 elements of 8 bytes
    // would come to 0, and the read would succeed with no data. `element_size` must not be 0, as
    // it is the divisor.
    if (count > std::numeric_limits<size_t>::max() / element_size) return invalid("array", "taille");
    return cursor.take(count * element_size, "array");
}

/// The elements kept of a container that has `count`.
Json whole_or_cut(Json::Array kept, size_t count) {
    // A full container stays a plain array. With 1000 elements and a limit of 100, the result is
    // {"count": 1000, "first": [100 elements]}.
    if (kept.size() == count) return kept;
    Json cut = Json::object({{"count", count}});
    cut.set("first", std::move(kept));
    return cut;
}

bool has_distinct_text_keys(const MapPairs& pairs) {
    // The views point into the keys of `pairs`, which must not be moved or changed while this set
    // is in use.
    std::unordered_set<std::string_view> seen;
    return std::ranges::all_of(pairs, [&](const auto& pair) {
        const auto key = pair.first.as_string();
        return key && seen.insert(*key).second;
    });
}

Json map_value(MapPairs pairs, size_t count) {
    // A JSON object is possible only if no pair was dropped and no key would collide. Otherwise
    // the pairs become a list of {"key", "value"} entries, which also keeps keys that are not
    // text. An empty map passes and gives an empty object, the same as `zero_value`.
    if (pairs.size() == count && has_distinct_text_keys(pairs)) {
        Json::Object members;
        members.reserve(count);
        for (auto& [key, value] : pairs) members.push_back({std::string(*key.as_string()), std::move(value)});
        return members;
    }
    Json::Array listed;
    listed.reserve(pairs.size());
    for (auto& [key, value] : pairs) {
        Json& entry = listed.emplace_back();
        entry.set("key", std::move(key));
        entry.set("value", std::move(value));
    }
    return whole_or_cut(std::move(listed), count);
}

/// The enumerator's name, or the number itself when it has none.
Json name_enumerator(const Schema& schema, const PropType& type, Json number) {
    if (!type.name) return number;
    // The lookup takes 64 bits, so a negative number is sign-extended: -1 is looked up as
    // 0xFFFFFFFFFFFFFFFF.
    const uint64_t bits = number.as_u64().value_or(static_cast<uint64_t>(number.as_i64().value_or(0)));
    if (const auto name = enum_name(schema, *type.name, bits)) return *name;
    return number;
}

// The JSON for a leaf that is marked zero and has no stored bytes.
Json simple_zero(PropKind kind) {
    switch (kind) {
        case PropKind::Bool: return false;
        case PropKind::Float:
        case PropKind::Double: return 0.0;
        case PropKind::Object:
        case PropKind::Interface:
        case PropKind::WeakObject:
        case PropKind::AssetObject:
        case PropKind::SoftObject: return nullptr;
        case PropKind::Name: return "None";
        case PropKind::Str:
        case PropKind::Text:
        case PropKind::Utf8Str:
        case PropKind::AnsiStr: return "";
        case PropKind::Delegate: return Json::object({{"object", nullptr}, {"function", "None"}});
        case PropKind::MulticastDelegate: return Json::array();
        case PropKind::FieldPath: return Json::object({{"path", Json::array()}, {"owner", nullptr}});
        case PropKind::LazyObject: return std::string(guid_digits, '0');
        default: return 0;
    }
}

}  // namespace

Result<Json> PropReader::read_struct(std::string_view name) {
    // Must live to the end of the function, so that everything read for the slots below counts as
    // nested in this struct.
    const NestingLevel level{depth_};
    MARL_TRY(level.check());
    MARL_TRY(const SlotTable* slots, slot_tables_.get(context_.schema, name));
    // The header comes before all values and tells which slots are present and which of them are
    // zero, so it must be read first.
    MARL_TRY(const auto present, read_unversioned_header(*cursor_));

    // The smaller of the two counts bounds the reservation, since the slot numbers from the data
    // are not checked until the loop.
    StructValue result{std::min(present.size(), slots->size()), options_};
    for (const auto& [number, zero] : present) {
        if (number >= slots->size()) return invalid("propriétés", "emplacement {} hors de {}", number, slots->size());
        const Slot& slot = (*slots)[number];
        // A zero slot takes no bytes, so `zero_value` must leave the cursor alone for the next
        // slot to be read from the right place.
        auto value = zero ? zero_value(slot.prop->prop_type) : read_value(slot.prop->prop_type);
        // Each enclosing struct adds its own name and property as the error passes up, which shows
        // where in the nesting the read failed.
        if (!value) return Failure(with_context(std::move(value).error(), name, slot.prop->name));
        result.add(slot, zero, *std::move(value));
    }
    return std::move(result).finish();
}

Result<Json> PropReader::read_any_struct(std::string_view name) {
    // The table is asked first, so a native layout is used even if the schema describes a struct
    // of the same name.
    const NativeStruct* native = find_native_struct(name);
    return native ? read_native(*native) : read_struct(name);
}

Result<Json> PropReader::read_value(const PropType& type) {
    // This also catches container kinds without children, which keeps the calls to `inner` below
    // off an empty vector.
    if (type.is_simple()) return read_simple(context_, *cursor_, type.kind);
    switch (type.kind) {
        case PropKind::Enum: return read_enum(type);
        case PropKind::Array: return read_array(type.inner());
        case PropKind::Set: return read_set(type.inner());
        case PropKind::Map: return read_map(type);
        case PropKind::Optional: {
            MARL_TRY(const uint32_t is_set, cursor_->read_u32("optional set"));
            // The content counts as an element, so an enum inside an optional is read as a name.
            return is_set != 0 ? read_element(type.inner()) : Json();
        }
        default:
            if (!type.name) return invalid("struct", "structure sans nom");
            return read_any_struct(*type.name);
    }
}

/// Inside a container an enum is stored by name, not by value.
Result<Json> PropReader::read_element(const PropType& type) {
    return type.kind == PropKind::Enum ? read_fname_value(context_, *cursor_) : read_value(type);
}

Result<Json> PropReader::read_enum(const PropType& type) {
    // Reads the number at the width of the underlying type, which is the enum's only child.
    MARL_TRY(Json number, read_value(type.inner()));
    return name_enumerator(context_.schema, type, std::move(number));
}

Result<Json> PropReader::read_elements(const PropType& element, size_t count) {
    // A count is only known to fit at one byte an element, so it is not trusted with much memory.
    constexpr size_t max_reserved = 1 << 16;
    // The limit restricts what is kept, not what is consumed: the cursor must pass every element,
    // or whatever follows would be read from the middle of this container.
    const size_t kept_count = std::min(count, context_.element_limit);
    Json::Array kept;
    kept.reserve(std::min(kept_count, max_reserved));
    while (kept.size() < kept_count) {
        MARL_TRY(Json value, read_element(element));
        kept.push_back(std::move(value));
    }
    if (kept_count == count) return kept;

    if (const auto size = skippable_size(element)) {
        // With 1000 names and a limit of 100, this skips 900 × 8 = 7200 bytes in one step.
        MARL_TRY(take_elements(*cursor_, count - kept_count, *size));
    } else {
        // Elements without a known size must be decoded just to find where they end; their values
        // are dropped.
        for (size_t i = kept_count; i < count; ++i) MARL_TRY(read_element(element));
    }
    return whole_or_cut(std::move(kept), count);
}

Result<Json> PropReader::read_array(const PropType& element) {
    MARL_TRY(const size_t count, cursor_->read_count(1, "array"));
    // A threshold of 0 turns blobs off. The test comes before the element limit applies, so a blob
    // holds all the elements, and types without a fixed size fall through to the normal read.
    if (options_.blob_threshold != 0 && count >= options_.blob_threshold) {
        if (const auto size = fixed_element_size(element)) {
            MARL_TRY(const ByteView elements, take_elements(*cursor_, count, *size));
            return blob_value(blobs, to_bytes(elements), count);
        }
    }
    return read_elements(element, count);
}

Result<Json> PropReader::read_set(const PropType& element) {
    MARL_TRY(const size_t removed, cursor_->read_count(1, "set removed"));
    // The removed elements are stored first. They are read only to move the cursor past them, and
    // a failure among them still fails the set.
    MARL_TRY(read_elements(element, removed));
    MARL_TRY(const size_t count, cursor_->read_count(1, "set"));
    return read_elements(element, count);
}

Result<Json> PropReader::read_map(const PropType& type) {
    MARL_TRY(const size_t removed, cursor_->read_count(1, "map removed"));
    // Removed entries are stored as keys alone, with no values.
    MARL_TRY(read_elements(type.key(), removed));
    MARL_TRY(const size_t count, cursor_->read_count(1, "map"));
    MapPairs pairs;
    for (size_t i = 0; i < count; ++i) {
        MARL_TRY(Json key, read_element(type.key()));
        MARL_TRY(Json value, read_element(type.value()));
        // Pairs beyond the limit are still read, as only that finds the start of the next one.
        if (i < context_.element_limit) pairs.emplace_back(std::move(key), std::move(value));
    }
    return map_value(std::move(pairs), count);
}

Result<Json> PropReader::zero_value(const PropType& type) const {
    if (type.is_simple()) return simple_zero(type.kind);
    switch (type.kind) {
        // The enumerator for 0 is given by name if the schema has one, as for a stored value.
        case PropKind::Enum: return name_enumerator(context_.schema, type, 0);
        case PropKind::Array:
        case PropKind::Set: return Json::array();
        case PropKind::Map: return Json::object();
        case PropKind::Optional: return Json();
        default: break;
    }
    const NativeStruct* native = type.name ? find_native_struct(*type.name) : nullptr;
    if (native == nullptr || native->size == 0) return Json::object();
    // Decoding zero bytes through the normal reader gives the same shape as a stored value:
    // `Vector` uses 24 of them and yields X, Y and Z of 0. The separate cursor leaves `cursor_`
    // where it was.
    const Bytes zeros(native->size);
    Cursor cursor{zeros};
    return PropReader(context_, cursor).read_native(*native);
}

}  // namespace marl::uasset
