/*
 * Gives two- and three-component vectors of a chosen number type, with component-wise arithmetic
 * and the products and lengths built on it. The compound assignments go through the plain
 * operators, so each formula stands once. The double and float forms do not mix: passing from one
 * to the other takes an explicit `widen` or `narrow`.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "marl-base/hypotenuse.hpp"

namespace marl {

template <class T>
struct Vector2 {
    T x = 0;
    T y = 0;

    // Exact, component by component: 0 equals -0, and a vector that holds a NaN does not equal
    // even itself.
    bool operator==(const Vector2&) const = default;
    // The index is not checked: 0 gives `x` and whatever else gives `y`, so callers keep to 0 and
    // 1.
    constexpr T& operator[](size_t axis) { return axis == 0 ? x : y; }
    constexpr T operator[](size_t axis) const { return axis == 0 ? x : y; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator+(Vector2 v) const { return {x + v.x, y + v.y}; }
    constexpr Vector2 operator-(Vector2 v) const { return {x - v.x, y - v.y}; }
    constexpr Vector2 operator*(T k) const { return {x * k, y * k}; }
    constexpr Vector2 operator/(T k) const { return {x / k, y / k}; }
    constexpr Vector2& operator+=(Vector2 v) { return *this = *this + v; }
    constexpr Vector2& operator-=(Vector2 v) { return *this = *this - v; }
    friend constexpr Vector2 operator*(T k, Vector2 v) { return v * k; }
};

template <class T>
struct Vector3 {
    T x = 0;
    T y = 0;
    T z = 0;

    bool operator==(const Vector3&) const = default;
    constexpr T& operator[](size_t axis) { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr T operator[](size_t axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator+(Vector3 v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Vector3 operator-(Vector3 v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vector3 operator*(T k) const { return {x * k, y * k, z * k}; }
    constexpr Vector3 operator/(T k) const { return {x / k, y / k, z / k}; }
    constexpr Vector3& operator+=(Vector3 v) { return *this = *this + v; }
    constexpr Vector3& operator-=(Vector3 v) { return *this = *this - v; }
    friend constexpr Vector3 operator*(T k, Vector3 v) { return v * k; }

    [[nodiscard]] constexpr Vector2<T> xy() const { return {x, y}; }
};

using Vec2 = Vector2<double>;
using Vec3 = Vector3<double>;
using Vec2f = Vector2<float>;
using Vec3f = Vector3<float>;

[[nodiscard]] constexpr Vec2 widen(Vec2f v) { return {v.x, v.y}; }
[[nodiscard]] constexpr Vec3 widen(Vec3f v) { return {v.x, v.y, v.z}; }
// Rounds each component to a float, which holds whole numbers exactly only up to 2^24: 16,777,217
// becomes 16,777,216.
[[nodiscard]] constexpr Vec2f narrow(Vec2 v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }
[[nodiscard]] constexpr Vec3f narrow(Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

template <class T>
[[nodiscard]] constexpr T dot(Vector2<T> a, Vector2<T> b) {
    return a.x * b.x + a.y * b.y;
}
template <class T>
[[nodiscard]] constexpr T dot(Vector3<T> a, Vector3<T> b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

/// Positive when `b` lies counter-clockwise of `a`.
template <class T>
[[nodiscard]] constexpr T cross(Vector2<T> a, Vector2<T> b) {
    // (1, 0) and (0, 1) give 1 · 1 - 0 · 0 = 1; swapping them gives -1, and parallel vectors give
    // 0.
    return a.x * b.y - a.y * b.x;
}
template <class T>
[[nodiscard]] constexpr Vector3<T> cross(Vector3<T> a, Vector3<T> b) {
    // Right-handed: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/// `v` turned a quarter counter-clockwise.
template <class T>
[[nodiscard]] constexpr Vector2<T> left_of(Vector2<T> v) {
    return {-v.y, v.x};
}

/// √(v·v), which can differ from std::hypot in the last bit.
template <class Vector>
[[nodiscard]] auto length(Vector v) -> decltype(dot(v, v)) {
    // The squares can overflow where the length itself would fit: a double component of 1e200
    // gives infinity here, but not in `hypot`.
    return std::sqrt(dot(v, v));
}

/// The hypotenuse of the two components, as std::hypot gives it.
template <class T>
[[nodiscard]] T hypot(Vector2<T> v) {
    if constexpr (std::is_same_v<T, double>) {
        // Only doubles take this path; the choice is made at compile time.
        return hypotenuse(v.x, v.y);
    } else {
        return std::hypot(v.x, v.y);
    }
}

}  // namespace marl
