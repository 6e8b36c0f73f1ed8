/*
 * Moves the layers into game space and cuts their triangles into square tiles, in two stages.
 * First the layers are filed one after another: each triangle goes on the list of the tiles that
 * its box touches, and the first layer also sets the terrain bounds. Then the tiles are built in
 * parallel, each by its own builder, which copies whole triangles, clips those that cross a border
 * and numbers the vertices by material slot. The second stage only reads the shared `Cutting`, and
 * needs the filing to be finished because the terrain's UVs depend on the full bounds.
 */
#include "marl-stage/terrain/tiles.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/numbering.hpp"
#include "marl-stage/terrain/clip.hpp"
#include "marl-stage/terrain/tile_geometry.hpp"

namespace marl::stage {
namespace {

// Compared with a cross product, which is twice a triangle's area. It drops the slivers that
// clipping leaves.
constexpr double least_double_area_cm2 = 1e-6;
// Also turns the start of a batch into its number in `file_layer`, so both uses must keep the same
// value.
constexpr size_t items_per_task = 65536;

/// A triangle of a layer that touches a tile.
struct Piece {
    uint32_t triangle = 0;
    uint16_t layer = 0;
    // Set when the corners lie in more than one tile. Without it the triangle is copied whole,
    // with no clipping.
    bool crosses_border = false;
};

struct Cutting {
    std::span<const TileLayer> layers;
    const GamePlacement& placement;
    double size_cm = 0;
    GameRect terrain_bounds;
    std::map<TileKey, std::vector<Piece>> pieces;
};

/// The tile that each vertex of a layer lies in. The first layer also gives the terrain's bounds.
std::vector<TileKey> vertex_tiles(Cutting& cutting, uint16_t layer) {
    const std::vector<Vec3>& positions = cutting.layers[layer].mesh.positions;
    std::vector<Vec2> points(positions.size());
    std::vector<TileKey> keys(positions.size());
    // Each batch writes only its own range of both vectors, so the threads need no lock.
    parallel_batches(positions.size(), items_per_task, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            points[i] = cutting.placement.to_game_point(positions[i]).xy();
            // Rounding down, not towards zero, keeps the tiles beside the origin apart: with a
            // size of 100, x = -1 gives tile -1 and x = 1 gives tile 0.
            keys[i] = {floor_to<int64_t>(points[i].x / cutting.size_cm),
                       floor_to<int64_t>(points[i].y / cutting.size_cm)};
        }
    });
    // Done after the parallel part, since all the points widen the same rectangle.
    if (layer == 0) {
        for (const Vec2 point : points) cutting.terrain_bounds.include(point);
    }
    return keys;
}

/// The pieces of some triangles of a layer, by the tiles that their boxes touch.
using PiecesByTile = std::map<TileKey, std::vector<Piece>>;

// Files a triangle under the whole box of its corners' tiles. Corners in (0, 0), (1, 0) and (1, 1)
// also file it under (0, 1), which it may miss; clipping then leaves nothing there.
void file_triangles(const Cutting& cutting, uint16_t layer, std::span<const TileKey> keys, size_t begin, size_t end,
                    PiecesByTile& pieces) {
    const std::span<const Triangle> triangles = cutting.layers[layer].triangles;
    auto tile = pieces.end();  // Most triangles lie in the same tile as the one before.
    for (auto triangle = static_cast<uint32_t>(begin); triangle < end; ++triangle) {
        const auto [a, b, c] = triangles[triangle];
        const auto [low_x, high_x] = std::minmax({keys[a].ix, keys[b].ix, keys[c].ix});
        const auto [low_y, high_y] = std::minmax({keys[a].iy, keys[b].iy, keys[c].iy});
        for (TileKey key{low_x}; key.ix <= high_x; ++key.ix) {
            for (key.iy = low_y; key.iy <= high_y; ++key.iy) {
                // Adding to a map leaves its iterators valid, so the remembered tile can be used
                // again after other tiles are added.
                if (tile == pieces.end() || tile->first != key) tile = pieces.try_emplace(key).first;
                tile->second.push_back({triangle, layer, low_x != high_x || low_y != high_y});
            }
        }
    }
}

/// Each tile's pieces stay in the order of the layers, then of the triangles: batches of triangles are filed apart
/// and joined in their order.
void file_layer(Cutting& cutting, uint16_t layer) {
    const std::vector<TileKey> keys = vertex_tiles(cutting, layer);
    const size_t count = cutting.layers[layer].triangles.size();
    std::vector<PiecesByTile> batches(div_ceil(count, items_per_task));
    parallel_batches(count, items_per_task, [&](size_t begin, size_t end) {
        // Every batch fills its own map: with 70000 triangles, the batch that begins at 65536
        // fills number 1 of 2.
        file_triangles(cutting, layer, keys, begin, end, batches[begin / items_per_task]);
    });
    for (PiecesByTile& batch : batches) {
        for (auto& [key, pieces] : batch) {
            const auto [tile, is_new] = cutting.pieces.try_emplace(key);
            if (is_new) {
                tile->second = std::move(pieces);
            } else {
                tile->second.insert(tile->second.end(), pieces.begin(), pieces.end());
            }
        }
        // Frees the batch's memory before the next one is joined.
        batch = {};
    }
}

