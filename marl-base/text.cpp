/*
 * Decodes, repairs, cuts and searches UTF-8 text, and converts it to and from UTF-16 and
 * hexadecimal. Decoding rests on pop_char, which shortens the view it is given by one character or
 * one invalid sequence; the conversions, the trimming and the word splitting loop over it until
 * the view is empty. Functions that return string views point into the caller's text, which must
 * outlive them.
 */
#include "marl-base/text.hpp"

#include <algorithm>
#include <charconv>

namespace marl {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

/// Takes one character off a text that is not empty. An invalid sequence gives none and loses its longest valid start.
std::optional<char32_t> pop_char(std::string_view& text) {
    const auto lead = static_cast<uint8_t>(text.front());
    text.remove_prefix(1);
    if (lead < 0x80) return lead;
    // 80 to BF are continuation bytes, C0 and C1 could only start overlong forms, and leads above
    // F4 would pass U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return std::nullopt;

    const int following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The range of the second byte rules out overlong forms, surrogates and values past U+10FFFF.
    uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
    char32_t value = lead & (0x3F >> following);
    // The narrowed range holds for the second byte alone, so the step resets it to 80..BF.
    for (int i = 0; i < following; ++i, low = 0x80, high = 0xBF) {
        if (text.empty()) return std::nullopt;
        const auto byte = static_cast<uint8_t>(text.front());
        // The offending byte is not removed, so the next call starts on it and a valid character
        // after a broken one is kept.
        if (byte < low || byte > high) return std::nullopt;
        value = value << 6 | (byte & 0x3F);
        text.remove_prefix(1);
    }
    return value;
}

// Removes at least one byte whatever the input, which is what lets the loops below end.
char32_t pop_char_lossy(std::string_view& text) { return pop_char(text).value_or(replacement_character); }

char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

bool is_utf8(std::string_view text) {
    while (!text.empty()) {
        if (!pop_char(text)) return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_ascii(bytes)) return std::string(bytes);
    std::string text;
    while (!bytes.empty()) append_utf8(text, pop_char_lossy(bytes));
    return text;
}

std::u32string code_points(std::string_view text) {
    std::u32string points;
    while (!text.empty()) points += pop_char_lossy(text);
    return points;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string units;
    // An upper bound: no sequence yields more units than it has bytes, four bytes making two
    // units.
    units.reserve(text.size());
    while (!text.empty()) {
        const char32_t point = pop_char_lossy(text);
        if (point < 0x10000) {
            units += static_cast<char16_t>(point);
        } else {
            // For U+1D11E, 0xD11E >> 10 is 0x34, giving D834, and the low ten bits 0x11E give
            // DD1E. The low half needs no subtraction because 0x10000 has those bits clear.
            units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        }
    }
    return units;
}

std::string from_utf16(std::u16string_view units) {
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t point = units[i];
        // A high surrogate counts only with a low one right after it, and the pair is consumed
        // together by the ++i below. Any other surrogate is replaced.
        if ((point & 0xFC00) == 0xD800 && i + 1 < units.size() && (units[i + 1] & 0xFC00) == 0xDC00) {
            point = 0x10000 + ((point & 0x3FF) << 10) + (units[++i] & 0x3FF);
        } else if ((point & 0xF800) == 0xD800) {
            point = replacement_character;
        }
        append_utf8(text, point);
    }
    return text;
}

// Expects a code point up to U+10FFFF that is not a surrogate. For é, 0xE9 >> 6 is 3, giving C3,
// and the low six bits 0x29 give A9.
void append_utf8(std::string& text, char32_t code_point) {
    constexpr uint8_t lead_bits[] = {0x00, 0xC0, 0xE0, 0xF0};
    const int following = code_point < 0x80 ? 0 : code_point < 0x800 ? 1 : code_point < 0x10000 ? 2 : 3;
    text += static_cast<char>(lead_bits[following] | code_point >> (6 * following));
    for (int i = following - 1; i >= 0; --i) text += static_cast<char>(0x80 | (code_point >> (6 * i) & 0x3F));
}

