/*
 * Encodes an image of 8 bits a channel as a PNG in memory, with libspng writing through a callback
 * that appends to the result.
 */
#include <spng.h>

#include <memory>

#include "marl-base/image.hpp"
#include "marl-base/out.hpp"

namespace marl {

Result<Bytes, std::string> encode_png(const Image& image) {
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> encoder(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    const auto append = [](spng_ctx*, void* out, void* data, size_t size) {
        put_bytes(*static_cast<Bytes*>(out), {static_cast<const uint8_t*>(data), size});
        return 0;
    };
    // 4 channels are written with alpha; other counts are declared as three-channel colour.
    spng_ihdr header{
        .width = static_cast<uint32_t>(image.width),
        .height = static_cast<uint32_t>(image.height),
        .bit_depth = 8,
        .color_type =
            static_cast<uint8_t>(image.channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR),
    };

    Bytes png;
    // The stream keeps the address of `png`, which must stay in place until the encoding ends.
    // Each step runs only if the one before gave 0.
    int error = spng_set_png_stream(encoder.get(), append, &png);
    if (!error) error = spng_set_ihdr(encoder.get(), &header);
    if (!error) {
        // The pixels must already have the layout that the header declares.
        error = spng_encode_image(encoder.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE);
    }
    if (error) return refuse("{}", spng_strerror(error));
    return png;
}

}  // namespace marl
