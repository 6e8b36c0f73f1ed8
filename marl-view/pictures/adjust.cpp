/*
 * Works on the bytes of RGBA pictures: colour encoding, a mask stretched into the alpha, halving,
 * a mean colour and the removal of alpha. The first three change the picture in place. Nothing in
 * a picture records that it has been encoded, so a caller must call encode_as_srgb once at most; a
 * second pass would brighten it again.
 */
#include "marl-view/pictures/adjust.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace marl::view {
namespace {

double srgb_of(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

/// The two pixels of a row or column between which a sample falls.
struct Neighbours {
    size_t first;
    size_t second;
    double blend;
};

Neighbours neighbours_of(size_t position, size_t size, size_t source_size) {
    const auto source = static_cast<double>(source_size);
    // The halves line up pixel centres, not corners. Stretching 2 pixels to 4, position 1 gives
    // 1.5 * 2 / 4 - 0.5 = 0.25, a quarter of the way from pixel 0 to pixel 1.
    const double centre = (static_cast<double>(position) + 0.5) * source / static_cast<double>(size) - 0.5;
    // Positions 0 and 3 of that example fall at -0.25 and 1.25, outside the source, and are held
    // at 0 and 1.
    const double inside = clamp(centre, 0, source - 1);
    const auto first = floor_to<size_t>(inside);
    return {first, std::min(first + 1, source_size - 1), inside - static_cast<double>(first)};
}

RgbaPicture halved(const RgbaPicture& picture) {
    // An odd last row or column is dropped: 4 x 3 becomes 2 x 1. Both sides must be at least 2, or
    // the result is empty.
    RgbaPicture half(picture.width / 2, picture.height / 2);
    for (size_t y = 0; y < half.height; ++y) {
        for (size_t x = 0; x < half.width; ++x) {
            const uint8_t* upper = picture.at(2 * x, 2 * y);
            const uint8_t* lower = picture.at(2 * x, 2 * y + 1);
            for (size_t c = 0; c < 4; ++c) {
                // The bytes are added as ints, so the sum cannot wrap; the 2 rounds to the nearest
                // value.
                half.at(x, y)[c] = static_cast<uint8_t>((upper[c] + upper[c + 4] + lower[c] + lower[c + 4] + 2) / 4);
            }
        }
    }
    return half;
}

}  // namespace

void encode_as_srgb(RgbaPicture& picture) {
    std::array<uint8_t, 256> encoded;
    for (unsigned value = 0; value < encoded.size(); ++value) {
        // For example, 66 becomes 255 * 0.546, which rounds to 139.
        encoded[value] = round_to<uint8_t>(255 * srgb_of(value / 255.0));
    }
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        for (size_t c = i; c < i + 3; ++c) picture.pixels[c] = encoded[picture.pixels[c]];
    }
}

void apply_mask(RgbaPicture& picture, const RgbaPicture& mask) {
    std::vector<Neighbours> columns;
    for (size_t x = 0; x < picture.width; ++x) columns.push_back(neighbours_of(x, picture.width, mask.width));
    for (size_t y = 0; y < picture.height; ++y) {
        const Neighbours rows = neighbours_of(y, picture.height, mask.height);
        for (size_t x = 0; x < picture.width; ++x) {
            const auto red_in = [&, column = columns[x]](size_t row) {
                return mix<double>(*mask.at(column.first, row), *mask.at(column.second, row), column.blend);
            };
            picture.at(x, y)[3] = round_to<uint8_t>(mix(red_in(rows.first), red_in(rows.second), rows.blend));
        }
    }
}

void shrink_to_fit(RgbaPicture& picture, size_t max_side) {
    while (std::max(picture.width, picture.height) > max_side && std::min(picture.width, picture.height) >= 2) {
        picture = halved(picture);
    }
}

std::array<double, 3> mean_colour(const RgbaPicture& picture, uint8_t min_alpha) {
    std::array<double, 3> colour{};
    double count = 0;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i + 3] < min_alpha) continue;
        for (size_t c = 0; c < colour.size(); ++c) colour[c] += picture.pixels[i + c];
        ++count;
    }
    // With no pixel counted, the divisor is 255 and not 0, which keeps the colour at 0 instead of
    // NaN.
    for (double& channel : colour) channel /= 255 * max_of(count, 1);
    return colour;
}

Image without_alpha(const RgbaPicture& picture) {
    const size_t count = picture.width * picture.height;
    Image rgb{picture.width, picture.height, 3, Bytes(count * 3)};
    for (size_t i = 0; i < count; ++i) std::copy_n(&picture.pixels[i * 4], 3, &rgb.pixels[i * 3]);
    return rgb;
}

}  // namespace marl::view
