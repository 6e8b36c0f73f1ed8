/*
 * Stores, looks up, edits and compares JSON values held in one variant. Readers test which
 * alternative is held and answer with a copy, a view or nothing, while the editing methods first
 * turn a value of the wrong kind into an empty container. Objects are plain vectors of members
 * searched from the front, so a lookup takes linear time and insertion order is kept. Two rules
 * carry the comparison: integers from 0 up are stored unsigned, and the keys of an object differ.
 */
#include "marl-base/json.hpp"

#include <algorithm>
#include <cmath>

namespace marl {
namespace {

// Lookups that miss return a reference to this one value, which is why chained lookups can go on
// after a miss.
const Json null_value;

// Answers only for exactly this alternative, without converting between numbers.
template <class T, class Variant>
std::optional<T> copy_if_held(const Variant& variant) {
    const T* value = std::get_if<T>(&variant);
    return value ? std::optional(*value) : std::nullopt;
}

// Equal sizes and distinct keys make one direction enough. The same position is tried first, so
// objects in the same order need no search; {a, b} against {b, a} falls back to `find`.
bool same_members(const Json& a, const Json& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto& [key, value] = a.members()[i];
        const Json* other = b.members()[i].key == key ? &b.members()[i].value : b.find(key);
        if (!other || *other != value) return false;
    }
    return true;
}

}  // namespace

Json::Json() noexcept = default;
Json::Json(std::nullptr_t) noexcept {}
Json::Json(std::string value) noexcept : value_(std::move(value)) {}
Json::Json(std::string_view value) : value_(std::string(value)) {}
Json::Json(const char* value) : value_(std::string(value)) {}
Json::Json(Array items) noexcept : value_(std::move(items)) {}
Json::Json(Object members) noexcept : value_(std::move(members)) {}
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json::~Json() = default;

// NaN and the infinities leave the variant at its first alternative, null.
Json::Json(double value) noexcept {
    if (std::isfinite(value)) value_ = value;
}

// By value, so that a value can be replaced by one of its own children.
Json& Json::operator=(Json other) noexcept {
    value_ = std::move(other.value_);
    return *this;
}

void Json::set_integer(uint64_t value) noexcept { value_ = value; }

// Without this split, a signed 3 and an unsigned 3 would hold different alternatives and compare
// unequal.
void Json::set_integer(int64_t value) noexcept {
    if (value < 0) {
        value_ = value;
    } else {
        value_ = static_cast<uint64_t>(value);
    }
}

Json Json::object(std::initializer_list<Member> members) { return Object(members); }
Json Json::array(std::initializer_list<Json> items) { return Array(items); }

std::optional<bool> Json::as_bool() const { return copy_if_held<bool>(value_); }
std::optional<uint64_t> Json::as_u64() const { return copy_if_held<uint64_t>(value_); }

std::optional<int64_t> Json::as_i64() const {
    // Above INT64_MAX the value is held unsigned, so the line below finds no `int64_t` and gives
    // none.
    if (const auto value = as_u64(); value && *value <= INT64_MAX) return static_cast<int64_t>(*value);
    return copy_if_held<int64_t>(value_);
}

std::optional<double> Json::as_f64() const {
    // Integers beyond 2^53 may be rounded here.
    if (const auto* value = std::get_if<uint64_t>(&value_)) return static_cast<double>(*value);
    if (const auto* value = std::get_if<int64_t>(&value_)) return static_cast<double>(*value);
    return copy_if_held<double>(value_);
}

std::optional<std::string_view> Json::as_string() const {
    if (const auto* text = std::get_if<std::string>(&value_)) return *text;
    return std::nullopt;
}

std::span<const Json> Json::items() const { return is_array() ? *as_array() : std::span<const Json>(); }
std::span<Json> Json::items() { return is_array() ? *as_array() : std::span<Json>(); }
std::span<const Json::Member> Json::members() const { return is_object() ? *as_object() : std::span<const Member>(); }
std::span<Json::Member> Json::members() { return is_object() ? *as_object() : std::span<Member>(); }

// At most one of the two ranges is not empty.
size_t Json::size() const { return items().size() + members().size(); }

const Json& Json::operator[](std::string_view key) const {
    const Json* value = find(key);
    return value ? *value : null_value;
}

const Json& Json::operator[](size_t index) const { return index < items().size() ? items()[index] : null_value; }

const Json* Json::find(std::string_view key) const {
    for (const Member& member : members()) {
        if (member.key == key) return &member.value;
    }
    return nullptr;
}

// Goes through the const overload, as a plain call would recurse; the cast is valid because this
// object is not const.
Json* Json::find(std::string_view key) { return const_cast<Json*>(std::as_const(*this).find(key)); }

Json& Json::entry(std::string_view key) {
    if (Json* value = find(key)) return *value;
    // Copies the key before `value_` is replaced, since `key` may view the very string that this
    // value holds.
    Member member{std::string(key), Json()};
    if (!is_object()) value_ = Object();
    return as_object()->emplace_back(std::move(member)).value;
}

std::optional<Json> Json::remove(std::string_view key) {
    Object* object = as_object();
    if (!object) return std::nullopt;
    const auto member = std::ranges::find(*object, key, &Member::key);
    if (member == object->end()) return std::nullopt;
    // Moved out first, because erasing shifts the later members over this slot.
    std::optional<Json> value(std::in_place, std::move(member->value));
    object->erase(member);
    return value;
}

void Json::push(Json value) {
    if (!is_array()) value_ = Array();
    as_array()->push_back(std::move(value));
}

bool Json::operator==(const Json& other) const {
    // Comparing kinds first makes 1 and 1.0 differ, and ensures that `std::get` below finds its
    // alternative.
    if (value_.index() != other.value_.index()) return false;
    return std::visit(Overloaded{
                          [&](const Object&) { return same_members(*this, other); },
                          [&]<class T>(const T& value) { return value == std::get<T>(other.value_); },
                      },
                      value_);
}

}  // namespace marl