GameVertex game_vertex(const Cutting& cutting, uint32_t layer, uint32_t index) {
    GameVertex vertex =
        to_game_vertex(cutting.placement, cutting.layers[layer].mesh, index, cutting.layers[layer].colour);
    if (layer != 0) return vertex;

    // The terrain wears the ground photo, whose u runs along the game's y and whose v runs against its x.
    const GameRect& bounds = cutting.terrain_bounds;
    vertex.uv[0] = {(vertex.position.y - bounds.min.y) / max_of(bounds.size().y, 1),
                    (bounds.max.x - vertex.position.x) / max_of(bounds.size().x, 1)};
    std::ranges::copy(plain_uvs, vertex.uv.begin() + 1);
    // The tangent follows the direction in which the new u grows, so it has to change along with
    // the UVs.
    vertex.tangent = tangent_along({0, 1}, vertex.normal);
    return vertex;
}

/// Gathers the pieces of one tile into its sections.
class TileBuilder {
public:
    TileBuilder(const Cutting& cutting, TileKey key) : cutting_(cutting) {
        // Key (-1, 2) with a size of 100 gives the square from (-100, 200) to (0, 300).
        square_.min = Vec2{static_cast<double>(key.ix), static_cast<double>(key.iy)} * cutting.size_cm;
        square_.max = square_.min + Vec2{cutting.size_cm, cutting.size_cm};
    }

    void add(const Piece& piece) {
        if (piece.crosses_border) return add_clipped(piece);
        // The key holds the layer as well as the corner, so layers that share a slot do not share
        // vertices.
        for (const uint32_t corner : corners_of(piece)) {
            add_corner(piece.layer, pair_key(piece.layer, corner),
                       [&] { return game_vertex(cutting_, piece.layer, corner); });
        }
    }

    [[nodiscard]] const TileSections& sections() const { return sections_; }

private:
    [[nodiscard]] const Triangle& corners_of(const Piece& piece) const {
        return cutting_.layers[piece.layer].triangles[piece.triangle];
    }

    // `make_vertex` runs only for a key that is new to the slot, which saves converting a shared
    // vertex again. The vertex must be added in the same step as its number, or the indices would
    // no longer match the positions in `vertices`.
    template <class MakeVertex>
    void add_corner(uint32_t layer, uint64_t key, const MakeVertex& make_vertex) {
        const auto slot = static_cast<size_t>(cutting_.layers[layer].slot);
        const auto [index, is_new] = numberings_[slot].add(key);
        if (is_new) sections_[slot].vertices.push_back({make_vertex(), cutting_.layers[layer].mirror_uv2});
        sections_[slot].indices.push_back(index);
    }

    void add_clipped(const Piece& piece) {
        std::vector<ClipVertex> polygon;
        for (const uint32_t corner : corners_of(piece))
            polygon.push_back({game_vertex(cutting_, piece.layer, corner), corner});
        polygon = clip_polygon(polygon, square_);

        // A corner that survives clipping keeps its usual key and is shared with the whole
        // triangles around it. A point on the border gets a fresh key, made once per polygon so
        // that the triangles of the fan share it.
        std::vector<uint64_t> keys;
        for (const ClipVertex& corner : polygon) {
            keys.push_back(corner.source == no_vertex ? next_crossing_key_++ : pair_key(piece.layer, corner.source));
        }
        const auto from_first = [&](size_t i) {
            return polygon[i].vertex.position.xy() - polygon[0].vertex.position.xy();
        };
        // Splits the polygon into a fan around its first corner: five corners give (0, 1, 2), (0,
        // 2, 3) and (0, 3, 4). Fewer than three give nothing.
        for (size_t last = 2; last < polygon.size(); ++last) {
            // The area is measured in plan, so a clipped triangle that stands upright is dropped
            // too.
            if (std::abs(cross(from_first(last - 1), from_first(last))) <= least_double_area_cm2) continue;
            for (const size_t i : {size_t{0}, last - 1, last})
                add_corner(piece.layer, keys[i], [&] { return polygon[i].vertex; });
        }
    }

    const Cutting& cutting_;
    Rect square_;
    TileSections sections_;
    std::array<Numbering, material_slot_count> numberings_;
    uint64_t next_crossing_key_ = uint64_t{1} << 63;  // Above the key of any vertex of a layer.
};

}  // namespace

TileSet cut_tiles(std::span<const TileLayer> layers, const GamePlacement& placement, double size_cm) {
    Cutting cutting{layers, placement, size_cm};
    for (size_t layer = 0; layer < layers.size(); ++layer) file_layer(cutting, static_cast<uint16_t>(layer));

    TileSet result{.bounds = cutting.terrain_bounds};
    // All the tiles are made here, in the map's order, so that each parallel task below writes
    // only its own element and the order does not depend on the threads.
    for (const auto& [key, pieces] : cutting.pieces) result.tiles.push_back({.key = key});
    parallel_for(result.tiles.size(), [&](size_t i) {
        const TileKey key = result.tiles[i].key;
        TileBuilder builder(cutting, key);
        for (const Piece& piece : cutting.pieces.at(key)) builder.add(piece);
        result.tiles[i] = pack_tile(builder.sections(), key, size_cm);
    });
    // A triangle's box can touch a tile that the triangle itself misses.
    std::erase_if(result.tiles, [](const Tile& tile) { return tile.geometry.indices.empty(); });
    return result;
}

}  // namespace marl::stage
