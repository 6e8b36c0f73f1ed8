/*
 * Opens or loads the rasters that a route.json names, with a limit on samples for each kind of
 * use, and turns the reader's errors into plain text.
 */
#include "brix-app/rendu/route_rasters.hpp"

namespace brix::app {
namespace {

// These samples are held in memory: at most 256 MiB for a grid of floats and 64 MiB for one of
// bytes.
constexpr uint64_t max_loaded_samples = 1 << 26;
constexpr uint64_t max_photo_samples = 1 << 29;

// Only the error changes. A raster that is not there passes through as a success without a value.
template <class T>
TextResult<T> with_text(Result<T> result) {
    if (!result) return std::unexpected(result.error().text());
    return *std::move(result);
}

}  // namespace

TextResult<std::optional<RasterDescriptor>> open_preview_raster(const RouteDocument& route, std::string_view key,
                                                                size_t sample_bytes, uint64_t max_samples) {
    return with_text(geo::open_route_raster(route, key, sample_bytes, max_samples));
}

TextResult<std::optional<RasterDescriptor>> open_photo_raster(const RouteDocument& route, std::string_view key) {
    return with_text(geo::open_route_raster(route, key, 3, max_photo_samples));
}

TextResult<std::optional<FloatGrid>> load_height_raster(const RouteDocument& route, std::string_view key) {
    return with_text(geo::read_route_raster<float>(route, key, 1, max_loaded_samples));
}

TextResult<std::optional<ByteGrid>> load_class_raster(const RouteDocument& route, std::string_view key) {
    return with_text(geo::read_route_raster<uint8_t>(route, key, 1, max_loaded_samples));
}

}  // namespace brix::app
