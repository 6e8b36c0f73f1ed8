#include "marl-stage/terrain/ortho_pyramid.hpp"

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/terrain/pixel.hpp"

namespace marl::stage {
namespace {

constexpr size_t channels = 3;

constexpr size_t survey_stride = 3;
constexpr double min_forest_canopy_m = 5.0;
constexpr double max_open_canopy_m = 1.0;
constexpr double min_class_share = 0.01;
constexpr double min_class_contrast = 4;
constexpr double min_gain = 0.3;
constexpr double max_gain = 3.0;

struct ClassColours {
    ColourSum forest;
    ColourSum open;
};

/// None when either class is too rare for its mean to be trusted.
std::optional<ClassColours> survey_classes(const ByteGrid& photo, const FloatGrid& canopy) {
    ClassColours classes;
    for (size_t row = 0; row < photo.ny; row += survey_stride) {
        for (size_t column = 0; column < photo.nx; column += survey_stride) {
            const double height = canopy.sample(static_cast<double>(column) * photo.step + photo.x0,
                                                static_cast<double>(row) * photo.step + photo.y0);
            const uint8_t* pixel = &photo.cells[channels * (row * photo.nx + column)];
            if (height >= min_forest_canopy_m) classes.forest.add(pixel);
            if (height < max_open_canopy_m) classes.open.add(pixel);
        }
    }
    const size_t surveyed = std::max<size_t>(photo.nx * photo.ny / square(survey_stride), 1);
    const uint64_t rarer = std::min(classes.forest.count, classes.open.count);
    if (static_cast<double>(rarer) <= min_class_share * static_cast<double>(surveyed)) return std::nullopt;
    return classes;
}

Image halved(const Image& level) {
    Image half{level.width / 2, level.height / 2};
    half.pixels.resize(half.width * half.height * channels);
    parallel_for(half.height, [&](size_t y) {
        uint8_t* out = &half.pixels[y * half.width * channels];
        const uint8_t* low = &level.pixels[2 * y * level.width * channels];
        const uint8_t* high = low + level.width * channels;
        for (size_t x = 0; x < half.width; ++x, low += 2 * channels, high += 2 * channels) {
            for (size_t c = 0; c < channels; ++c) {
                *out++ = static_cast<uint8_t>((low[c] + low[channels + c] + high[c] + high[channels + c] + 2) / 4);
            }
        }
    });
    return half;
}

/// The two pixels around a position along one axis.
struct PixelPair {
    size_t first = 0;
    size_t second = 0;
    double weight = 0;  ///< Of the second.
};

/// None more than half a pixel beyond the outer pixels.
std::optional<PixelPair> pixels_around(double position, size_t count) {
    const auto last = static_cast<int64_t>(count) - 1;
    if (!(position >= -0.5 && position <= static_cast<double>(last) + 0.5)) return std::nullopt;
    const double inside = clamp(position, 0, static_cast<double>(last));
    const auto first = static_cast<int64_t>(inside);
    return PixelPair{static_cast<size_t>(first), static_cast<size_t>(std::min(first + 1, last)),
                     inside - static_cast<double>(first)};
}

}  // namespace

ColourCorrection fit_colour_correction(const ByteGrid& photo, const std::optional<FloatGrid>& canopy,
                                       const ColourTargets& targets) {
    const auto classes = canopy ? survey_classes(photo, *canopy) : std::nullopt;
    ColourSum whole;
    for (size_t i = 0; !classes && i < photo.nx * photo.ny; ++i) whole.add(&photo.cells[channels * i]);

    ColourCorrection correction;
    for (size_t c = 0; c < channels; ++c) {
        const double halfway = (targets.forest[c] + targets.open[c]) / 2;
        correction.default_colour |= uint32_t{round_to_byte(halfway)} << 8 * c;
        if (classes) {
            const double contrast = max_of(classes->open.mean(c) - classes->forest.mean(c), min_class_contrast);
            correction.gain[c] = clamp((targets.open[c] - targets.forest[c]) / contrast, min_gain, max_gain);
            correction.offset[c] = targets.forest[c] - classes->forest.mean(c) * correction.gain[c];
        } else {
            correction.offset[c] = halfway - whole.mean(c);
        }
    }
    return correction;
}

OrthoPyramid build_ortho_pyramid(ByteGrid photo, const ColourCorrection& correction) {
    std::vector<Image> levels;
    levels.push_back({photo.nx, photo.ny, channels, std::move(photo.cells)});
    while (levels.back().width > 1 && levels.back().height > 1) levels.push_back(halved(levels.back()));
    return {std::move(levels), photo.x0, photo.y0, photo.step, correction};
}

uint32_t OrthoPyramid::sample(double x, double y, double footprint) const {
    size_t index = 0;
    double shrink = 1;
    for (; index + 1 < levels.size() && footprint * shrink >= 2 * step; ++index) shrink /= 2;
    const Image& level = levels[index];

    const auto columns = pixels_around(((x - x0) / step + 0.5) * shrink - 0.5, level.width);
    const auto rows = pixels_around(((y - y0) / step + 0.5) * shrink - 0.5, level.height);
    if (!columns || !rows) return correction.default_colour;

    const auto along_row = [&](size_t row, size_t c) {
        const uint8_t* pixels = &level.pixels[row * level.width * channels + c];
        return mix<double>(pixels[columns->first * channels], pixels[columns->second * channels], columns->weight);
    };
    const auto corrected = [&](size_t c) {
        const double value = mix(along_row(rows->first, c), along_row(rows->second, c), rows->weight);
        return round_to_byte(value * correction.gain[c] + correction.offset[c]);
    };
    return pack_rgba(corrected(0), corrected(1), corrected(2), 0);
}

}  // namespace marl::stage
