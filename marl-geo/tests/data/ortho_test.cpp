/*
 * Checks that aerial photos are cut into blocks, requested, decoded and joined into one raster
 * whose row 0 is the southernmost. Pictures arrive with north on top, so two-tone replies reveal a
 * missing flip or a misplaced block. The decoder is also tried alone on pictures of the wrong size
 * or without one.
 */
#include "marl-geo/data/ortho.hpp"

#include "marl-base/image.hpp"
#include "marl-geo/tests/services.hpp"

namespace marl::geo {
namespace {

using namespace test;

using Ortho = WithServices;

/// A grey picture whose upper half is `top` and lower half `bottom`.
standin::ServedReply two_tone_jpeg(size_t width, size_t height, uint8_t top, uint8_t bottom) {
    Image image{width, height, 3, Bytes(width * height * 3, bottom)};
    std::fill_n(image.pixels.begin(), width * (height / 2) * 3, top);
    return {200, std::string(as_text(must(encode_jpeg(image, 95))))};
}

TEST_F(Ortho, AssemblesBlocksWithTheSouthFirst) {
    // 4001 columns split into blocks of 4000 and 1. The lower half of each picture must end up in
    // row 0, within 2 levels to allow for JPEG loss.
    service.answer_with("WIDTH=4000&", two_tone_jpeg(4000, 16, 200, 40));
    service.answer_with("WIDTH=1&", two_tone_jpeg(1, 16, 120, 80));
    const PhotoRaster photo = must(fetch_ortho(context, frame, {0, 0, 0.5, 4001, 16}));
    EXPECT_NEAR(photo.at(3999, 0)[0], 40, 2);
    EXPECT_NEAR(photo.at(3999, 15)[0], 200, 2);
    EXPECT_NEAR(photo.at(4000, 0)[0], 80, 2);
    EXPECT_NEAR(photo.at(4000, 15)[0], 120, 2);
}

TEST_F(Ortho, TakesABlockOfOnePixelAroundItsSample) {
    // At 1000 m per degree, a 2 m pixel is 0.002° wide, so its box reaches 0.001° around the
    // sample.
    const LocalFrame degrees{{45, 5}, 1000, 1000};
    must(fetch_ortho(context, degrees, {0, 0, 2, 1, 1}));
    // Same area again: the cache answers, leaving one request in the log.
    must(fetch_ortho(context, degrees, {0, 0, 2, 1, 1}));
    const auto requests = service.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("BBOX"), "44.9990000000,4.9990000000,45.0010000000,5.0010000000");
}

TEST_F(Ortho, RefusesAPhotoThatNoStageCouldRead) {
    EXPECT_EQ(error_of(fetch_ortho(context, frame, {0, 0, 0.5, 16'000, 16'001})), "grille trop grande");
    // The product of these sides wraps to 0 in 64 bits, so multiplying first would let the grid
    // through.
    EXPECT_EQ(error_of(fetch_ortho(context, frame, {0, 0, 0.5, size_t{1} << 32, size_t{1} << 32})),
              "grille trop grande");
    EXPECT_EQ(request_count(), 0u);
}

TEST(OrthoJpeg, MustHaveTheSizeAskedFor) {
    const std::string jpeg = two_tone_jpeg(16, 16, 0, 0).body;
    EXPECT_EQ(error_of(decode_jpeg_rgb(as_bytes(jpeg), 16, 20)), "image de 16 × 16 au lieu de 16 × 20");
    EXPECT_THAT(error_of(decode_jpeg_rgb(as_bytes(jpeg), 8, 8)), testing::StartsWith("JPEG illisible : "));
    EXPECT_THAT(error_of(decode_jpeg_rgb(as_bytes("<html>"), 8, 8)), testing::StartsWith("JPEG illisible : "));

    std::string rowless = jpeg;
    const size_t frame = rowless.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // After the two marker bytes come two of length and one of precision, which puts the height at
    // offset 5.
    rowless.replace(frame + 5, 2, 2, '\0');  // the frame's height
    EXPECT_EQ(error_of(decode_jpeg_rgb(as_bytes(rowless), 16, 16)), "JPEG sans dimensions");
    EXPECT_EQ(error_of(decode_jpeg_rgb(as_bytes("\xFF\xD8\xFF\xD9"), 16, 16)), "JPEG sans dimensions");
}

}  // namespace
}  // namespace marl::geo
