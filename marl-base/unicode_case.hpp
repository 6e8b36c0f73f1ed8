#pragma once

#include <string>
#include <string_view>

namespace marl {

/// Unicode's full lower-case mapping, which depends on no language.
[[nodiscard]] std::string unicode_lower(std::string_view text);

}  // namespace marl
