#pragma once

#include <string_view>

namespace marl {

/// Whether `name`, joined to a folder, stays in it on every platform: no separator, drive, NUL or leading dot.
[[nodiscard]] constexpr bool is_plain_file_name(std::string_view name) {
    using namespace std::string_view_literals;
    return !name.starts_with('.') && name.find_first_of("/\\:\0"sv) == std::string_view::npos;
}

}  // namespace marl
