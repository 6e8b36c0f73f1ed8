/*
 * Builds an aerial photo raster by cutting the grid into blocks no larger than max_block_side,
 * fetching each as a JPEG and copying its pixels into place. Images start with their northern row
 * and the raster with its southern one, so rows are flipped on the way. One failed block fails the
 * whole photo.
 */
#include "marl-geo/data/ortho.hpp"

#include <algorithm>
#include <cstring>

#include "marl-base/image.hpp"
#include "marl-geo/data/fetch.hpp"

namespace marl::geo {
namespace {

/// The headers of a JPEG outweigh the pixels of a tiny block.
constexpr uint64_t header_allowance_bytes = 65'536;

// Blocks on the eastern and northern edges shrink to the samples that are left.
MapBlock block_at(const LocalFrame& frame, const GridArea& area, size_t left, size_t bottom) {
    const size_t width = std::min(max_block_side, area.nx - left);
    const size_t height = std::min(max_block_side, area.ny - bottom);
    // Samples are pixel centres, but the box must reach the pixel edges, hence the half step. With
    // x0 = 0, a step of 2 and four samples at 0, 2, 4 and 6, the box runs from −1 to 7.
    const auto corner = [&](size_t i, size_t j) {
        return Vec2{area.x0 + (static_cast<double>(i) - 0.5) * area.step,
                    area.y0 + (static_cast<double>(j) - 0.5) * area.step};
    };
    return {.layer = ortho_layer,
            .box = frame.to_box(corner(left, bottom), corner(left + width, bottom + height)),
            .width = width,
            .height = height,
            .format = "image/jpeg",
            .cache_namespace = "ign",
            .cache_extension = "jpg",
            .max_bytes = width * height * sizeof(PhotoCell) + header_allowance_bytes};
}

}  // namespace

TextResult<PhotoRaster> fetch_ortho(const GeoContext& context, const LocalFrame& frame, const GridArea& area) {
    // Comes before the raster is filled, so an oversized grid is refused before its memory is
    // claimed.
    if (area.exceeds(max_raster_cells)) return refuse("grille trop grande");
    PhotoRaster photo = PhotoRaster::filled(area);
    for (size_t bottom = 0; bottom < area.ny; bottom += max_block_side) {
        for (size_t left = 0; left < area.nx; left += max_block_side) {
            const MapBlock block = block_at(frame, area, left, bottom);
            MARL_TRY(fetch_map_block(context, block, [&](ByteView body) -> TextResult<> {
                MARL_TRY(const Bytes pixels, decode_jpeg_rgb(body, block.width, block.height));
                const size_t row_bytes = block.width * sizeof(PhotoCell);
                for (size_t row = 0; row < block.height; ++row) {
                    // For a block of height 4 with `bottom` 10, image row 0 lands in raster row 13
                    // and row 3 in row 10.
                    std::memcpy(&photo.at(left, bottom + block.height - 1 - row), &pixels[row * row_bytes], row_bytes);
                }
                return {};
            }));
        }
    }
    return photo;
}

TextResult<Bytes> decode_jpeg_rgb(ByteView jpeg, size_t width, size_t height) {
    if (width > max_block_side || height > max_block_side) return refuse("bloc trop grand");
    auto image = decode_jpeg(jpeg, width, height);
    if (!image && image.error() == jpeg_without_size) return refuse("JPEG sans dimensions");
    if (!image) return refuse("JPEG illisible : {}", image.error());
    // The copy loop in fetch_ortho reads width × height pixels without checking again, so a
    // smaller image must not get through.
    if (image->width != width || image->height != height) {
        return refuse("image de {} × {} au lieu de {} × {}", image->width, image->height, width, height);
    }
    return std::move(image->pixels);
}

}  // namespace marl::geo
