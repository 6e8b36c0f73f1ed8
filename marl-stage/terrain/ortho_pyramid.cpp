/*
 * Fits a gain and an offset per channel that bring an aerial photo to target colours, and answers
 * colour lookups from a chain of halved copies of it. The fit compares wooded and open pixels when
 * canopy heights are given, and the photo's plain mean otherwise. The levels keep the photo's
 * uncorrected bytes, with the correction stored beside them. A lookup picks one level by
 * footprint, interpolates between four of its pixels and corrects the result last.
 */
#include "marl-stage/terrain/ortho_pyramid.hpp"

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/terrain/pixel.hpp"

namespace marl::stage {
namespace {

constexpr size_t channels = 3;

// Every third pixel each way, so about a ninth of the photo is looked at.
constexpr size_t survey_stride = 3;
// Heights from 1 m up to 5 m belong to neither class, and a NaN height fails both comparisons, so
// doubtful pixels sway neither mean.
constexpr double min_forest_canopy_m = 5.0;
constexpr double max_open_canopy_m = 1.0;
constexpr double min_class_share = 0.01;
// In byte levels. It keeps the divisor of the gain positive when open ground is hardly brighter
// than the woods, or darker.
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
    // A 3000 by 3000 photo counts as 1,000,000 surveyed pixels, so each class needs more than
    // 10,000.
    const size_t surveyed = std::max<size_t>(photo.nx * photo.ny / square(survey_stride), 1);
    const uint64_t rarer = std::min(classes.forest.count, classes.open.count);
    if (static_cast<double>(rarer) <= min_class_share * static_cast<double>(surveyed)) return std::nullopt;
    return classes;
}

// Averages blocks of 2 by 2 pixels; the added 2 rounds to the nearest. An odd last column or row
// is dropped: 5 pixels become 2. Both sides must be at least 2, or the result has no pixels.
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

/// The square between the centres of four pixels of a level. Along the last column and row it has no width.
struct PixelSquare {
    // No position truncates to -1, so the first lookup always loads its pixels.
    Vector2<int64_t> corner{-1, -1};
    Rgb low_left{};
    Rgb low_rise{};  ///< From the left pixel to the right one.
    Rgb high_left{};
    Rgb high_rise{};

    void move_to(const Image& level, Vector2<int64_t> place) {
        corner = place;
        const auto column = static_cast<size_t>(place.x);
        const auto row = static_cast<size_t>(place.y);
        const uint8_t* low = &level.pixels[(row * level.width + column) * channels];
        const uint8_t* high = row + 1 < level.height ? low + level.width * channels : low;
        // In the last column the right neighbour is the pixel itself, which makes the rises 0 and
        // avoids reading past the row.
        const size_t right = column + 1 < level.width ? channels : 0;
        for (size_t c = 0; c < channels; ++c) {
            low_left[c] = low[c];
            low_rise[c] = low[right + c] - low[c];
            high_left[c] = high[c];
            high_rise[c] = high[right + c] - high[c];
        }
    }

    [[nodiscard]] double channel_at(size_t c, Vec2 fraction) const {
        return mix(low_left[c] + low_rise[c] * fraction.x, high_left[c] + high_rise[c] * fraction.x, fraction.y);
    }
};

}  // namespace

ColourCorrection fit_colour_correction(const ByteGrid& photo, const std::optional<FloatGrid>& canopy,
                                       const ColourTargets& targets) {
    const auto classes = canopy ? survey_classes(photo, *canopy) : std::nullopt;
    ColourSum whole;
    // Runs only without classes, and then over every pixel.
    for (size_t i = 0; !classes && i < photo.nx * photo.ny; ++i) whole.add(&photo.cells[channels * i]);

    ColourCorrection correction;
    for (size_t c = 0; c < channels; ++c) {
        const double halfway = (targets.forest[c] + targets.open[c]) / 2;
        // Fills the three low bytes; the initial value already holds the opaque alpha. With the
        // photo targets, red is (53.7 + 72) / 2 = 62.85, stored as 63.
        correction.default_colour |= uint32_t{round_to_byte(halfway)} << 8 * c;
        if (classes) {
            // The line goes through the forest mean and its target. Red means of 40 and 70 with
            // targets 53.7 and 72 give a gain of 18.3 / 30 = 0.61 and an offset of 29.3, which
            // takes 70 to 72. Once the gain is clamped, only the forest still lands on its target.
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

void OrthoPyramid::sample(std::span<const Vec2> points, double footprint, std::span<uint32_t> colours) const {
    size_t index = 0;
    double shrink = 1;
    // Goes down while the next level's pixels are no larger than the footprint. With a step of 0.2
    // m and a footprint of 1 m it stops at index 2, whose pixels are 0.8 m.
    for (; index + 1 < levels.size() && footprint * shrink >= 2 * step; ++index) shrink /= 2;
    const Image& level = levels[index];
    const Vec2 last{static_cast<double>(level.width) - 1, static_cast<double>(level.height) - 1};
    constexpr Vec2 half{0.5, 0.5};

    PixelSquare square;
    for (size_t i = 0; i < points.size(); ++i) {
        // Whole numbers are pixel centres, so halves are added to scale from the pixels' outer
        // edges. Position 0.5 in the photo, between its first two pixels, becomes 0 in the next
        // level.
        const Vec2 at = ((points[i] - Vec2{x0, y0}) / step + half) * shrink - half;
        // Written as a negation so that NaN also gets the default colour and never reaches the
        // integer casts.
        if (!(at.x >= -0.5 && at.y >= -0.5 && at.x <= last.x + 0.5 && at.y <= last.y + 0.5)) {
            colours[i] = correction.default_colour;
            continue;
        }
        // Truncation takes the outer half pixel to the square next to it, where a negative fraction stops at 0.
        const Vector2<int64_t> corner{static_cast<int64_t>(at.x), static_cast<int64_t>(at.y)};
        if (corner != square.corner) square.move_to(level, corner);
        const Vec2 fraction{std::max(at.x - static_cast<double>(corner.x), 0.0),
                            std::max(at.y - static_cast<double>(corner.y), 0.0)};
        const auto corrected = [&](size_t c) {
            return round_to_byte(square.channel_at(c, fraction) * correction.gain[c] + correction.offset[c]);
        };
        colours[i] = pack_rgba(corrected(0), corrected(1), corrected(2), 255);
    }
}

}  // namespace marl::stage
