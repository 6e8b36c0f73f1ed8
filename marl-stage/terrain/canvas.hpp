#pragma once

// Antialiased drawing for the menu's pictures. x runs right and y down; pixel (i, j) has its centre at (i + ½, j + ½).

#include <array>
#include <functional>
#include <span>

#include "marl-base/image.hpp"
#include "marl-base/rect.hpp"

namespace marl::stage {

/// Red, green, blue and alpha from 0 to 1, the first three multiplied by the last.
using Paint = std::array<float, 4>;

/// How much of each pixel some shapes cover, from 0 to 1. Where they overlap, the most that any of them does.
class Coverage {
public:
    Coverage(size_t width, size_t height) : width_{width}, height_{height}, values_(width * height) {}

    /// Covers what lies within `radius` of a shape, given the box of the shape and the distance to it.
    void cover(const Rect& box, double radius, const std::function<double(Vec2)>& distance);

    /// With round ends: from a point to itself, a disc.
    void draw_segment(Vec2 from, Vec2 to, double half_width);
    void draw_line(std::span<const Vec2> points, double half_width);
    void fill_quad(const std::array<Vec2, 4>& corners, double growth);

    [[nodiscard]] float at(size_t x, size_t y) const { return values_[y * width_ + x]; }

private:
    size_t width_;
    size_t height_;
    std::vector<float> values_;
};

/// Transparent at first.
class Canvas {
public:
    Canvas(size_t width, size_t height) : width_{width}, height_{height}, pixels_(width * height) {}

    [[nodiscard]] Coverage new_coverage() const { return {width_, height_}; }

    void blend(size_t x, size_t y, const Paint& paint, float opacity);
    void fill(const Coverage& coverage, const Paint& paint, float opacity = 1);

    /// With straight alpha.
    [[nodiscard]] Image to_rgba8() const;

private:
    size_t width_;
    size_t height_;
    std::vector<Paint> pixels_;
};

}  // namespace marl::stage
