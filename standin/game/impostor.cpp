/*
 * Renders a tree from a grid of directions into one atlas, with a small software rasteriser, and
 * makes the flat card that shows it. For each view the vertices are projected into that view's
 * square of the atlas, and the triangles are then drawn against a depth kept per pixel. All views
 * share one array of fragments, from which colour, mask and normals are read at the end. Bake and
 * card must be given the same frame, or the picture will not match the tree's size and place.
 */
#include "standin/game/impostor.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace standin {
namespace {

using uasset::MeshLod;

constexpr size_t view_size = 64;  ///< Pixels a side.
constexpr size_t atlas_size = impostor_views * view_size;
constexpr uint32_t flat_normal = 0xFFFF8080;

/// What the nearest surface leaves in a pixel of the atlas.
struct Fragment {
    double nearness = -infinity;
    uint32_t colour = 0;
    uint32_t normal = flat_normal;
};

Vec3 unit(Vec3 v) { return v / length(v); }

// Gives the direction from the tree to the eye. Columns and rows 0 to 3 become -1, -1/3, 1/3 and
// 1, and the larger of the two magnitudes lowers z, so the outer cells look along the horizon.
// Column 1 and row 2 give {0, -1/3, 2/3} before scaling.
Vec3 direction_of_view(size_t column, size_t row) {
    const auto centred = [](size_t cell) { return 2 * static_cast<double>(cell) / (impostor_views - 1) - 1; };
    const double x = (centred(column) + centred(row)) / 2;
    const double y = (centred(column) - centred(row)) / 2;
    return unit({x, y, 1 - std::abs(x) - std::abs(y)});
}

/// The vertices in pixels of the atlas; z grows towards the eye.
std::vector<Vec3> project(const MeshLod& tree, ImpostorFrame frame, size_t column, size_t row) {
    const Vec3 eye = direction_of_view(column, row);
    // Has no length if the eye is straight above. An even number of views avoids that, as no cell
    // lies in the middle; an odd number would divide by zero here.
    const Vec3 right = unit(cross(Vec3{0, 0, 1}, eye));
    const Vec3 up = cross(eye, right);
    const Vec3 middle{static_cast<double>(column) + 0.5, static_cast<double>(row) + 0.5, 0};
    std::vector<Vec3> points;
    for (const Vec3f position : tree.positions) {
        // In units of the frame's side, so half a unit reaches the edge of the view. Nothing cuts
        // triangles off at that edge, and the frame must hold the tree from every direction, or it
        // spills into the neighbouring view.
        const Vec3 offset = (widen(position) - frame.centre) / frame.side;
        points.push_back((middle + Vec3{dot(offset, right), -dot(offset, up), dot(offset, eye)}) * view_size);
    }
    return points;
}

// Takes the nearest texel and wraps around: in a picture of 64 with 2 repeats, 0.75 gives 96 and
// then 32. Coordinates must not be negative, as they become unsigned.
uint32_t sample(const Skin& skin, Vec2 uv) {
    const size_t size = skin.picture->size;
    const auto texel = [&](double at) { return to_int<size_t>(at * static_cast<double>(size * skin.repeats)) % size; };
    return load<uint32_t>(&skin.picture->pixels[(texel(uv.y) * size + texel(uv.x)) * 4]);
}

void draw_triangle(std::vector<Fragment>& atlas, const std::array<Vec3, 3>& corners, const std::array<Vec2, 3>& uvs,
                   const Skin& skin) {
    const auto& [a, b, c] = corners;
    const Vec3 face = cross(b - a, c - a);
    // Seen edge on, the triangle covers nothing, and the divisions by `face.z` below would fail.
    if (face.z == 0) return;
    // Turned towards the eye whatever the winding, so both sides of a leaf are lit alike. Y grows
    // downwards in the atlas, hence the minus for green below.
    const Vec3 facing = unit(face) * (face.z > 0 ? 127 : -127);
    const uint32_t normal = 0xFFFF0000 | to_int<uint32_t>(128 - facing.y) << 8 | to_int<uint32_t>(128 + facing.x);

    const auto pixel_at = [](double at) { return std::min(to_int<size_t>(at + 0.5), atlas_size); };
    const auto [left, right] = std::minmax({pixel_at(a.x), pixel_at(b.x), pixel_at(c.x)});
    const auto [top, bottom] = std::minmax({pixel_at(a.y), pixel_at(b.y), pixel_at(c.y)});
    for (size_t y = top; y < bottom; ++y) {
        for (size_t x = left; x < right; ++x) {
            const Vec2 point = Vec2{static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5} - a.xy();
            // The weights of corners b and c. A reversed winding changes the sign of both the
            // cross product and `face.z`, so the weights hold for either side.
            const double to_b = cross(point, (c - a).xy()) / face.z;
            const double to_c = cross((b - a).xy(), point) / face.z;
            const double nearness = a.z + (b.z - a.z) * to_b + (c.z - a.z) * to_c;
            Fragment& fragment = atlas[y * atlas_size + x];
            if (to_b < 0 || to_c < 0 || to_b + to_c > 1 || nearness < fragment.nearness) continue;
            const uint32_t colour = sample(skin, uvs[0] + (uvs[1] - uvs[0]) * to_b + (uvs[2] - uvs[0]) * to_c);
            // A transparent texel leaves the depth alone too, so that what lies behind a leaf's
            // cut-out can still be drawn later.
            if (colour >> 24 != 0) fragment = {nearness, colour, normal};
        }
    }
}

void draw_view(std::vector<Fragment>& atlas, const MeshLod& tree, std::span<const Skin> skins,
               const std::vector<Vec3>& points) {
    const auto uv = [&](uint32_t vertex) { return widen(tree.uvs[0][vertex]); };
    for (const uasset::MeshSection& section : tree.sections) {
        for (size_t triangle = 0; triangle < section.num_triangles; ++triangle) {
            const uint32_t* v = &tree.indices[section.first_index + 3 * triangle];
            draw_triangle(atlas, {points[v[0]], points[v[1]], points[v[2]]}, {uv(v[0]), uv(v[1]), uv(v[2])},
                          skins[section.material_index]);
        }
    }
}

}  // namespace

