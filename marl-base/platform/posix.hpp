#pragma once

#include <cerrno>

#include "marl-base/result.hpp"

// What the POSIX half of this folder shares.

namespace marl {

[[nodiscard]] inline std::unexpected<IoError> last_error(int number = errno) {
    return std::unexpected(io_error(std::error_code(number, std::generic_category())));
}

/// Of a call that returns 0 on success.
[[nodiscard]] inline IoResult<> checked(int status) {
    if (status != 0) return last_error();
    return {};
}

/// Makes a call again for as long as a signal interrupts it.
template <class Call>
auto uninterrupted(Call call) {
    for (;;) {
        if (const auto result = call(); result >= 0 || errno != EINTR) return result;
    }
}

}  // namespace marl
