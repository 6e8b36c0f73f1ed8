#pragma once

#include <optional>

#include "brix-app/rendu/route_rasters.hpp"
#include "marl-base/bytes.hpp"
#include "marl-base/rect.hpp"

// Windows of an aerial photo, which stays in its file: it may hold more than a gigabyte.

namespace brix::app {

/// Red, green and blue, from 0 to 255.
using PhotoColour = Vec3f;

/// Every `stride`-th pixel of a window of a photo, in both directions.
struct PhotoCrop {
    retouche::NodeGrid layer;
    int64_t stride = 1;
    int64_t filter = 1;        ///< A sample is the mean of this many pixels squared; bilinear for 1.
    int64_t first_column = 0;  ///< In strides.
    int64_t first_row = 0;
    int64_t width = 0;
    int64_t height = 0;
    Bytes pixels{};
};

/// What a picture with pixels of `pixel_m` needs to cover `box` and `margin_m` all round. None when that lies off the
/// photo, is too large or cannot be read.
[[nodiscard]] std::optional<PhotoCrop> crop_photo(const RasterDescriptor& layer, double pixel_m, const Rect& box,
                                                  double margin_m);

/// None off the photo. Off the window, its border goes on.
[[nodiscard]] std::optional<PhotoColour> sample_crop(const PhotoCrop& crop, Vec2 point);

}  // namespace brix::app
