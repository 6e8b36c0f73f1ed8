#pragma once

#include <string>
#include <string_view>

#include "marl-base/json.hpp"
#include "marl-base/number.hpp"

namespace marl {

/// Both ends included.
struct NumberRange {
    double low = 0;
    double high = 0;
};

/// `value` when it is a number within `range`; else the message that tells the user what `name` must be.
[[nodiscard]] inline Result<double, std::string> number_within(const Json& value, std::string_view name,
                                                               NumberRange range) {
    const auto number = value.as_f64();
    if (number && *number >= range.low && *number <= range.high) return *number;
    return refuse("{} : nombre de {} à {} attendu", name, plain_text(range.low), plain_text(range.high));
}

}  // namespace marl
