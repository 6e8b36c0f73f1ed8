/*
 * Cuts a convex polygon down to a rectangle by clipping it against the four sides in turn, each
 * pass working on what the last one left. Where an edge crosses a side, a new vertex is mixed from
 * its two ends.
 */
#include "marl-stage/terrain/clip.hpp"

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

uint32_t mix_colours(uint32_t from, uint32_t to, double t) {
    uint32_t colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each byte is mixed by itself, so that no channel carries into the next.
        colour |= uint32_t{round_to<uint8_t>(mix<double>(from >> shift & 0xFF, to >> shift & 0xFF, t))} << shift;
    }
    return colour;
}

GameVertex mix_vertices(const GameVertex& from, const GameVertex& to, double t) {
    // Mixing two unit vectors shortens them, hence the unit_vector calls for normal and tangent.
    GameVertex vertex{.position = mix(from.position, to.position, t),
                      .normal = unit_vector(mix(from.normal, to.normal, t)),
                      .tangent = unit_vector(mix(from.tangent, to.tangent, t)),
                      .colour = mix_colours(from.colour, to.colour, t)};
    for (size_t channel = 0; channel < vertex.uv.size(); ++channel)
        vertex.uv[channel] = mix(from.uv[channel], to.uv[channel], t);
    return vertex;
}

/// Keeps the side of a vertical plane where (coordinate - plane) * sign is not negative.
std::vector<ClipVertex> clip_by_plane(std::span<const ClipVertex> polygon, size_t axis, double plane, double sign) {
    std::vector<ClipVertex> clipped;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const GameVertex& from = polygon[i].vertex;
        const GameVertex& to = polygon[(i + 1) % polygon.size()].vertex;
        const double from_depth = (from.position[axis] - plane) * sign;
        const double to_depth = (to.position[axis] - plane) * sign;
        if (from_depth >= 0) clipped.push_back(polygon[i]);
        // One depth is negative and the other is not, so the divisor is never zero. Depths of 3
        // and -1 give t = 3/4. A vertex right on the plane counts as inside; an edge that leaves
        // from it gives t = 0, a second vertex at the same place.
        if ((from_depth >= 0) != (to_depth >= 0))
            clipped.push_back({mix_vertices(from, to, from_depth / (from_depth - to_depth))});
    }
    return clipped;
}

}  // namespace

std::vector<ClipVertex> clip_polygon(std::span<const ClipVertex> polygon, const Rect& window) {
    std::vector<ClipVertex> clipped(polygon.begin(), polygon.end());
    for (const size_t axis : {0, 1}) {
        // A polygon wholly outside one side becomes empty, and the later passes leave it so.
        clipped = clip_by_plane(clipped, axis, window.min[axis], 1);
        clipped = clip_by_plane(clipped, axis, window.max[axis], -1);
    }
    return clipped;
}

}  // namespace marl::stage
