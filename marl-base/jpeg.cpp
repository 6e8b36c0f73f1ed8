// jpeglib.h expects FILE to be declared already.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "marl-base/image.hpp"

namespace marl {
namespace {

/// The library's error handler must not return, so its failures travel as this exception, up to this file only.
struct JpegFailure : std::runtime_error {
    JpegFailure(const char* message, int code) : runtime_error(message), code(code) {}
    // Kept beside the text so that `decode_jpeg` can tell the errors about a missing picture size
    // from the others.
    int code;
};

// Formats the codec's current error into a local buffer; the exception copies the text, so it
// outlives both the buffer and the codec.
[[noreturn]] void throw_failure(j_common_ptr codec) {
    char message[JMSG_LENGTH_MAX];
    codec->err->format_message(codec, message);
    throw JpegFailure(message, codec->err->msg_code);
}

/// The library only warns about missing data, and fills the rest of the picture with grey.
void refuse_missing_data(j_common_ptr codec, int /*level*/) {
    // The hook receives all warnings and trace messages. The ones not named here are dropped
    // without being counted, so decoding goes on after them.
    if (codec->err->msg_code == JWRN_JPEG_EOF || codec->err->msg_code == JWRN_HIT_MARKER) throw_failure(codec);
}

template <class State>
struct Codec : State {
    // Lives inside the codec, which points to it through `err`; a copy would still point into the
    // original, hence no copying.
    jpeg_error_mgr errors{};

    // `err` must be set before the create call, which may already report an error through it. The
    // zeroed state lets the destructor run even when creation failed.
    Codec() : State{} {
        this->err = jpeg_std_error(&errors);
        errors.error_exit = throw_failure;
        errors.emit_message = refuse_missing_data;
    }
    Codec(const Codec&) = delete;
    ~Codec() { jpeg_destroy(reinterpret_cast<j_common_ptr>(static_cast<State*>(this))); }
};

/// Collects the encoder's output in a growing buffer.
struct Destination : jpeg_destination_mgr {
    Bytes bytes;

    Destination() : jpeg_destination_mgr{} {
        init_destination = [](j_compress_ptr codec) { of(codec).grow(); };
        // The library calls this only when the buffer is completely full, so `bytes.size()` is
        // then the number of bytes written.
        empty_output_buffer = [](j_compress_ptr codec) -> boolean { return of(codec).grow(), TRUE; };
        term_destination = [](j_compress_ptr codec) {
            of(codec).bytes.resize(of(codec).bytes.size() - codec->dest->free_in_buffer);
        };
    }

    static Destination& of(j_compress_ptr codec) { return static_cast<Destination&>(*codec->dest); }

    // Sizes run 0, 16384, 49152, 114688. Resizing may move the buffer, so the write pointer is set
    // again each time.
    void grow() {
        const size_t used = bytes.size();
        bytes.resize(2 * used + 16384);
        next_output_byte = &bytes[used];
        free_in_buffer = bytes.size() - used;
    }
};

}  // namespace

Result<Image, std::string> decode_jpeg(ByteView jpeg, size_t max_width, size_t max_height) try {
    Codec<jpeg_decompress_struct> codec;
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&codec, TRUE);
    if (codec.image_width > max_width || codec.image_height > max_height) {
        return refuse("image of {} × {} larger than {} × {}", codec.image_width, codec.image_height, max_width,
                      max_height);
    }
    // Must stand between reading the header, which sets a default colour space, and starting the
    // decoder, which acts on it.
    codec.out_color_space = JCS_RGB;
    jpeg_start_decompress(&codec);
    Image image{.width = codec.output_width, .height = codec.output_height};
    image.pixels.resize(image.width * image.height * 3);
    // `output_scanline` advances with each row read. At width 4, row 2 starts at byte 2 · 4 · 3 =
    // 24.
    while (codec.output_scanline < image.height) {
        JSAMPROW row = &image.pixels[codec.output_scanline * image.width * 3];
        jpeg_read_scanlines(&codec, &row, 1);
    }
    return image;
} catch (const JpegFailure& failure) {
    // A stream of tables only, or a frame of no rows or columns.
    if (failure.code == JERR_NO_IMAGE || failure.code == JERR_EMPTY_IMAGE) return refuse("{}", jpeg_without_size);
    return refuse("{}", failure.what());
}

Result<Bytes, std::string> encode_jpeg(const Image& image, int quality) try {
    if (image.pixels.size() != image.width * image.height * 3) return refuse("not an RGB image");
    // Declared before the codec, so that it is destroyed after it.
    Destination destination;
    Codec<jpeg_compress_struct> codec;
    jpeg_create_compress(&codec);
    codec.dest = &destination;
    codec.image_width = static_cast<JDIMENSION>(image.width);
    codec.image_height = static_cast<JDIMENSION>(image.height);
    codec.input_components = 3;
    codec.in_color_space = JCS_RGB;
    // Derives the file's colour space from `in_color_space`, so it comes after that, and before
    // the quality and sampling changes, which it would overwrite.
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    // The default luma factors of 2 × 2 against 1 × 1 halve the chroma both ways; 1 × 1 everywhere
    // keeps it at full size.
    if (quality >= 90) codec.comp_info[0].h_samp_factor = codec.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < image.height) {
        auto* row = const_cast<JSAMPROW>(&image.pixels[codec.next_scanline * image.width * 3]);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    // Flushes the last bytes and calls `term_destination`, which cuts off the unused tail of the
    // buffer.
    jpeg_finish_compress(&codec);
    return std::move(destination.bytes);
} catch (const JpegFailure& failure) {
    return refuse("{}", failure.what());
}

}  // namespace marl
