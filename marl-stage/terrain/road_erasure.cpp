/*
 * Paints the verge's colour over pixels near the axis that stand out as brighter than it. For each
 * side in turn, rays leave the axis at regular stations: a first pass sums the photo's colours in
 * a band beyond the road along each ray, and a second compares the pixels nearer the axis with the
 * mean of the bands around that station. Measurements come from the untouched photo and results go
 * to a copy, so neither the order of the sides nor overlapping rays change what is measured.
 */
#include "marl-stage/terrain/road_erasure.hpp"

#include <algorithm>
#include <array>

#include "marl-base/grid_cell.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/terrain/pixel.hpp"

namespace marl::stage {
namespace {

constexpr double road_reach_m = 6.0;
constexpr double verge_from_m = 7.5;
constexpr double verge_to_m = 9.0;
constexpr double verge_window_m = 3.0;
// On the 0 to 255 scale of `brightness`: beside a verge of 100, a pixel is painted only above 112.
constexpr double min_extra_brightness = 12;
/// Finer than any aerial photo. It bounds the work when a route folder claims tiny pixels.
constexpr double min_pitch_m = 0.05;

/// A line that leaves the axis at right angles.
struct Ray {
    Vec2 origin;
    Vec2 direction;

    [[nodiscard]] std::optional<size_t> pixel_at(const ByteGrid& photo, double distance) const {
        return nearest_cell(photo, origin + direction * distance);
    }
};

double brightness(const uint8_t* rgb) { return (rgb[0] + rgb[1] + rgb[2]) / 3.0; }

ColourSum verge_colours(const ByteGrid& photo, const Ray& ray, double pitch) {
    ColourSum sum;
    for (double distance = verge_from_m; distance <= verge_to_m; distance += pitch) {
        if (const auto pixel = ray.pixel_at(photo, distance)) sum.add(&photo.cells[3 * *pixel]);
    }
    return sum;
}

/// `side` is 1 for the left and -1 for the right. The axis itself counts as the left.
void erase_side(const ByteGrid& photo, const Axis& axis, double side, ByteGrid& erased) {
    const double pitch = max_of(photo.step, min_pitch_m);
    // Half a pixel, along the axis and along each ray, so that few pixels fall between samples. A
    // pixel met again is simply tested again.
    const double stride = pitch / 2;
    std::vector<Ray> rays;
    std::vector<ColourSum> verges;
    for (size_t k = 0; k <= floor_to<size_t>(axis.main_length / stride); ++k) {
        const AxisSample station = axis.sample(static_cast<double>(k) * stride);
        rays.push_back({station.position, left_of(station.tangent) * side});
        verges.push_back(verge_colours(photo, rays.back(), pitch));
    }

    // Counted in rays to either side: a pitch of 0.5 m gives a stride of 0.25 m and a window of
    // 12, so up to 25 bands are pooled.
    const auto window = floor_to<size_t>(verge_window_m / stride);
    for (size_t k = 0; k < rays.size(); ++k) {
        ColourSum around;
        // The `min` keeps the unsigned start from wrapping below zero: with k = 5 and a window of
        // 12, the sum runs from ray 0 to ray 17.
        for (size_t i = k - std::min(k, window); i < std::min(k + window + 1, rays.size()); ++i) around.add(verges[i]);
        // No band here meets the photo, so there is no colour to paint with and the pixels stay.
        if (around.count == 0) continue;
        const std::array verge{round_to_byte(around.mean(0)), round_to_byte(around.mean(1)),
                               round_to_byte(around.mean(2))};
        const double threshold = brightness(verge.data()) + min_extra_brightness;
        for (double distance = side < 0 ? stride : 0; distance <= road_reach_m; distance += stride) {
            const auto pixel = rays[k].pixel_at(photo, distance);
            if (pixel && brightness(&photo.cells[3 * *pixel]) > threshold) {
                std::ranges::copy(verge, &erased.cells[3 * *pixel]);
            }
        }
    }
}

}  // namespace

ByteGrid erase_road_from_photo(const ByteGrid& photo, const Axis& axis) {
    ByteGrid erased = photo;
    for (const double side : {-1.0, 1.0}) erase_side(photo, axis, side, erased);
    return erased;
}

}  // namespace marl::stage
