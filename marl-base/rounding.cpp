#include "marl-base/rounding.hpp"

#include <charconv>
#include <iterator>

#include "marl-base/number.hpp"

namespace marl {

double round_decimals(double value, int decimals) {
    char text[336];  // a sign, 309 digits, the point and the decimals
    const char* end = std::to_chars(text, std::end(text), value, std::chars_format::fixed, decimals).ptr;
    return parse_f64({text, end}).value_or(value);
}

}  // namespace marl
