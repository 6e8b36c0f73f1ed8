/*
 * Paints the aerial picture of a tile, pixel by pixel. `tile_picture` chooses the pixel size,
 * which decides the photos to use and whether the real road is erased, while the tile's side
 * decides whether the stage's road is painted. `TilePainter` then takes each pixel through the
 * same steps: photo, erasing, painting. The bands to erase are measured once for a state and
 * shared by its tiles.
 */
#include <algorithm>

#include "brix-app/rendu/photo.hpp"
#include "brix-app/rendu/tile.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/format.hpp"

namespace brix::app {
namespace {

constexpr double finest_pixel_m = 0.5;
constexpr size_t min_picture_side = 32;
constexpr size_t max_picture_side = 256;
/// Up to this size of pixel a tile takes the near photo, and up to the next it prefers the far one to the horizon's.
constexpr double fine_pixel_m = 1.01;
// Pixels reach 1 m on tiles of 256 m and 8 m on those of 2048 m; the extra hundredth keeps these
// sizes within their bounds.
constexpr double far_pixel_m = 8.01;

constexpr PhotoColour no_photo_colour{118, 124, 104};
constexpr PhotoColour shoulder_colour{126, 114, 94};
constexpr double shoulder_opacity = 0.75;

/// The ground that replaces the real road is the mirror image of what lies beyond the band, squeezed by this much.
constexpr double mirror_squeeze = 0.7;
constexpr double detours_m[] = {0, 4, 9, 15};
constexpr double band_feather_m = 1.5;
/// How far from a road's edge that ground may be taken.
constexpr double borrow_reach_m = 2 * max_erased_width_m + 20;

PhotoColour surface_colour(RoadSurface surface) {
    switch (surface) {
        case RoadSurface::Asphalt: return {78, 78, 82};
        case RoadSurface::Earth: return {128, 108, 84};
        case RoadSurface::Paving: return {150, 150, 146};
        case RoadSurface::Snow: return {236, 238, 242};
        case RoadSurface::Gravel: break;
    }
    return {168, 156, 134};
}

std::vector<RoadBand> measure_real_road(const RenderState& state) {
    // Without a road to follow there is nothing to erase. With one but no near photo, the bands
    // are empty too, but the report is still printed.
    if (!state.follows_real_road) return {};
    const Stopwatch stopwatch;
    const RoadNetwork& network = state.ground.network;
    auto bands = state.ortho ? erase_real_road(network, *state.ortho) : std::vector<RoadBand>();
    println("{}", erasing_report(network, bands, to_int<uint64_t>(stopwatch.seconds() * 1000)));
    return bands;
}

/// Best first.
std::vector<PhotoCrop> crops_for(const RenderState& state, const TileSquare& tile, double pixel_m) {
    // This order suits the middle sizes. Fine pixels put the near photo in front, and coarse ones
    // turn the two around so that the horizon's comes first.
    std::vector layers{&state.far_ortho, &state.horizon_ortho};
    double margin_m = 2 * pixel_m;
    if (pixel_m <= fine_pixel_m) {
        layers.insert(layers.begin(), &state.ortho);
        // Erasing borrows colours from beyond the road, hence also from beyond the tile, so the
        // crops must reach that far.
        margin_m += state.ground.network.largest_half_width() + borrow_reach_m;
    } else if (pixel_m > far_pixel_m) {
        std::ranges::reverse(layers);
    }
    const Rect box{tile.origin, tile.origin + Vec2{tile.side, tile.side}};
    std::vector<PhotoCrop> crops;
    for (const auto* layer : layers) {
        if (!*layer) continue;
        if (auto crop = crop_photo(**layer, pixel_m, box, margin_m)) crops.push_back(*std::move(crop));
    }
    return crops;
}

PhotoColour paint_road(PhotoColour colour, const RoadHit& hit, double pixel_m) {
    // Softens an edge over one pixel: half covered on the edge itself, fully half a pixel inside,
    // not at all half a pixel outside. With pixels of 1 m, a point 0.25 m out gives
    // smoothstep(0.25), about 0.16.
    const auto cover = [&](double beyond_edge_m) {
        return smoothstep(0.5 + (beyond_edge_m - hit.edge_distance()) / pixel_m);
    };
    // The shoulder goes first, under the road as well, and the surface then covers its inner part.
    colour = mix(colour, shoulder_colour, static_cast<float>(shoulder_opacity * cover(shoulder_width_m)));
    return mix(colour, surface_colour(hit.surface), static_cast<float>(cover(0)));
}

// `hits` is working space that the methods overwrite, so a painter serves one thread at a time.
struct TilePainter {
    const RoadNetwork& network;
    double pixel_m = 0;
    bool erases_road = false;
    bool paints_road = false;
    std::vector<PhotoCrop> crops;
    std::span<const RoadBand> bands{};
    RoadHits hits{};

