#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/bytes.hpp"

// Texts are UTF-8 everywhere. A "character" is a code point.

namespace marl {

[[nodiscard]] bool is_ascii(std::string_view text);
[[nodiscard]] bool is_utf8(std::string_view text);

/// `bytes` with U+FFFD in place of each invalid sequence. The conversions below do the same.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
[[nodiscard]] std::u32string code_points(std::string_view text);
[[nodiscard]] std::u16string to_utf16(std::string_view text);
[[nodiscard]] std::string from_utf16(std::u16string_view units);
void append_utf8(std::string& text, char32_t code_point);

[[nodiscard]] size_t char_count(std::string_view text);
/// The first `count` characters.
[[nodiscard]] std::string_view first_chars(std::string_view text, size_t count);
/// At most `size` bytes, without cutting a character.
[[nodiscard]] std::string_view first_bytes(std::string_view text, size_t size);

/// Unicode white space, and control characters (C0, DEL, C1).
[[nodiscard]] bool is_space(char32_t code_point);
[[nodiscard]] constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
[[nodiscard]] constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
[[nodiscard]] constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
[[nodiscard]] constexpr bool is_alphanumeric(char c) { return is_digit(c) || is_lower(c) || is_upper(c); }
/// Whether `text` is an unsigned integer as `format` writes one, a process id or a count: 1 to 20 digits, no sign.
[[nodiscard]] bool is_written_unsigned(std::string_view text);

[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

/// Case, for the ASCII letters only.
[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] std::string ascii_upper(std::string_view text);
[[nodiscard]] bool equals_ignoring_case(std::string_view a, std::string_view b);

/// Every piece between separators, empty ones included: an empty text is one empty piece.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator);
/// The runs between white space; none is empty.
[[nodiscard]] std::vector<std::string_view> split_words(std::string_view text);
/// What stands before and after the first `separator`.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                                      std::string_view separator);
/// What follows the last `separator`; the whole text when there is none.
[[nodiscard]] std::string_view after_last(std::string_view text, char separator);
[[nodiscard]] std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix);
[[nodiscard]] std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix);

[[nodiscard]] std::string join(std::span<const std::string> pieces, std::string_view separator);
/// Replaces each occurrence of `from`, which must not be empty, from left to right.
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// Two lower-case digits a byte. Either case is read back.
[[nodiscard]] std::string to_hex(ByteView bytes);
[[nodiscard]] std::optional<Bytes> from_hex(std::string_view digits);

}  // namespace marl
