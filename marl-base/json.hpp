#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "marl-base/result.hpp"

namespace marl {

/// A JSON value. Objects keep their keys in insertion order; integers and floats stay apart (1 is not 1.0).
///
/// Reading never fails and never inserts: what is missing or of another kind reads as null, as an empty range or as
/// none, so that `plan["points"][0][1].as_f64()` is safe on any input.
/// Adding or removing a member or an item invalidates pointers to its siblings.
class Json {
public:
    struct Member;
    using Array = std::vector<Json>;
    using Object = std::vector<Member>;

    Json() noexcept;
    Json(std::nullptr_t) noexcept;
    Json(double value) noexcept;  ///< null when not finite
    Json(std::string value) noexcept;
    Json(std::string_view value);
    Json(const char* value);
    Json(Array items) noexcept;
    Json(Object members) noexcept;  ///< whose keys must differ
    /// Choose: `widen_through_text` to keep the float's short text, or a cast to double.
    Json(float) = delete;

    template <std::integral T>
    Json(T value) noexcept : Json() {
        if constexpr (std::same_as<T, bool>) {
            value_.emplace<bool>(value);
        } else if constexpr (std::is_signed_v<T>) {
            set_integer(static_cast<int64_t>(value));
        } else {
            set_integer(static_cast<uint64_t>(value));
        }
    }

    template <class T>
    Json(const std::optional<T>& value) : Json(value ? Json(*value) : Json()) {}

    Json(const Json&);
    Json(Json&&) noexcept;
    Json& operator=(Json other) noexcept;
    ~Json();

    /// `Json::object({{"n", 3}, {"nom", name}})`. The lists are copied: move large values in with `set` and `push`.
    [[nodiscard]] static Json object(std::initializer_list<Member> members = {});
    [[nodiscard]] static Json array(std::initializer_list<Json> items = {});

    /// An array of the elements of `range`, each passed through `convert` when one is given.
    template <class Range, class Convert>
    [[nodiscard]] static Json array_of(const Range& range, Convert convert) {
        Array items;
        items.reserve(std::size(range));
        for (const auto& element : range) items.emplace_back(convert(element));
        return items;
    }
    template <class Range>
    [[nodiscard]] static Json array_of(const Range& range) {
        return array_of(range, [](const auto& element) { return Json(element); });
    }

    [[nodiscard]] bool is_null() const { return holds<std::monostate>(); }
    [[nodiscard]] bool is_bool() const { return holds<bool>(); }
    [[nodiscard]] bool is_integer() const { return holds<uint64_t>() || holds<int64_t>(); }
    [[nodiscard]] bool is_float() const { return holds<double>(); }
    [[nodiscard]] bool is_number() const { return is_integer() || is_float(); }
    [[nodiscard]] bool is_string() const { return holds<std::string>(); }
    [[nodiscard]] bool is_array() const { return holds<Array>(); }
    [[nodiscard]] bool is_object() const { return holds<Object>(); }

    [[nodiscard]] std::optional<bool> as_bool() const;
    [[nodiscard]] std::optional<uint64_t> as_u64() const;  ///< integers only
    [[nodiscard]] std::optional<int64_t> as_i64() const;   ///< integers only
    [[nodiscard]] std::optional<double> as_f64() const;    ///< any number
    [[nodiscard]] std::optional<std::string_view> as_string() const;
    [[nodiscard]] const Array* as_array() const { return std::get_if<Array>(&value_); }
    [[nodiscard]] Array* as_array() { return std::get_if<Array>(&value_); }
    [[nodiscard]] const Object* as_object() const { return std::get_if<Object>(&value_); }
    [[nodiscard]] Object* as_object() { return std::get_if<Object>(&value_); }

    [[nodiscard]] std::span<const Json> items() const;
    [[nodiscard]] std::span<Json> items();
    [[nodiscard]] std::span<const Member> members() const;
    [[nodiscard]] std::span<Member> members();
    /// The number of items or members; 0 for the other kinds.
    [[nodiscard]] size_t size() const;

    [[nodiscard]] const Json& operator[](std::string_view key) const;
    [[nodiscard]] const Json& operator[](size_t index) const;
    [[nodiscard]] const Json* find(std::string_view key) const;
    [[nodiscard]] Json* find(std::string_view key);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    /// The member `key`, appended as null when missing. A value that is not an object first becomes an empty one.
    Json& entry(std::string_view key);
    /// Replaces the member in its place, or appends it.
    void set(std::string_view key, Json value) { entry(key) = std::move(value); }
    /// Takes a member out, keeping the order of the others.
    std::optional<Json> remove(std::string_view key);
    /// Appends an item. A value that is not an array first becomes an empty one.
    void push(Json value);

    /// The order of an object's keys does not count.
    bool operator==(const Json& other) const;

    /// Compact, and indented by two spaces; neither ends with a line end.
    [[nodiscard]] std::string text() const;
    [[nodiscard]] std::string pretty_text() const;

private:
    template <class T>
    [[nodiscard]] bool holds() const {
        return std::holds_alternative<T>(value_);
    }
    void set_integer(int64_t value) noexcept;
    void set_integer(uint64_t value) noexcept;

    /// `int64_t` holds only negative values.
    std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> value_;
};

struct Json::Member {
    std::string key;
    Json value;
};

struct JsonError {
    std::string message;
    size_t line = 0;  ///< from 1; 0 when the error has no position
    size_t column = 0;

    /// "{} at line {} column {}", in the parser's words
    [[nodiscard]] std::string text() const;
    /// The same in ours, for the user: "JSON invalide ligne {}, colonne {}".
    [[nodiscard]] std::string words() const;
};

enum class DuplicateKeys { KeepLast, Refuse };

/// Reads one value, nested 128 deep at most, with nothing but white space after it.
[[nodiscard]] Result<Json, JsonError> parse_json(std::string_view text,
                                                 DuplicateKeys duplicates = DuplicateKeys::KeepLast);

}  // namespace marl
