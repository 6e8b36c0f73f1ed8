/*
 * Flattens the triangles of two road meshes onto the ground plane and tells whether a point lies
 * on or near one of them. build files each triangle's number under its bounding box, and query
 * lets the cell map propose nearby triangles that is_within then tests exactly.
 */
#include "marl-stage/vegetation/grass_index.hpp"

#include "marl-base/segment.hpp"
#include "marl-retouche/shapes.hpp"

namespace marl::stage {
namespace {

bool is_within(Vec2 point, double reach_m, const std::array<Vec2, 3>& corners) {
    const auto [a, b, c] = corners;
    // Inside, the three cross products share a sign, whichever way the triangle winds. For corners
    // (0, 0), (2, 0), (0, 2) and point (0.5, 0.5) they are 1, 2 and 1.
    const std::array sides{cross(b - a, point - a), cross(c - b, point - b), cross(a - c, point - c)};
    return std::ranges::min(sides) >= 0 || std::ranges::max(sides) <= 0 ||
           distance_to_segment(point, a, b) <= reach_m || distance_to_segment(point, b, c) <= reach_m ||
           distance_to_segment(point, c, a) <= reach_m;
}

}  // namespace

GrassIndex GrassIndex::build(const LayerMesh& unpaved, const LayerMesh& paved) {
    GrassIndex index;
    for (const LayerMesh* mesh : {&unpaved, &paved}) {
        for (const auto& [a, b, c] : mesh->triangles) {
            const std::array corners{mesh->positions[a].xy(), mesh->positions[b].xy(), mesh->positions[c].xy()};
            const Rect box = retouche::extent_of(corners);
            // The number is taken before the push, so it is the position that this triangle is
            // about to get.
            index.cells_.add(box.min, box.max, static_cast<uint32_t>(index.triangles_.size()));
            index.triangles_.push_back(corners);
        }
    }
    return index;
}

bool GrassIndex::query(double x, double y, double reach_m) const {
    const Vec2 point{x, y};
    return cells_.any_around(point, reach_m,
                             [&](uint32_t triangle) { return is_within(point, reach_m, triangles_[triangle]); });
}

}  // namespace marl::stage
