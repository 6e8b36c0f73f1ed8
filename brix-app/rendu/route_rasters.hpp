#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marl-base/result.hpp"
#include "marl-geo/route/folder_reader.hpp"

// The rasters that a route.json names, as the 3D preview opens them through the route folder's reader, under its
// own bounds on what it loads. A key that is missing or null gives none.

namespace brix::app {

using namespace marl;

/// A raster left in its file, row after row from the south. Any number of threads may read it.
using RasterDescriptor = geo::RouteRaster;

/// A route.json and the folder that holds it.
using RouteDocument = geo::RouteJson;

/// The file is a regular one, of the size that the entry announces, in the route's folder.
[[nodiscard]] TextResult<std::optional<RasterDescriptor>> open_preview_raster(const RouteDocument& route,
                                                                              std::string_view key, size_t sample_bytes,
                                                                              uint64_t max_samples);

/// Red, green and blue bytes a sample.
[[nodiscard]] TextResult<std::optional<RasterDescriptor>> open_photo_raster(const RouteDocument& route,
                                                                            std::string_view key);
[[nodiscard]] TextResult<std::optional<FloatGrid>> load_height_raster(const RouteDocument& route, std::string_view key);
[[nodiscard]] TextResult<std::optional<ByteGrid>> load_class_raster(const RouteDocument& route, std::string_view key);

}  // namespace brix::app
