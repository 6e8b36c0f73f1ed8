#pragma once

#include <string>
#include <string_view>

namespace marl {

/// `text` between double quotes, with its quotes, backslashes and control characters escaped: "a\"b\n\u{1b}".
[[nodiscard]] std::string quoted_text(std::string_view text);

}  // namespace marl
