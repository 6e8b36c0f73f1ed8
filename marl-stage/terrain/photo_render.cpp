/*
 * Renders square pictures of the ground by walking the texels of a game rectangle, turning each
 * into a stage point and asking for its colour or normal. The colour and normal textures share one
 * row-by-row renderer and differ only in how they paint a row. The virtual texture is laid out by
 * its own builder, which gets the photo lookup as a callback.
 */
#include "marl-stage/terrain/photo_render.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/terrain/pixel.hpp"
#include "marl-stage/terrain/stage_points.hpp"

namespace marl::stage {
namespace {

// The longer side decides: 204,800 cm over 2048 texels is 1 m per texel.
double texel_size_m(const GameRect& area, size_t size) {
    const Vec2 sides = area.max - area.min;
    return max_of(sides.x, sides.y) / cm_per_m / static_cast<double>(size);
}

/// `paint_row(points, texels)` gives the RGBA at the stage points of one row.
template <class PaintRow>
uasset::MipLevel render(const GamePlacement& placement, const GameRect& area, size_t size, const PaintRow& paint_row) {
    const StagePoints to_stage(placement);
    const Vec2 sides = area.max - area.min;
    // The middle of a texel, hence the half.
    const auto fraction = [&](size_t i) { return (static_cast<double>(i) + 0.5) / static_cast<double>(size); };
    uasset::MipLevel picture{size, Bytes(4 * size * size)};
    // Each row has its own buffers and its own part of the picture, so rows need no lock, but
    // `paint_row` must bear being called from several threads at once.
    parallel_for(size, [&](size_t row) {
        // Row 0 lies at the largest x, and x falls from row to row.
        const double game_x = area.max.x - fraction(row) * sides.x;
        std::vector<Vec2> points(size);
        for (size_t column = 0; column < size; ++column)
            points[column] = to_stage({game_x, area.min.y + fraction(column) * sides.y});
        std::vector<uint32_t> texels(size);
        paint_row(points, texels);
        std::ranges::copy(raw_bytes(texels), &picture.pixels[4 * row * size]);
    });
    return picture;
}

/// One-sided at the edge of the known ground, and flat beyond it.
double slope_along(const HeightSource& height, Vec2 point, Vec2 direction, double step) {
    // `direction` must have length 1 for `step` to be a distance in metres.
    const auto height_at = [&](double distance) {
        const Vec2 place = point + direction * distance;
        return height(place.x, place.y);
    };
    const double ahead = height_at(step);
    const double behind = height_at(-step);
    if (std::isfinite(ahead) && std::isfinite(behind)) return (ahead - behind) / (2 * step);
    // With one side unknown, the height at the point itself takes its place. If that is unknown
    // too, the rise is NaN and the slope 0.
    const double rise = std::isfinite(ahead) ? ahead - height_at(0) : height_at(0) - behind;
    return std::isfinite(rise) ? rise / step : 0;
}

// -1 gives 0, 0 gives 128 and 1 gives 255.
uint8_t signed_to_byte(double value) { return round_to_byte((value + 1) * 127.5); }

}  // namespace

uasset::MipLevel render_colour_texture(const OrthoPyramid& pyramid, const GamePlacement& placement,
                                       const GameRect& area, size_t size) {
    const double footprint = texel_size_m(area, size);
    return render(placement, area, size, [&](std::span<const Vec2> points, std::span<uint32_t> texels) {
        pyramid.sample(points, footprint, texels);
    });
}

uasset::MipLevel render_normal_texture(const HeightSource& height, double min_step_m, const GamePlacement& placement,
                                       const GameRect& area, size_t size) {
    // Half a texel each way, so that the slope spans one whole texel unless the minimum is larger.
    const double step = max_of(texel_size_m(area, size) / 2, min_step_m);
    const StagePoints axes(placement);
    const auto normal_at = [&](Vec2 point) {
        // The normal of a height field, in stage axes. Flat ground gives (0, 0, 1), stored as 128,
        // 128, 255.
        const Vec3 up{-slope_along(height, point, {1, 0}, step), -slope_along(height, point, {0, 1}, step), 1};
        const Vec3 normal = up / length(up);
        // The columns run along the game's y and the rows against its x, hence the minus sign.
        return pack_rgba(signed_to_byte(dot(axes.game_y, normal.xy())), signed_to_byte(-dot(axes.game_x, normal.xy())),
                         signed_to_byte(normal.z), 255);
    };
    return render(placement, area, size, [&](std::span<const Vec2> points, std::span<uint32_t> texels) {
        std::ranges::transform(points, texels.begin(), normal_at);
    });
}

uasset::StreamedVt render_virtual_texture(const OrthoPyramid& pyramid, const GamePlacement& placement,
                                          const GameRect& area, size_t size) {
    return uasset::build_ground_colour_vt(
        {area.min.x, area.min.y, area.max.x, area.max.y, placement.origin_x, placement.origin_y, placement.yaw},
        std::bind_front(&OrthoPyramid::sample, &pyramid), size);
}

}  // namespace marl::stage
