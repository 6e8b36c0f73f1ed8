/*
 * Cuts a window out of an aerial photo on disk, then answers colour queries from memory.
 * crop_photo derives a stride and a filter from the wanted pixel size and reads the rows it keeps;
 * sample_crop turns a point in metres into a mean or an interpolation of the kept pixels.
 * Coordinates go from metres to pixels of the photo, then to strides from the photo's corner,
 * which crop_pixel shifts to the window.
 */
#include "brix-app/rendu/photo.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace brix::app {
namespace {

constexpr int64_t channels = 3;
constexpr double crop_pixels_per_picture_pixel = 4;
constexpr int64_t max_filter = 6;
constexpr int64_t max_crop_pixels = 1 << 24;

/// Columns or rows of the photo, up to but without `end`.
struct PixelSpan {
    int64_t first = 0;
    int64_t end = 0;

    [[nodiscard]] int64_t size() const { return end - first; }
};

/// `low` and `high` are in pixels of the photo. The span leaves room for the filter, and starts on a stride.
PixelSpan span_around(const PhotoCrop& crop, double low, double high, size_t pixel_count) {
    // With a stride of 4 and a filter of 5, a low of 103.7 gives 103 - 24 = 79, which the return
    // lowers to 76, a multiple of 4. A window off the photo comes out with a size of zero or less,
    // which crop_photo tests.
    const int64_t first = std::max<int64_t>(floor_to<int32_t>(low) - crop.stride * (crop.filter + 1), 0);
    const int64_t end = ceil_to<int32_t>(high) + crop.stride * (crop.filter + 2);
    return {first - first % crop.stride, std::min(end, static_cast<int64_t>(pixel_count))};
}

// The width and height of `crop` must be set before: they size the buffer, and `pixel` advances
// through it unchecked. Each kept row takes one read across the window, from which every stride-th
// pixel is copied.
IoResult<> read_window(const RasterDescriptor& layer, PixelSpan columns, PixelSpan rows, PhotoCrop& crop) {
    crop.pixels.resize(static_cast<size_t>(crop.width * crop.height * channels));
    uint8_t* pixel = crop.pixels.data();
    Bytes line(static_cast<size_t>(columns.size() * channels));
    for (int64_t row = rows.first; row < rows.end; row += crop.stride) {
        const int64_t offset = (row * static_cast<int64_t>(layer.nx) + columns.first) * channels;
        MARL_TRY(layer.file.read_exactly_at(static_cast<uint64_t>(offset), line));
        for (int64_t column = 0; column < columns.size(); column += crop.stride, pixel += channels) {
            std::memcpy(pixel, line.data() + column * channels, channels);
        }
    }
    return {};
}

/// `column` and `row` count strides from the corner of the photo.
PhotoColour crop_pixel(const PhotoCrop& crop, int64_t column, int64_t row) {
    // Clamping lets the filters below overhang the window without tests of their own.
    column = clamp(column - crop.first_column, 0, crop.width - 1);
    row = clamp(row - crop.first_row, 0, crop.height - 1);
    const uint8_t* pixel = crop.pixels.data() + (row * crop.width + column) * channels;
    return {static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2])};
}

PhotoColour interpolate(const PhotoCrop& crop, Vec2 at) {
    const auto column = floor_to<int64_t>(at.x);
    const auto row = floor_to<int64_t>(at.y);
    const Vec2f fraction = narrow(at - Vec2{static_cast<double>(column), static_cast<double>(row)});
    const auto along = [&](int64_t line) {
        return mix(crop_pixel(crop, column, line), crop_pixel(crop, column + 1, line), fraction.x);
    };
    return mix(along(row), along(row + 1), fraction.y);
}

PhotoColour average(const PhotoCrop& crop, Vec2 at) {
    // A filter of 5 at 10.0 starts at 10 - 2 = 8 and takes columns 8 to 12.
    const double reach = static_cast<double>(crop.filter - 1) / 2;
    const auto column = floor_to<int64_t>(at.x - reach);
    const auto row = floor_to<int64_t>(at.y - reach);
    PhotoColour sum;
    for (int64_t j = 0; j < crop.filter; ++j) {
        for (int64_t i = 0; i < crop.filter; ++i) sum += crop_pixel(crop, column + i, row + j);
    }
    return sum / static_cast<float>(square(crop.filter));
}

}  // namespace

std::optional<PhotoCrop> crop_photo(const RasterDescriptor& layer, double pixel_m, const Rect& box, double margin_m) {
    PhotoCrop crop{.layer = retouche::node_grid(layer)};
    const double reduction = pixel_m / layer.step;
    // Picture pixels of 2 m on a photo of 0.2 m make a reduction of 10: stride 2, then filter 5.
    // Below a reduction of 8 the stride stays 1.
    crop.stride = std::max(floor_to<int32_t>(reduction / crop_pixels_per_picture_pixel), 1);
    crop.filter = clamp(round_to<int64_t>(reduction / static_cast<double>(crop.stride)), 1, max_filter);

    const Vec2 low = (box.min - Vec2{layer.x0 + margin_m, layer.y0 + margin_m}) / layer.step;
    const Vec2 high = (box.max - Vec2{layer.x0 - margin_m, layer.y0 - margin_m}) / layer.step;
    const PixelSpan columns = span_around(crop, low.x, high.x, layer.nx);
    const PixelSpan rows = span_around(crop, low.y, high.y, layer.ny);
    if (columns.size() <= 0 || rows.size() <= 0) return std::nullopt;
    // Tested before the buffer is allocated; at three bytes a pixel, the limit amounts to 48 MiB.
    if (columns.size() * rows.size() / square(crop.stride) > max_crop_pixels) return std::nullopt;

    // Exact, since span_around starts on a multiple of the stride.
    crop.first_column = columns.first / crop.stride;
    crop.first_row = rows.first / crop.stride;
    // Rounded up to match the loops of read_window: 153 columns at a stride of 4 give 39.
    crop.width = div_ceil(columns.size(), crop.stride);
    crop.height = div_ceil(rows.size(), crop.stride);
    if (!read_window(layer, columns, rows, crop)) return std::nullopt;
    return crop;
}

std::optional<PhotoColour> sample_crop(const PhotoCrop& crop, Vec2 point) {
    const retouche::NodeGrid& layer = crop.layer;
    const Vec2 pixel = (point - Vec2{layer.x0, layer.y0}) / layer.step;
    // Pixels are centred on whole coordinates, so the photo reaches half a pixel past its first
    // and last ones.
    const auto within = [](double at, size_t count) { return at >= -0.5 && at <= static_cast<double>(count) - 0.5; };
    if (!within(pixel.x, layer.nx) || !within(pixel.y, layer.ny)) return std::nullopt;
    const Vec2 at = pixel / static_cast<double>(crop.stride);
    return crop.filter == 1 ? interpolate(crop, at) : average(crop, at);
}

}  // namespace brix::app
