/*
 * Turns an OwnReason into its French text, its code and a std::error_code, all from the rows of
 * `reason_words`. `say` fills a row's pattern with values, and `reason_error` does so with a path,
 * while the category lets the resulting error compare equal to the row's `like` condition.
 */
#include "brix-app/library/reasons.hpp"

#include <algorithm>

namespace brix::app {
namespace {

constexpr std::string_view slot = "{}";

/// The pattern with each of its slots filled, in order, by `args`.
std::string filled(std::string_view pattern, const std::vector<std::string>& args) {
    std::string text;
    size_t used = 0;
    // The pattern shrinks past each slot, so a "{}" inside an argument is never filled in turn.
    // "{} octets, {} au plus" with 12 and 8 gives "12 octets, 8 au plus"; a missing argument
    // leaves nothing, a spare one is ignored.
    for (size_t at = pattern.find(slot); at != std::string_view::npos; at = pattern.find(slot)) {
        text.append(pattern.substr(0, at)).append(used < args.size() ? args[used] : "");
        ++used;
        pattern.remove_prefix(at + slot.size());
    }
    return text.append(pattern);
}

struct ReasonCategory final : std::error_category {
    [[nodiscard]] const char* name() const noexcept override { return "raison"; }
    [[nodiscard]] std::string message(int value) const override {
        return std::string(words_of(static_cast<OwnReason>(value)).code);
    }
    [[nodiscard]] std::error_condition default_error_condition(int value) const noexcept override {
        return words_of(static_cast<OwnReason>(value)).like;
    }
};

}  // namespace

const ReasonWords& words_of(OwnReason reason) {
    const auto* const found = std::ranges::find(reason_words, reason, &ReasonWords::reason);
    // A value without a row, such as 0, gets the first row, so the table must never be empty.
    return found == reason_words.end() ? reason_words.front() : *found;
}

Said say(OwnReason reason, std::vector<std::string> args) {
    const ReasonWords& words = words_of(reason);
    // Made before `args` is moved into the reason below.
    std::string text = filled(words.pattern, args);
    return {std::move(text), {words.code, std::move(args)}};
}

IoError reason_error(OwnReason reason, const Path& path) {
    return {.code = reason, .message = say(reason, {marl::path_text(path)}).text, .writing = true};
}

const std::error_category& reason_category() {
    // Error categories compare by address, so there must be one instance only.
    static const ReasonCategory category;
    return category;
}

}  // namespace brix::app
