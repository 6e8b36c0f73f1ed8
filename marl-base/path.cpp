/*
 * Converts between UTF-8 text and the platform's native path characters. One-byte characters pass
 * through unchanged and unchecked; wider ones go through UTF-16. Both helpers are templates
 * because `if constexpr` drops the branch that does not fit only when its condition depends on a
 * template parameter.
 */
#include "marl-base/path.hpp"

#include "marl-base/text.hpp"

namespace marl {
namespace {

template <class Char = Path::value_type>
std::basic_string<Char> to_native(std::string_view utf8) {
    if constexpr (sizeof(Char) == 1) {
        return std::basic_string<Char>(utf8);
    } else {
        const std::u16string units = to_utf16(utf8);
        return {units.begin(), units.end()};
    }
}

template <class Char>
std::string from_native(const std::basic_string<Char>& native) {
    if constexpr (sizeof(Char) == 1) {
        return native;
    } else {
        return from_utf16(std::u16string(native.begin(), native.end()));
    }
}

}  // namespace

Path to_path(std::string_view utf8) { return to_native(utf8); }

std::string path_text(const Path& path) { return from_native(path.native()); }

// `+=` joins the characters as they are, where `/=` would insert a folder separator.
Path with_suffix(Path path, std::string_view suffix) { return path += to_native(suffix); }

}  // namespace marl
