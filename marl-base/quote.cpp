/*
 * Writes text as a quoted literal, character by character, so that it stays on one line and its
 * ends are clear.
 */
#include "marl-base/quote.hpp"

#include "marl-base/format.hpp"
#include "marl-base/text.hpp"

namespace marl {

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (const char32_t character : code_points(text)) {
        switch (character) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\0': out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (is_control(character)) {
                    out += marl::format("\\u{{{:x}}}", uint32_t{character});
                } else {
                    append_utf8(out, character);
                }
        }
    }
    return out + '"';
}

}  // namespace marl
