/*
 * Turns JSON text into a `Json` by feeding the events of nlohmann's SAX parser to a builder. The
 * builder keeps a stack of open containers: a key picks the slot for the next value, and a closed
 * container is added to its parent as a finished value. A builder method that returns false stops
 * the parser, with the message left in `error`. The parser reads through an iterator that moves
 * the caller's own pointer, and the line and column of an error are counted from the text read up
 * to there.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>

#include "marl-base/json.hpp"
#include "marl-base/text.hpp"

namespace marl {
namespace {

// Counts open containers: the 129th is refused. This also bounds the recursion of code that walks
// the finished value.
constexpr size_t max_depth = 128;
/// From this many members an object's keys are indexed, so that a huge object is not read in quadratic time.
constexpr size_t indexed_object_size = 32;

/// Hands the text to the parser while keeping its position in view.
struct TrackedIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Points to the caller's pointer, so that the copies the library makes all advance the same
    // position.
    const char** at;

    reference operator*() const { return **at; }
    TrackedIterator& operator++() { return ++*at, *this; }
    bool operator==(const TrackedIterator& other) const { return *at == *other.at; }
};

/// The library's description of a fault, without its own position and without the input that it quotes.
std::string describe(std::string_view what) {
    // Turns "… while parsing value - invalid literal; last read: '…'" into "invalid literal".
    if (const auto sides = split_once(what, " - ")) {
        what = sides->second;
    } else if (what.contains("number overflow")) {
        return "number out of range";
    }
    return std::string(what.substr(0, what.find("; last read")));
}

/// Receives the parser's events and builds the value.
class Builder {
public:
    explicit Builder(DuplicateKeys duplicates) : duplicates_(duplicates) {}

    Json root;
    std::string error;

    bool null() { return add(Json()); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(int64_t value) {
        // An unsigned 0 would lose the sign, so this zero is kept as a float.
        return add(value == 0 ? Json(-0.0) : Json(value));
    }  // only "-0" comes here as 0
    bool number_unsigned(uint64_t value) { return add(value); }
    bool number_float(double value, const std::string&) { return add(value); }
    bool string(std::string& value) { return add(value); }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(size_t) { return open(Json::object()); }
    bool start_array(size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& key) {
        Open& top = open_.back();
        Json::Object& members = *top.value.as_object();
        // A repeated key yields its existing position, so with `KeepLast` {"a":1,"b":2,"a":3}
        // becomes {"a":3,"b":2}: first place, last value.
        top.member = position_of(top, key);
        if (top.member == members.size()) {
            members.push_back({key, Json()});
        } else if (duplicates_ == DuplicateKeys::Refuse) {
            return fail(marl::format("duplicate field `{}`", key));
        }
        return true;
    }

    bool parse_error(size_t, const std::string&, const std::exception& fault) { return fail(describe(fault.what())); }

private:
    struct Open {
        Json value;
        // A position rather than a pointer, as it must stay valid while nested containers are read
        // and the stack grows.
        size_t member = 0;  ///< where the next value of an object goes
        // Stays empty until the object reaches `indexed_object_size` members.
        std::unordered_map<std::string, size_t> index;
    };

    /// The member count when the key is new.
    static size_t position_of(Open& object, const std::string& key) {
        const auto members = object.value.members();
        if (members.size() < indexed_object_size) {
            return static_cast<size_t>(std::ranges::find(members, key, &Json::Member::key) - members.begin());
        }
        // Catches up with members not indexed yet. At 32 members the first call enters 0 to 31,
        // then a new key as 32.
        for (size_t i = object.index.size(); i < members.size(); ++i) object.index.emplace(members[i].key, i);
        // Enters a new key before its member exists, which holds only because `key` appends that
        // member at once. A known key keeps its old position.
        return object.index.emplace(key, members.size()).first->second;
    }

    bool add(Json value) {
        // No open container means that this is the whole document.
        if (open_.empty()) {
            root = std::move(value);
        } else if (Open& top = open_.back(); top.value.is_array()) {
            top.value.push(std::move(value));
        } else {
            top.value.members()[top.member].value = std::move(value);
        }
        return true;
    }

    bool open(Json container) {
        if (open_.size() == max_depth) return fail("recursion limit exceeded");
        open_.push_back({.value = std::move(container)});
        return true;
    }

    bool close() {
        // Taken out before the pop destroys it; `add` then sees the parent on top, its slot still
        // set by the last key.
        Json value = std::move(open_.back().value);
        open_.pop_back();
        return add(std::move(value));
    }

    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }

    DuplicateKeys duplicates_;
    std::vector<Open> open_;
};

JsonError error_after(std::string_view consumed, std::string message) {
    return {std::move(message), 1 + static_cast<size_t>(std::ranges::count(consumed, '\n')),
            after_last(consumed, '\n').size()};
}

}  // namespace

std::string JsonError::text() const {
    return line == 0 ? message : marl::format("{} at line {} column {}", message, line, column);
}

std::string JsonError::words() const {
    return line == 0 ? std::string("JSON invalide") : marl::format("JSON invalide ligne {}, colonne {}", line, column);
}

Result<Json, JsonError> parse_json(std::string_view text, DuplicateKeys duplicates) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    Builder builder(duplicates);
    // Also fails on anything but white space after the value.
    const bool parsed = nlohmann::json::sax_parse(TrackedIterator{&at}, TrackedIterator{&end}, &builder);
    const std::string_view consumed(text.data(), at);
    if (!parsed) return std::unexpected(error_after(consumed, std::move(builder.error)));
    // The library takes a NUL byte for the end of the input.
    if (consumed.ends_with('\0')) return std::unexpected(error_after(consumed, "trailing characters"));
    return std::move(builder.root);
}

}  // namespace marl
