/*
 * Draws antialiased shapes by measuring how far each pixel centre lies from them. A shape gives
 * its box and a distance function to Coverage::cover, which keeps a value per pixel; Canvas then
 * blends a paint through that coverage. Colours stay premultiplied until to_rgba8 divides the
 * alpha out.
 */
#include "marl-stage/terrain/canvas.hpp"

#include <algorithm>

#include "marl-base/segment.hpp"
#include "marl-retouche/shapes.hpp"
#include "marl-stage/terrain/pixel.hpp"

namespace marl::stage {
namespace {

Rect box_of(std::span<const Vec2> points) {
    Rect box;
    for (const Vec2 point : points) box.include(point);
    return box;
}

}  // namespace

void Coverage::cover(const Rect& box, double radius, const std::function<double(Vec2)>& distance) {
    const size_t right = std::min(floor_to<size_t>(box.max.x + radius + 2), width_);
    const size_t bottom = std::min(floor_to<size_t>(box.max.y + radius + 2), height_);
    for (size_t y = floor_to<size_t>(box.min.y - radius - 1); y < bottom; ++y) {
        for (size_t x = floor_to<size_t>(box.min.x - radius - 1); x < right; ++x) {
            const Vec2 centre{static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5};
            float& value = values_[y * width_ + x];
            // Coverage falls from 1 to 0 across one pixel centred on the radius: for a radius of
            // 2, a centre 1.5 away gets 1, 2 away 0.5 and 2.5 away 0.
            value = max_of(value, static_cast<float>(clamp(radius + 0.5 - distance(centre), 0, 1)));
        }
    }
}

void Coverage::draw_segment(Vec2 from, Vec2 to, double half_width) {
    cover(box_of(std::array{from, to}), half_width, [&](Vec2 point) { return distance_to_segment(point, from, to); });
}

void Coverage::draw_line(std::span<const Vec2> points, double half_width) {
    // Neighbouring segments share a point, and taking the maximum keeps the joint no denser than
    // the rest. Fewer than two points draw nothing.
    for (size_t i = 1; i < points.size(); ++i) draw_segment(points[i - 1], points[i], half_width);
}

void Coverage::fill_quad(const std::array<Vec2, 4>& corners, double growth) {
    cover(box_of(corners), growth, [&](Vec2 point) {
        double nearest = infinity;
        for (size_t i = 0; i < corners.size(); ++i) {
            nearest = min_of(nearest, distance_to_segment(point, corners[i], corners[(i + 1) % corners.size()]));
        }
        // Negative inside, so the interior is covered in full however far it is from the outline,
        // and growth moves the outline outwards.
        return retouche::polygon_contains(corners, point) ? -nearest : nearest;
    });
}

void Canvas::blend(size_t x, size_t y, const Paint& paint, float opacity) {
    if (opacity <= 0) return;
    Paint& pixel = pixels_[y * width_ + x];
    // Mixes alpha like the colours, so at opacity 1 the paint replaces the pixel, even a
    // translucent paint.
    for (size_t c = 0; c < pixel.size(); ++c) pixel[c] = (1 - opacity) * pixel[c] + opacity * paint[c];
}

void Canvas::fill(const Coverage& coverage, const Paint& paint, float opacity) {
    for (size_t y = 0; y < height_; ++y) {
        // The coverage must be of the canvas's size, as new_coverage makes it: at() checks no
        // bounds.
        for (size_t x = 0; x < width_; ++x) blend(x, y, paint, opacity * coverage.at(x, y));
    }
}

Image Canvas::to_rgba8() const {
    Image image{width_, height_, 4, Bytes(4 * pixels_.size())};
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const float alpha = pixels_[i][3];
        // Also avoids a division by zero.
        if (alpha <= 0) continue;
        for (size_t c = 0; c < 3; ++c) image.pixels[4 * i + c] = round_to_byte(pixels_[i][c] / alpha * 255);
        image.pixels[4 * i + 3] = round_to_byte(alpha * 255);
    }
    return image;
}

}  // namespace marl::stage
