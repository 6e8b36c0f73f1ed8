/*
 * Draws the look of a road from hashes of its distance or station number, so equal input always
 * gives an equal look and no state is kept.
 */
#include "marl-stage/corridor/station_look.hpp"

#include <array>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/hashes.hpp"

namespace marl::stage {
namespace {

constexpr uint64_t wear_level_salt = 0xc2b2ae3d27d4eb4f;
constexpr uint64_t wear_blend_salt = 0xcd7d6731c728988b;
constexpr uint64_t shade_salt = 0x48180ab7777ec1ed;
constexpr uint64_t colour_scale_salt = 0xacab8f49f53ad3c;

constexpr double shade_window_m = 6;
constexpr double wear_window_m = 40;

struct WearQuantile {
    double quantile;
    double wear;
};

constexpr std::array<WearQuantile, 8> WEAR_PROFILE = {
    {{0, 0}, {0.05, 0}, {0.16, 20}, {0.25, 50}, {0.5, 113}, {0.75, 162}, {0.95, 204}, {1, 238}}};

double draw_for(uint64_t number, uint64_t salt) { return unit_hash(number * golden_gamma, salt); }

// Maps a uniform draw to wear by interpolating between the profile's rows. A draw of 0.375 lies
// halfway between 50 and 113 and gives 81.5. The search starts at row 1 so that there is always a
// row below.
double wear_level(uint64_t window) {
    const double draw = draw_for(window, wear_level_salt);
    size_t row = 1;
    while (draw > WEAR_PROFILE[row].quantile) ++row;
    const WearQuantile low = WEAR_PROFILE[row - 1];
    const WearQuantile high = WEAR_PROFILE[row];
    return mix(low.wear, high.wear, (draw - low.quantile) / (high.quantile - low.quantile));
}

}  // namespace

uint8_t road_shade(double s) {
    const auto window = static_cast<uint64_t>(floor_to<int64_t>(s / shade_window_m));
    return round_to<uint8_t>(clamp((draw_for(window, shade_salt) - 0.25) * 24 + 128, 118, 152));
}

uint8_t road_wear(double s) {
    const double number = std::floor(s / wear_window_m);
    const auto window = static_cast<uint64_t>(to_int<int64_t>(number));
    const double blend_m = 2 + 12 * draw_for(window, wear_blend_salt);
    // Stays at or below 0 until the last `blend_m` metres of the window, then rises to 1 at its
    // end, where the next window takes over without a jump. With a 10 m blend, the first window
    // changes from 30 m to 40 m.
    const double blend = (s - wear_window_m * number - (wear_window_m - blend_m)) / blend_m;
    return round_to<uint8_t>(mix(wear_level(window), wear_level(window + 1), smoothstep(blend)));
}

double road_colour_scale(uint64_t station_number) { return draw_for(station_number, colour_scale_salt) < 0.4 ? 6 : 0; }

}  // namespace marl::stage
