/*
 * Builds the coarse terrain of the preview, with the road pressed into it. The terrain is averaged
 * in blocks, each block near the road is pulled towards the road's height, and the result is
 * packed as small integers above a common base. The base must be found after the pull, which can
 * lower the ground.
 */
#include "marl-apercu/relief.hpp"

#include <utility>

#include "marl-apercu/point_grid.hpp"
#include "marl-base/base64.hpp"
#include "marl-base/rounding.hpp"

namespace marl::apercu {
namespace {

constexpr size_t min_block_cells = 5;
constexpr size_t max_blocks = 250'000;

constexpr size_t road_point_stride = 2;
constexpr double bed_depth_m = 0.6;  // keeps the road above so coarse a ground
constexpr double bed_reach_m = 8;
constexpr double blend_reach_m = 30;

// For ground at 310.2 and road at 300, the bed is 299.4: a block 5 m away takes 299.4, one 19 m
// away is halfway through the blend and takes 304.8, and one 33 m away keeps 310.2. Unknown ground
// becomes known within the bed, but stays NaN in the blend.
double near_road_height(double ground_z, double road_z, double distance_m) {
    if (distance_m >= blend_reach_m) return ground_z;
    const double bed_z = road_z - bed_depth_m;
    if (distance_m < bed_reach_m) return bed_z;
    const double t = (distance_m - bed_reach_m) / (blend_reach_m - bed_reach_m);
    return bed_z * (1 - t) + t * ground_z;
}

std::vector<double> heights_with_road(const FloatGrid& means, std::span<const Vec3> center) {
    std::vector<Vec2> points;
    for (size_t i = 0; i < center.size(); i += road_point_stride) points.push_back(center[i].xy());
    // Buckets as wide as the blend make sure that a point close enough to matter is found; a
    // farther one leaves the ground as it is.
    const PointGrid road = PointGrid::build(std::move(points), blend_reach_m);

    std::vector<double> heights(means.cells.begin(), means.cells.end());
    for (size_t i = 0; i < heights.size(); ++i) {
        const size_t row = i / means.nx;
        const Vec2 block{static_cast<double>(i % means.nx), static_cast<double>(row)};
        if (const auto nearest = road.nearest(Vec2{means.x0, means.y0} + block * means.step)) {
            // The grid holds one point in two, so its index is scaled back to find the height in
            // `center`.
            heights[i] = near_road_height(heights[i], center[nearest->index * road_point_stride].z, nearest->distance);
        }
    }
    return heights;
}

double base_of(std::span<const double> heights) {
    double lowest = infinity;
    for (const double height : heights) lowest = min_of(lowest, height);
    // Without a finite height the lowest is still infinite, and the base falls back to 0.
    return std::isfinite(lowest) ? std::floor(lowest) : 0;
}

std::string pack_heights(std::span<const double> heights, double base) {
    std::vector<int16_t> decimetres;
    // Sixteen bits reach 3276.7 m above the base; the conversion stops there for higher ground,
    // and turns NaN into 0.
    for (const double height : heights) decimetres.push_back(to_int<int16_t>(round_even((height - base) * 10)));
    return to_base64(raw_bytes(decimetres));
}

double to_decimetre(double metres, bool edge_inside) {
    return edge_inside ? round_even(10 * metres) / 10 : round_decimals(metres, 1);
}

}  // namespace

TextResult<Json> relief_preview(const PreviewRaster& terrain, std::span<const Vec3> center, const MapFrame& frame) {
    const Blocks blocks = fit_blocks({0, terrain.nx}, {0, terrain.ny}, min_block_cells, max_blocks);
    // Fewer than five cells on either side leave no block, and the steps below divide by `nx`.
    if (blocks.columns == 0 || blocks.rows == 0) {
        return refuse("relief de {} × {} mailles : trop petit pour l'aperçu", terrain.nx, terrain.ny);
    }
    MARL_TRY(const FloatGrid means, read_block_means(terrain, blocks));
    const std::vector<double> heights = heights_with_road(means, center);
    const double base = base_of(heights);
    const Vec2 corner = frame.to_map({means.x0, means.y0});
    return Json::object({
        {"x0", to_decimetre(corner.x, frame.left_inside)},
        {"y0", to_decimetre(corner.y, frame.top_inside)},
        {"step", means.step},
        {"nx", means.nx},
        {"ny", means.ny},
        {"base", base},
        {"h", pack_heights(heights, base)},
    });
}

}  // namespace marl::apercu
