/*
 * Writes floats as their shortest round-trip text and reads numbers back. The float writers take
 * sign, digits and exponent from `std::to_chars` in `shortest_decimal`, then lay them out by
 * position or with an exponent. Values that are not finite must be turned aside first, because
 * their text has no 'e' to stop at. The conversions between float and double go through text as
 * well, and the parsers share one template that must consume the whole input.
 */
#include "marl-base/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace marl {
namespace {

/// A finite value as sign × d.ddd × 10^exponent.
struct Decimal {
    std::string sign;
    // The significant digits without the point: 1250 gives "125" with exponent 3, and zero gives
    // "0" with exponent 0.
    std::string digits;
    int exponent = 0;
};

template <class Float>
Decimal shortest_decimal(Float value) {
    // Zero-filled, with the last byte kept from `to_chars`, so that `strtol` below finds an end
    // after the exponent.
    char buffer[32] = {};
    std::to_chars(buffer, buffer + sizeof buffer - 1, std::abs(value), std::chars_format::scientific);
    Decimal decimal{.sign = std::signbit(value) ? "-" : ""};
    const char* at = buffer;
    for (; *at != 'e'; ++at) {
        if (*at != '.') decimal.digits += *at;
    }
    decimal.exponent = static_cast<int>(std::strtol(at + 1, nullptr, 10));
    return decimal;
}

std::string positional(const Decimal& decimal, std::string_view empty_fraction) {
    const auto& [sign, digits, exponent] = decimal;
    // 0.05 has the digit "5" and exponent -2, so one zero goes between the point and the digit.
    if (exponent < 0) return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    // Digits before the point: 12.5 has "125" and exponent 1, so it splits after two. 1000000 has
    // "1" and exponent 6, so six zeros are appended.
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() > whole) return sign + digits.substr(0, whole) + '.' + digits.substr(whole);
    return (sign + digits).append(whole - digits.size(), '0').append(empty_fraction);
}

std::string with_fraction_or_exponent(const Decimal& decimal, int lowest_positional_exponent) {
    const auto& [sign, digits, exponent] = decimal;
    // 1.5e-5 keeps its exponent with a lowest of -4, but becomes 0.000015 with the -5 that
    // `json_text` passes.
    if (exponent >= lowest_positional_exponent && exponent < 16) return positional(decimal, ".0");
    return sign + digits[0] + (digits.size() > 1 ? "." : "") + digits.substr(1) + 'e' + std::to_string(exponent);
}

std::string non_finite_text(double value) { return std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf"; }

template <class Float>
std::string plain_form(Float value) {
    return std::isfinite(value) ? positional(shortest_decimal(value), "") : non_finite_text(value);
}

template <class Float>
std::string debug_form(Float value) {
    return std::isfinite(value) ? with_fraction_or_exponent(shortest_decimal(value), -4) : non_finite_text(value);
}

template <class To, class From>
To convert_through_text(From value) {
    char buffer[32];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    To result = 0;
    // `from_chars` leaves `result` untouched when the value is out of range for `To`, so the cast
    // supplies the value then.
    return std::from_chars(buffer, end, result).ec == std::errc() ? result : static_cast<To>(value);
}

template <class Number>
std::optional<Number> parse(std::string_view text) {
    // `from_chars` takes no leading "+", so one is dropped here. "+-5" keeps its plus and is
    // therefore refused, as is "++5".
    if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size() || text.ends_with(')')) return std::nullopt;  // "nan(...)" is C's own
    if constexpr (std::is_floating_point_v<Number>) {
        // `from_chars` reports overflow and underflow alike without storing a value; `strtod`
        // tells them apart, giving an infinity for 1e999 and zero for 1e-999.
        if (error == std::errc::result_out_of_range) return std::strtod(std::string(text).c_str(), nullptr);
    }
    return error == std::errc() ? std::optional(value) : std::nullopt;
}

}  // namespace

std::string plain_text(double value) { return plain_form(value); }
std::string plain_text(float value) { return plain_form(value); }
std::string debug_text(double value) { return debug_form(value); }
std::string debug_text(float value) { return debug_form(value); }

std::string json_text(double value) {
    return std::isfinite(value) ? with_fraction_or_exponent(shortest_decimal(value), -5) : "null";
}

double widen_through_text(float value) { return convert_through_text<double>(value); }
float narrow_through_text(double value) { return convert_through_text<float>(value); }

std::optional<uint32_t> parse_u32(std::string_view text) { return parse<uint32_t>(text); }
std::optional<uint64_t> parse_u64(std::string_view text) { return parse<uint64_t>(text); }
std::optional<int64_t> parse_i64(std::string_view text) { return parse<int64_t>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse<double>(text); }

}  // namespace marl
