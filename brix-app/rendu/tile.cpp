/*
 * Makes the bytes of one terrain tile for the page. `tile_square` turns a level, column and row
 * into a square of ground; `build_tile` samples heights and roads over it, asks `tile_picture` for
 * the photo, and writes both in one fixed order. The road planes rely on hits sorted by road
 * number, the stage's road being number 0.
 */
#include "brix-app/rendu/tile.hpp"

#include <array>

#include "marl-base/out.hpp"

namespace brix::app {
namespace {

constexpr std::string_view tile_magic = "BXT1";
constexpr int jpeg_quality = 85;
/// The page needs a ring around the vertices for the normals of the border.
constexpr size_t samples_a_side = tile_cells + 3;
constexpr float no_road_offset_m = 10'000;
// Two values share one float. Half widths stay at 15 or less, far below 100, so both can be read
// back: gravel (2) with a half width of 3.5 gives 203.5.
constexpr double surface_code_factor = 100;

using Plane = std::array<float, square(samples_a_side)>;

struct RoadPlanes {
    Plane offset;
    Plane station{};
    Plane surface_and_half_width{};

    // Zero would mean the middle of a road, so samples without one start with a distance too large
    // to be drawn.
    RoadPlanes() { offset.fill(no_road_offset_m); }

    void set(size_t sample, const RoadHit& hit) {
        offset[sample] = static_cast<float>(hit.offset);
        station[sample] = static_cast<float>(hit.station);
        surface_and_half_width[sample] =
            static_cast<float>(std::to_underlying(hit.surface) * surface_code_factor + hit.half_width);
    }
};

struct TilePlanes {
    Plane height{};
    RoadPlanes road;
    RoadPlanes arm;
    Plane arm_number{};
    HeightRange own_heights;  ///< Without the ring.

    void set_roads(size_t sample, std::span<const RoadHit> hits) {
        // The stage's road, if near, can only be the first hit. It is taken off so that the
        // nearest arm is sought among the others.
        if (!hits.empty() && hits.front().road == 0) {
            road.set(sample, hits.front());
            hits = hits.subspan(1);
        }
        if (const RoadHit* nearest_arm = nearest_edge(hits)) {
            arm.set(sample, *nearest_arm);
            arm_number[sample] = static_cast<float>(nearest_arm->road);
        }
    }
};

TilePlanes sample_planes(const PreviewGround& ground, const TileSquare& tile) {
    const auto is_own = [](size_t index) { return index > 0 && index + 1 < samples_a_side; };
    TilePlanes planes;
    RoadHits hits;
    for (size_t row = 0, sample = 0; row < samples_a_side; ++row) {
        for (size_t column = 0; column < samples_a_side; ++column, ++sample) {
            // The indices 0 to 34 become -1 to 33 cells, so the outermost samples lie one cell
            // outside the tile: 0.5 m for a tile of 16 m.
            const Vec2 cells{static_cast<double>(column) - 1, static_cast<double>(row) - 1};
            // The height search leaves in `hits` the roads around this sample, which `set_roads`
            // uses below.
            const double height = preview_ground_height(ground, tile.origin + cells * (tile.side / tile_cells), hits);
            planes.height[sample] = static_cast<float>(height);
            if (is_own(row) && is_own(column)) planes.own_heights.include(height);
            planes.set_roads(sample, hits);
        }
    }
    return planes;
}

}  // namespace

std::optional<TileSquare> tile_square(const TileTree& tree, uint32_t level, uint64_t column, uint64_t row) {
    // The level is tested first, which keeps the shift in range. Any bit left after it means an
    // index outside the level: level 3 takes 0 to 7.
    if (level > tree.levels || std::max(column, row) >> level != 0) return std::nullopt;
    const double side = tree.side / (1 << level);
    return TileSquare{tree.origin + Vec2{static_cast<double>(column), static_cast<double>(row)} * side, side};
}

Bytes build_tile(const RenderState& state, const TileSquare& tile) {
    const TilePlanes planes = sample_planes(state.ground, tile);
    const Image picture = tile_picture(state, tile);
    // A picture that cannot be encoded becomes an empty one of length 0, and the tile keeps its
    // relief.
    const Bytes jpeg = encode_jpeg(picture, jpeg_quality).value_or(Bytes());

    // The page reads by position, so the order and sizes below are a format shared with it. Each
    // plane takes 35 × 35 floats, or 4,900 bytes.
    Bytes payload = to_bytes(as_bytes(tile_magic));
    put_u32(payload, samples_a_side);
    put_count(payload, picture.width);
    put_count(payload, jpeg.size());
    put_f32(payload, static_cast<float>(planes.own_heights.lowest));
    put_f32(payload, static_cast<float>(planes.own_heights.highest));
    put_bytes(payload, raw_bytes(planes.height));
    for (const RoadPlanes* line : {&planes.road, &planes.arm}) {
        put_bytes(payload, raw_bytes(line->offset));
        put_bytes(payload, raw_bytes(line->station));
        put_bytes(payload, raw_bytes(line->surface_and_half_width));
    }
    put_bytes(payload, raw_bytes(planes.arm_number));
    put_bytes(payload, jpeg);
    return payload;
}

}  // namespace brix::app
