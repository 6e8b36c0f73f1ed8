#pragma once

#include <string>
#include <string_view>

namespace marl {

/// `text` between double quotes, with its quotes, backslashes and control characters escaped: "a\"b\n\u{1b}".
[[nodiscard]] std::string quoted_text(std::string_view text);

/// Each text quoted, between brackets: ["a", "b"].
template <class Texts>
[[nodiscard]] std::string quoted_list(const Texts& texts) {
    std::string list;
    for (const auto& text : texts) list += (list.empty() ? "" : ", ") + quoted_text(text);
    return '[' + list + ']';
}

}  // namespace marl