ImpostorAtlas bake_impostor(const MeshLod& tree, std::span<const Skin> skins, ImpostorFrame frame) {
    // Filtering mixes the background into the outline, so it takes the colour of the leaves.
    const auto leaves = uasset::build_mip_chain(skins.back().picture->pixels, skins.back().picture->size).back();
    std::vector<Fragment> atlas(atlas_size * atlas_size, {.colour = load<uint32_t>(leaves.pixels.data()) | 0xFF000000});
    for (size_t row = 0; row < impostor_views; ++row) {
        for (size_t column = 0; column < impostor_views; ++column) {
            draw_view(atlas, tree, skins, project(tree, frame, column, row));
        }
    }
    // The background is opaque as well, so the mask goes by depth and not by alpha. The normals
    // keep every second pixel of every second row.
    const auto at = [&](size_t x, size_t y) -> const Fragment& { return atlas[y * atlas_size + x]; };
    return {
        paint(atlas_size, [&](size_t x, size_t y) { return at(x, y).colour; }),
        paint(atlas_size, [&](size_t x, size_t y) { return at(x, y).nearness > -infinity ? 0xFFFFFFFF : 0xFF000000; }),
        paint(atlas_size / 2, [&](size_t x, size_t y) { return at(2 * x, 2 * y).normal; }),
    };
}

MeshLod impostor_card(ImpostorFrame frame, uint32_t slot) {
    MeshLod card{
        .sections = {{slot, 0, 2, 0, 3}}, .uvs = {{{0, 1}, {1, 1}, {0, 0}, {1, 0}}}, .indices = {0, 2, 1, 1, 2, 3}};
    // Positions follow from the UVs, with v = 0 at the top: for a side of 1000, {0, 1} lies 500 to
    // the left of the centre and 500 below it.
    for (const Vec2f uv : card.uvs[0]) {
        card.positions.push_back(narrow(frame.centre + Vec3{uv.x - 0.5, 0, 0.5 - uv.y} * frame.side));
    }
    return card;
}

}  // namespace standin
