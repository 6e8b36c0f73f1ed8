/*
 * Joins integers into bracketed text, with a comma before each but the first; an empty range gives
 * "[]".
 */
#pragma once

#include <string>

namespace marl {

/// Integers as "[120, 0, 37]".
template <class Range>
[[nodiscard]] std::string number_list(const Range& integers) {
    std::string text;
    for (const auto integer : integers) text += (text.empty() ? "" : ", ") + std::to_string(integer);
    return '[' + text + ']';
}

}  // namespace marl
