#include "marl-uasset/asset/ground_colour.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/sha1.hpp"

namespace marl::uasset {
namespace {

constexpr size_t tile_size = 256;
constexpr double cm_per_m = 100;

/// The colours of the texels of one mip.
class GroundTexels {
public:
    GroundTexels(const GroundArea& area, const GroundSampler& sample, size_t size)
        : sample_{sample}, cos_yaw_{std::cos(area.yaw_rad)}, sin_yaw_{std::sin(area.yaw_rad)} {
        const double width_cm = area.max_x_cm - area.min_x_cm;
        const double height_cm = area.max_y_cm - area.min_y_cm;
        const auto texels = static_cast<double>(size);
        footprint_m_ = max_of(width_cm, height_cm) / cm_per_m / texels;
        for (size_t i = 0; i < size; ++i) {
            const double fraction = (static_cast<double>(i) + 0.5) / texels;
            column_cm_.push_back(area.min_x_cm + fraction * width_cm - area.origin_x_cm);
            row_cm_.push_back(area.min_y_cm + fraction * height_cm - area.origin_y_cm);
        }
    }

    void operator()(std::span<const size_t> columns, size_t row, std::span<uint32_t> colours) const {
        // The game's axes are those of the route frame, swapped and turned by the yaw.
        const Vec2 along_row{-sin_yaw_, cos_yaw_};
        const Vec2 row_start_cm = Vec2{cos_yaw_, sin_yaw_} * row_cm_[row];
        std::vector<Vec2> points_m(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            points_m[i] = (row_start_cm + along_row * column_cm_[columns[i]]) / cm_per_m;
        }
        sample_(points_m, footprint_m_, colours);
    }

private:
    const GroundSampler& sample_;
    double cos_yaw_;
    double sin_yaw_;
    double footprint_m_ = 0;
    std::vector<double> column_cm_;  ///< Along the game's x, from the origin of the route frame.
    std::vector<double> row_cm_;     ///< Along its y.
};

float srgb_to_linear(uint32_t byte) {
    const double value = byte / 255.0;
    return static_cast<float>(value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4));
}

std::array<float, 4> linear_colour(uint32_t srgb) {
    return {srgb_to_linear(srgb & 0xFF), srgb_to_linear(srgb >> 8 & 0xFF), srgb_to_linear(srgb >> 16 & 0xFF), 1};
}

}  // namespace

VtLayout ground_colour_layout(size_t size) { return lay_out_vt(BlockFormat::Bc1, size, tile_size, VtChunks::Streamed); }

StreamedVt build_ground_colour_vt(const GroundArea& area, const GroundSampler& sample, size_t size) {
    const VtLayout layout = ground_colour_layout(size);
    StreamedVt built{.chunk_sizes = layout.chunk_sizes};
    built.bulk.resize(std::reduce(layout.chunk_sizes.begin(), layout.chunk_sizes.end()));
    std::vector<std::span<uint8_t>> chunks;
    for (std::span rest = built.bulk; const size_t chunk_size : layout.chunk_sizes) {
        chunks.push_back(rest.first(chunk_size));
        rest = rest.subspan(chunk_size);
    }

    // One call over the tiles of every mip, the largest first, so that no mip waits for the last tiles of the one
    // before. Whoever compresses the last tile of a chunk hashes it, while the others go on with the smaller mips.
    std::vector<GroundTexels> texels;
    std::vector<size_t> first_tiles;
    std::vector<size_t> tiles_left(chunks.size());
    size_t tile_count = 0;
    for (const VtMip& mip : layout.mips) {
        texels.emplace_back(area, sample, mip.size);
        first_tiles.push_back(tile_count);
        tile_count += mip.tile_count();
        tiles_left[mip.chunk] += mip.tile_count();
    }
    std::vector<std::atomic<size_t>> chunk_tiles_left(tiles_left.begin(), tiles_left.end());
    std::vector<VtChunkHash> hashes(chunks.size());
    parallel_for(tile_count, [&](size_t index) {
        const size_t level = std::ranges::upper_bound(first_tiles, index) - first_tiles.begin() - 1;
        const VtMip& mip = layout.mips[level];
        compress_vt_tile(layout, mip, index - first_tiles[level], chunks[mip.chunk], texels[level]);
        // The release and acquire of the count make every tile of the chunk visible to the one who hashes it.
        if (chunk_tiles_left[mip.chunk].fetch_sub(1, std::memory_order_acq_rel) == 1) {
            hashes[mip.chunk] = sha1(chunks[mip.chunk]);
        }
    });

    uint32_t overall_colour = 0;
    GroundTexels{area, sample, 1}(std::array<size_t, 1>{}, 0, {&overall_colour, 1});
    built.header = write_vt_header(layout, linear_colour(overall_colour), hashes);
    return built;
}

}  // namespace marl::uasset