// Counts the bytes that start a character, without decoding; this equals the number of code points
// when the text is valid UTF-8.
size_t char_count(std::string_view text) { return text.size() - std::ranges::count_if(text, is_continuation); }

std::string_view first_chars(std::string_view text, size_t count) {
    std::string_view rest = text;
    // An invalid sequence counts as one character, and a count past the end returns the whole
    // text.
    for (; count > 0 && !rest.empty(); --count) pop_char(rest);
    return text.substr(0, text.size() - rest.size());
}

// text[size] is the first byte left out. While it is a continuation byte the cut lies inside a
// character, so it moves back.
std::string_view first_bytes(std::string_view text, size_t size) {
    while (size > 0 && size < text.size() && is_continuation(text[size])) --size;
    return text.substr(0, size);
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view trim_start(std::string_view text) {
    // `text` advances only once the character taken from `rest` has proved to be a space, so the
    // first other character stays.
    for (std::string_view rest = text; !rest.empty() && is_space(pop_char_lossy(rest));) text = rest;
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        // Stepping back one byte and then to a character boundary isolates the last character. If
        // trim_start leaves something of it, it is not a space and the loop stops.
        const std::string_view before = first_bytes(text, text.size() - 1);
        if (!trim_start(text.substr(before.size())).empty()) break;
        text = before;
    }
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string result(text);
    // Bytes of multi-byte characters are all 0x80 or more, so they pass through unchanged.
    for (char& c : result) c = lower(c);
    return result;
}

std::string ascii_upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
    return result;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) { return std::ranges::equal(a, b, {}, lower, lower); }

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (size_t end; (end = text.find(separator)) != text.npos; text.remove_prefix(end + 1)) {
        pieces.push_back(text.substr(0, end));
    }
    // What remains is pushed even when empty, so "a," gives "a" and "".
    pieces.push_back(text);
    return pieces;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    // After trimming, the text starts with a character that is not a space, so each word takes at
    // least one byte and the loop moves on.
    while (!(text = trim_start(text)).empty()) {
        size_t size = 0;
        for (std::string_view rest = text; !rest.empty() && !is_space(pop_char_lossy(rest));) {
            // Updated only after a character that belongs to the word, so the space that ends it
            // is not counted.
            size = text.size() - rest.size();
        }
        words.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return words;
}

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view separator) {
    const size_t at = text.find(separator);
    if (at == text.npos) return std::nullopt;
    return std::pair(text.substr(0, at), text.substr(at + separator.size()));
}

std::string_view after_last(std::string_view text, char separator) {
    const size_t at = text.rfind(separator);
    return at == text.npos ? text : text.substr(at + 1);
}

std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text.substr(prefix.size());
}

std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix) {
    if (!text.ends_with(suffix)) return std::nullopt;
    return text.substr(0, text.size() - suffix.size());
}

std::string join(std::span<const std::string> pieces, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) text.append(i > 0 ? separator : "").append(pieces[i]);
    return text;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    // Replacements go to `result` and are not searched again, so `to` may contain `from`. An empty
    // `from` would match at 0 without shortening the text, and the loop would not end.
    while (const auto sides = split_once(text, from)) {
        result.append(sides->first).append(to);
        text = sides->second;
    }
    return result.append(text);
}

std::string to_hex(ByteView bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text(2 * bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return text;
}

std::optional<Bytes> from_hex(std::string_view digits) {
    if (digits.size() % 2 != 0) return std::nullopt;
    Bytes bytes(digits.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char* pair = &digits[2 * i];
        // Both digits must be consumed: "1g" stops after one and fails the whole text.
        if (std::from_chars(pair, pair + 2, bytes[i], 16).ptr != pair + 2) return std::nullopt;
    }
    return bytes;
}

bool is_written_unsigned(std::string_view text) {
    // The length of 18446744073709551615, the largest 64-bit value. Only the form is checked, not
    // the range.
    constexpr size_t max_digits = 20;
    return !text.empty() && text.size() <= max_digits && std::ranges::all_of(text, is_digit);
}

}  // namespace marl