    [[nodiscard]] PhotoColour colour_at(Vec2 point) {
        PhotoColour colour = photo_at(point).value_or(no_photo_colour);
        network.road_hits(point, hits);
        if (hits.empty()) return colour;
        // A copy, because `erase_road` searches again and overwrites `hits`.
        const RoadHit nearest = *nearest_edge(hits);
        // Tiles of more than 64 m and up to 256 m do both. Erasing comes first, or it would wipe
        // out the painted road.
        if (erases_road) colour = erase_road(colour, nearest);
        return paints_road ? paint_road(colour, nearest, pixel_m) : colour;
    }

    [[nodiscard]] std::optional<PhotoColour> photo_at(Vec2 point) const {
        // Crops are in order of preference; a later one fills in where those before it have no
        // colour.
        for (const PhotoCrop& crop : crops) {
            if (const auto colour = sample_crop(crop, point)) return colour;
        }
        return std::nullopt;
    }

    [[nodiscard]] PhotoColour erase_road(PhotoColour colour, const RoadHit& hit) {
        const double width = erased_width(network, bands, hit);
        // How far the point lies inside the outer limit of the band. With a half width of 3, a
        // band of 5 and a point 1 m from the edge, the depth is 4 and the colour comes from 3 + 5
        // + 4 × 0.7 = 10.8 m out.
        const double depth = width - hit.edge_distance();
        if (depth <= 0) return colour;
        const auto ground = photo_at(clear_of_roads(hit, hit.half_width + width + depth * mirror_squeeze));
        // The borrowed ground fades in over the first 1.5 m of the band, which hides the seam.
        // Without a photo there, the colour stays as it was.
        return ground ? mix(colour, *ground, static_cast<float>(smoothstep(depth / band_feather_m))) : colour;
    }

    /// The point `distance` out from a road, or one farther out when another road is there.
    [[nodiscard]] Vec2 clear_of_roads(const RoadHit& from, double distance) {
        // For a distance of 10.8 m this tries 10.8, 14.8, 19.8 and 25.8 m, and settles for the
        // first when each is too near a road.
        for (const double detour : detours_m) {
            const Vec2 point = from.outwards(distance + detour);
            network.road_hits(point, hits);
            if (hits.empty() || nearest_edge(hits)->edge_distance() >= min_erased_width_m) return point;
        }
        return from.outwards(distance);
    }
};

}  // namespace

Image tile_picture(const RenderState& state, const TileSquare& tile) {
    // Half a metre a pixel as long as the bounds allow: 16 m gives 32 pixels and 64 m gives 128,
    // but 256 m stops at 256 pixels of 1 m.
    const size_t side = clamp(to_int<size_t>(tile.side / finest_pixel_m), min_picture_side, max_picture_side);
    const double pixel_m = tile.side / static_cast<double>(side);
    TilePainter painter{.network = state.ground.network,
                        .pixel_m = pixel_m,
                        .erases_road = pixel_m <= fine_pixel_m,
                        .paints_road = tile.side > max_drawn_road_tile_m,
                        .crops = crops_for(state, tile, pixel_m)};
    // Asked for by fine tiles alone, so coarse ones do not wait for the measurement.
    if (painter.erases_road) painter.bands = state.road_bands.get([&] { return measure_real_road(state); });

    Image picture{.width = side, .height = side, .pixels = Bytes(side * side * 3)};
    uint8_t* out = picture.pixels.data();
    // Rows count from the south while a picture starts at its top, so the northernmost is written
    // first. Testing before the decrement ends the loop after row 0 without wrapping round.
    for (size_t row = side; row-- > 0;) {
        for (size_t column = 0; column < side; ++column) {
            const Vec2 centre{static_cast<double>(column) + 0.5, static_cast<double>(row) + 0.5};
            const PhotoColour colour = painter.colour_at(tile.origin + centre * pixel_m);
            for (size_t channel = 0; channel < 3; ++channel) *out++ = round_to<uint8_t>(colour[channel]);
        }
    }
    return picture;
}

}  // namespace brix::app
