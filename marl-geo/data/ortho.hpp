#pragma once

#include <string_view>

#include "marl-base/bytes.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/data/frame.hpp"
#include "marl-geo/data/raster.hpp"

namespace marl::geo {

inline constexpr std::string_view ortho_layer = "ORTHOIMAGERY.ORTHOPHOTOS";

/// The aerial photo of `area`, each pixel centred on its sample.
[[nodiscard]] TextResult<PhotoRaster> fetch_ortho(const GeoContext& context, const LocalFrame& frame,
                                                  const GridArea& area);

/// Three bytes a pixel, northern row first. An image of any other size is refused.
[[nodiscard]] TextResult<Bytes> decode_jpeg_rgb(ByteView jpeg, size_t width, size_t height);

}  // namespace marl::geo
