/*
 * Turns free text into stage ids, and those into the names used inside the game. slugify reduces
 * text to lower-case ASCII words joined by dashes, game_speciale_id joins such words with
 * capitals, and the container name is built on that. The step to the game id loses information, so
 * different stage ids can end in one container name.
 */
#include "brix-app/library/ids.hpp"

#include <algorithm>

#include "marl-base/format.hpp"
#include "marl-base/text.hpp"
#include "marl-base/unicode_case.hpp"
#include "marl-stage/stage.hpp"

namespace brix::app {
namespace {

using namespace marl;

constexpr size_t max_id_size = 48;
constexpr size_t max_slug_size = 40;
constexpr std::string_view game_id_prefix = "Brix";

constexpr std::pair<std::u32string_view, std::string_view> plain_letters[] = {
    {U"ß", "ss"}, {U"àáâãäå", "a"}, {U"æ", "ae"},   {U"ç", "c"},  {U"èéêë", "e"}, {U"ìíîï", "i"},
    {U"ñ", "n"},  {U"òóôõöø", "o"}, {U"ùúûü", "u"}, {U"ýÿ", "y"}, {U"œ", "oe"},
};

std::string slug_letters(char32_t letter) {
    // The range test must come before the cast: U+0161 cut to one byte would pass for "a".
    if (letter < 0x80 && is_alphanumeric(static_cast<char>(letter))) return {static_cast<char>(letter)};
    for (const auto& [accented, plain] : plain_letters) {
        if (accented.contains(letter)) return std::string(plain);
    }
    return "-";
}

}  // namespace

bool is_speciale_id(std::string_view text) {
    return !text.empty() && text.size() <= max_id_size && !text.starts_with('-') &&
           std::ranges::all_of(text, [](char c) { return is_lower(c) || is_digit(c) || c == '-'; });
}

std::string slugify(std::string_view name) {
    std::string letters;
    for (const char32_t letter : code_points(unicode_lower(name))) letters += slug_letters(letter);
    std::string slug;
    for (const std::string_view word : split(letters, '-')) {
        if (word.empty()) continue;
        // The cut falls between words; a first word too long to fit leaves the slug empty, which
        // gives the fallback.
        if (slug.size() + 1 + word.size() > max_slug_size) break;
        slug.append(slug.empty() ? "" : "-").append(word);
    }
    return slug.empty() ? "speciale" : slug;
}

// Dashes vanish and digits have no capital, so "a-1" and "a1" both give "BrixA1".
std::string game_speciale_id(std::string_view id) {
    std::string game_id(game_id_prefix);
    for (const std::string_view word : split(id, '-')) {
        if (!word.empty()) game_id.append(ascii_upper(word.substr(0, 1))).append(word.substr(1));
    }
    return game_id.substr(0, max_id_size);
}

std::string speciale_container_name(std::string_view id) { return stage::stage_container_name(game_speciale_id(id)); }

std::string place_key(std::string_view place) {
    // A slug of 40 bytes after the 8 of "BrixLieu" just fills the 48: a higher slug limit would
    // let this cut keys.
    return ("BrixLieu" + game_speciale_id(slugify(place)).substr(game_id_prefix.size())).substr(0, max_id_size);
}

}  // namespace brix::app
