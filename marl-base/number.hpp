#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers to text and back. Each float form has the fewest digits that read back to the same value.

namespace marl {

/// Never an exponent, no ".0": 3, 0.5, 1000000, NaN, inf.
[[nodiscard]] std::string plain_text(double value);
[[nodiscard]] std::string plain_text(float value);

/// Always a fraction or an exponent, the latter below 1e-4 and from 1e16: 3.0, 1.5e-5, 1e16, NaN, inf.
[[nodiscard]] std::string debug_text(double value);
[[nodiscard]] std::string debug_text(float value);

/// As `debug_text`, but the exponent starts below 1e-5 and what is not finite is null.
[[nodiscard]] std::string json_text(double value);

/// The double that has the same shortest text as `value`: 0.1f gives 0.1.
[[nodiscard]] double widen_through_text(float value);
/// The inverse, which gives back every finite float bit for bit. Too large a value gives an infinity.
[[nodiscard]] float narrow_through_text(double value);

/// The whole text as a decimal number, with an optional leading "+" and no white space.
/// Integers out of range are refused; floats take exponents, "inf" and "NaN", and overflow to an infinity.
[[nodiscard]] std::optional<uint32_t> parse_u32(std::string_view text);
[[nodiscard]] std::optional<uint64_t> parse_u64(std::string_view text);
[[nodiscard]] std::optional<int64_t> parse_i64(std::string_view text);
[[nodiscard]] std::optional<double> parse_f64(std::string_view text);

}  // namespace marl
