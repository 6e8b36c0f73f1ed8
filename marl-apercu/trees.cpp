/*
 * Scatters trees over a vegetation raster for the map. A lattice is laid over the raster, each of
 * its points is shifted at random, and those that fall on high enough vegetation away from the
 * road are offered to a reservoir that keeps a bounded, even sample. The sample is then packed as
 * 16-bit integers in base64. One generator with a fixed seed feeds both the shifts and the
 * reservoir, so adding, dropping or reordering a draw changes the trees that follow.
 */
#include "marl-apercu/trees.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "marl-apercu/point_grid.hpp"
#include "marl-base/base64.hpp"
#include "marl-base/number.hpp"
#include "marl-base/rounding.hpp"
#include "marl-base/split_mix.hpp"

namespace marl::apercu {
namespace {

// The inset must exceed the jitter: shifted points then stay half a metre or more inside the
// raster, and their cell indices never start from a negative number.
constexpr double lattice_inset_m = 4;
constexpr double lattice_step_m = 9;
constexpr double jitter_m = 3.5;
constexpr size_t max_lattice_points = 64'000'000;
constexpr uint64_t seed = 7;

constexpr double road_clearance_m = 8;
constexpr double min_height_m = 5;
constexpr double max_height_m = 38;

struct Tree {
    uint64_t rank = 0;  ///< Among all that were offered.
    Vec2 position;
    double height_m = 0;
};

/// An even sample of `limit` trees among however many are offered.
struct Reservoir {
    size_t limit = 0;
    uint64_t offered = 0;
    std::vector<Tree> trees;

    // The first `limit` trees all enter. After that the n-th draws a slot among n, and so stays
    // with a chance of limit / n: with a limit of 2, the third tree draws 0, 1 or 2, and 2 drops
    // it. The product fits in 64 bits while fewer than 2^32 trees are offered, which
    // `max_lattice_points` ensures.
    void offer(Vec2 position, double height_m, SplitMix64& random) {
        const Tree tree{offered++, position, height_m};
        if (trees.size() < limit) return trees.push_back(tree);
        const uint64_t slot = (offered * (random.next_u64() >> 32)) >> 32;
        if (slot < limit) trees[slot] = tree;
    }
};

// An extent of 40 m gives 32 / 9, rounded up to 4 lines, at 4, 13, 22 and 31 m.
size_t lattice_count(double extent_m) { return ceil_to<size_t>((extent_m - 2 * lattice_inset_m) / lattice_step_m); }

double lattice_line(double origin, size_t index) {
    return origin + lattice_inset_m + lattice_step_m * static_cast<double>(index);
}

double jittered(double position, SplitMix64& random) { return position + 2 * jitter_m * random.next_f64() - jitter_m; }

TextResult<std::vector<Tree>> sample_trees(const PreviewRaster& raster, Vector2<size_t> lattice, const PointGrid& road,
                                           size_t limit) {
    const auto column_at = [&](double x) { return to_int<size_t>((x - raster.x0) / raster.step); };
    const auto row_at = [&](double y) { return to_int<size_t>((y - raster.y0) / raster.step); };
    MARL_TRY(const RasterReader reader, RasterReader::open(raster));
    SplitMix64 random{seed};
    Reservoir reservoir{limit};
    std::vector<float> band;
    for (size_t j = 0; j < lattice.y; ++j) {
        const double line_y = lattice_line(raster.y0, j);
        // The rows that the jitter can reach from this line, end excluded. With cells of 4 m, the
        // first line spans 0.5 to 7.5 m, hence rows 0 and 1.
        const CellRange rows{std::min(row_at(line_y - jitter_m), raster.ny - 1),
                             std::min(row_at(line_y + jitter_m), raster.ny - 1) + 1};
        band.clear();
        MARL_TRY(reader.read_rows(rows, {0, raster.nx}, band));
        for (size_t i = 0; i < lattice.x; ++i) {
            const double x = jittered(lattice_line(raster.x0, i), random);
            const double y = jittered(line_y, random);
            const size_t column = column_at(x);
            const size_t row = row_at(y);
            // Rounding could still push a point out of the band, which is indexed unchecked below.
            if (column >= raster.nx || row < rows.first || row >= rows.end) continue;
            const double height_m = band[column + (row - rows.first) * raster.nx];
            // Written as a negation so that a NaN height is refused too.
            if (!(height_m > min_height_m)) continue;
            if (const auto nearest = road.nearest({x, y}); nearest && nearest->distance <= road_clearance_m) continue;
            reservoir.offer({x, y}, min_of(height_m, max_height_m), random);
        }
    }
    // Replacements left the trees out of order; their ranks bring back the order of the scan.
    std::ranges::stable_sort(reservoir.trees, {}, &Tree::rank);
    return std::move(reservoir.trees);
}

PackedTrees pack_trees(std::span<const Tree> trees, const MapFrame& frame) {
    std::vector<int16_t> packed;
    for (const Tree& tree : trees) {
        const Vec2 at = frame.to_map(tree.position);
        const std::array values{round_even_to_int(at.x), round_even_to_int(at.y),
                                round_even_to_int(10 * tree.height_m)};
        // A tree with a value out of range is dropped whole, so the list stays a multiple of
        // three.
        if (!std::ranges::all_of(values, [](int64_t value) { return std::in_range<int16_t>(value); })) continue;
        for (const int64_t value : values) packed.push_back(static_cast<int16_t>(value));
    }
    return {to_base64(raw_bytes(packed)), packed.size() / 3};
}

}  // namespace

TextResult<PackedTrees> preview_trees(const PreviewRaster& vegetation, std::vector<Vec2> road_points, size_t limit,
                                      const MapFrame& frame) {
    const Vec2 size = Vec2{static_cast<double>(vegetation.nx), static_cast<double>(vegetation.ny)} * vegetation.step;
    const Vector2<size_t> lattice{lattice_count(size.x), lattice_count(size.y)};
    // Tested before the raster is opened. The limit amounts to 8000 by 8000 points, a square of
    // about 72 km.
    if (lattice.x * lattice.y > max_lattice_points) {
        return refuse("végétation de {} × {} m : trop grande pour l'aperçu", plain_text(size.x), plain_text(size.y));
    }
    const PointGrid road = PointGrid::build(std::move(road_points), road_clearance_m);
    MARL_TRY(const auto trees, sample_trees(vegetation, lattice, road, limit));
    return pack_trees(trees, frame);
}

}  // namespace marl::apercu
