#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace marl {

inline constexpr double pi = std::numbers::pi;
inline constexpr double infinity = std::numeric_limits<double>::infinity();

/// Float to integer: towards zero, saturating, and 0 for NaN. A bare cast is undefined out of range.
template <std::integral Int, std::floating_point Float>
[[nodiscard]] constexpr Int to_int(Float value) {
    using Limits = std::numeric_limits<Int>;
    if (value != value) return 0;
    if (value <= static_cast<Float>(Limits::min())) return Limits::min();
    if (value >= static_cast<Float>(Limits::max())) return Limits::max();
    return static_cast<Int>(value);
}

/// `to_int` after rounding half away from zero, down, or up.
template <std::integral Int, std::floating_point Float>
[[nodiscard]] Int round_to(Float value) {
    return to_int<Int>(std::round(value));
}
template <std::integral Int, std::floating_point Float>
[[nodiscard]] Int floor_to(Float value) {
    return to_int<Int>(std::floor(value));
}
template <std::integral Int, std::floating_point Float>
[[nodiscard]] Int ceil_to(Float value) {
    return to_int<Int>(std::ceil(value));
}

/// Minimum and maximum that ignore a NaN, as std::fmin and std::fmax do, but inline.
template <std::floating_point Float>
[[nodiscard]] constexpr Float min_of(Float a, std::type_identity_t<Float> b) {
    return b < a || a != a ? b : a;
}
template <std::floating_point Float>
[[nodiscard]] constexpr Float max_of(Float a, std::type_identity_t<Float> b) {
    return b > a || a != a ? b : a;
}

/// A NaN passes through. Unlike std::clamp, crossed bounds are defined: `high` wins.
template <class T>
[[nodiscard]] constexpr T clamp(T value, std::type_identity_t<T> low, std::type_identity_t<T> high) {
    const T raised = value < low ? low : value;
    return raised > high ? high : raised;
}

/// a + (b − a)·t, exactly as written; std::lerp rounds differently.
template <class T, std::floating_point Float>
[[nodiscard]] constexpr T mix(T a, T b, Float t) {
    return a + (b - a) * t;
}

/// 0 up to t = 0, 1 from t = 1, and t²(3 − 2t) between.
template <std::floating_point Float>
[[nodiscard]] constexpr Float smoothstep(Float t) {
    t = clamp(t, 0, 1);
    return t * t * (3 - 2 * t);
}

template <class T>
[[nodiscard]] constexpr T square(T value) {
    return value * value;
}

[[nodiscard]] constexpr double to_radians(double degrees) { return degrees * (pi / 180); }
[[nodiscard]] constexpr double to_degrees(double radians) { return radians * (180 / pi); }

/// The remainder in [0, modulus], for a positive modulus.
[[nodiscard]] inline double rem_euclid(double value, double modulus) {
    const double remainder = std::fmod(value, modulus);
    return remainder < 0 ? remainder + modulus : remainder;
}

template <std::integral Int>
[[nodiscard]] constexpr Int div_ceil(Int value, std::type_identity_t<Int> divisor) {
    return value / divisor + (value % divisor > 0 ? 1 : 0);
}

template <std::integral Int>
[[nodiscard]] constexpr Int align_up(Int value, std::type_identity_t<Int> alignment) {
    return div_ceil(value, alignment) * alignment;
}

/// The IEEE total order, for sorting on floats: −NaN < −inf < … < −0 < +0 < … < +inf < NaN.
[[nodiscard]] constexpr bool total_less(double a, double b) {
    const auto key = [](double value) {
        const auto bits = std::bit_cast<int64_t>(value);
        return bits < 0 ? bits ^ INT64_MAX : bits;
    };
    return key(a) < key(b);
}

}  // namespace marl
