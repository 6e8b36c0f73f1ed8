/*
 * Assembles the ground at one metre from square tiles around a road, and reads heights from it.
 * fetch_relief_1m lists the tiles near the points, looks for them side by side in the known
 * relief, the memory and the disk cache, then fetches those still lacking one after another.
 * Heights are read by cell or, through ReliefSampler, blended from four cells. Ground without a
 * tile reads as NaN rather than as an error.
 */
#include "marl-geo/data/relief.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-geo/data/fetch.hpp"
#include "marl-geo/data/relief_memory.hpp"

namespace marl::geo {
namespace {

constexpr double road_margin_m = 30;
constexpr double max_coordinate_m = 1e15;  // Beyond any tile, and well within a 64-bit integer.

// Rounds down and not towards zero: -1 m lies in tile -1, which covers [-500, 0).
int64_t tile_of(double coordinate_m) { return floor_to<int64_t>(coordinate_m / relief_tile_m); }

std::vector<ReliefTileKey> tiles_around(std::span<const Vec2> points) {
    std::set<ReliefTileKey> keys;
    // The margin is narrower than a tile, so the corners of its square fall in every tile that it touches. Points a
    // metre apart nearly always find each corner in the tile of the point before, which is then not sought again.
    std::array<std::optional<ReliefTileKey>, 4> last;
    for (const Vec2 point : points) {
        // Each corner of the square has its own slot in `last`. At x = 480 the corners lie at 450
        // and 510, in tiles 0 and 1, so one shared slot would change at every point.
        size_t corner = 0;
        for (const double dx : {-road_margin_m, road_margin_m}) {
            for (const double dy : {-road_margin_m, road_margin_m}) {
                const ReliefTileKey key{tile_of(point.x + dx), tile_of(point.y + dy)};
                if (last[corner] != key) keys.insert(key);
                last[corner++] = key;
            }
        }
    }
    return {keys.begin(), keys.end()};
}

/// None unless the cache holds every layer that the tile needs. Unlike fetches, these may run side by side.
std::optional<KeptReliefTile> cached_tile(GeoContext context, const LocalFrame& frame, ReliefTileKey key) {
    std::vector<std::string> notices;
    // The context is a copy, so the caller keeps its agent and its notice sink. Notices are
    // collected because several tiles may be read at once; fetch_relief_1m passes them on later,
    // in tile order.
    context.agent = nullptr;
    context.notice = [&](std::string_view line) { notices.emplace_back(line); };
    auto tile = fetch_elevation(context, frame, relief_tile_area(key));
    const auto tells_of_miss = [](const std::string& line) { return line.contains(offline_failure); };
    // A layer that could not be had may show only as a notice on a tile that otherwise succeeds.
    // Such a tile counts as a miss, or an incomplete one would be kept in the memory.
    if (!tile || std::ranges::any_of(notices, tells_of_miss)) return std::nullopt;
    return KeptReliefTile{std::make_shared<const Elevation>(*std::move(tile)), std::move(notices)};
}

/// From the memory, or from the cache and then kept in the memory.
std::optional<KeptReliefTile> remembered_tile(const GeoContext& context, const LocalFrame& frame, ReliefTileKey key) {
    if (!context.relief_memory) return cached_tile(context, frame, key);
    if (auto kept = context.relief_memory->find(context, frame, key)) return kept;
    auto tile = cached_tile(context, frame, key);
    // Misses are not kept, so the next request looks in the disk cache again.
    if (tile) context.relief_memory->keep(context, frame, key, *tile);
    return tile;
}

/// The tile of a cell along one axis, and the cell's place in it.
std::pair<int64_t, size_t> split_cell(int64_t cell) {
    // Division truncates towards zero, so negative cells need a correction: cell -1 has rest -1
    // and becomes place 499 of tile -1, while cell -500 has rest 0 and is place 0 of the same
    // tile.
    const int64_t rest = cell % relief_tile_m;
    return {cell / relief_tile_m - (rest < 0 ? 1 : 0), static_cast<size_t>(rest < 0 ? rest + relief_tile_m : rest)};
}

}  // namespace

GridArea relief_tile_area(ReliefTileKey key) {
    return {static_cast<double>(key.first) * relief_tile_m + 0.5, static_cast<double>(key.second) * relief_tile_m + 0.5,
            1, relief_tile_m, relief_tile_m};
}

GeoResult<ReliefTiles> fetch_relief_1m(const GeoContext& context, const LocalFrame& frame, std::span<const Vec2> points,
                                       ReliefTiles known) {
    const std::vector<ReliefTileKey> keys = tiles_around(points);
    progress_line(context, marl::format("IGN : relief au mètre, {} tuiles de {} m", keys.size(), relief_tile_m));

    // One slot for each key: the tasks write to separate elements and need no lock.
    std::vector<std::optional<KeptReliefTile>> ready(keys.size());
    parallel_for(keys.size(), [&](size_t i) {
        const auto held = known.tiles.find(keys[i]);
        // The keys are distinct, so no two tasks move from the same entry, and the map itself is
        // not altered while they search it.
        ready[i] = held == known.tiles.end() ? remembered_tile(context, frame, keys[i])
                                             : KeptReliefTile{std::move(held->second), {}};
    });

    ReliefTiles relief;
    // Runs in key order after all the tasks, so notices come out in the same order whatever the
    // threads did. The first fetch that fails ends the whole relief.
    for (size_t i = 0; i < keys.size(); ++i) {
        std::shared_ptr<const Elevation>& tile = relief.tiles[keys[i]];
        if (ready[i]) {
            for (const std::string& line : ready[i]->notices) progress_line(context, line);
            tile = std::move(ready[i]->elevation);
        } else {
            MARL_TRY(Elevation fetched, fetch_elevation(context, frame, relief_tile_area(keys[i])));
            tile = std::make_shared<const Elevation>(std::move(fetched));
        }
        relief.sources = relief.sources | tile->sources;
    }
    return relief;
}

float relief_at_cell(const ReliefTiles& relief, int64_t x, int64_t y) {
    const auto [tile_x, i] = split_cell(x);
    const auto [tile_y, j] = split_cell(y);
    const auto tile = relief.tiles.find({tile_x, tile_y});
    return tile == relief.tiles.end() ? std::numeric_limits<float>::quiet_NaN() : tile->second->heights.at(i, j);
}

double relief_height(const ReliefTiles& relief, Vec2 point) { return ReliefSampler(relief).height(point); }

double ReliefSampler::height(Vec2 point) {
    // Cells are sampled at their centres, so half a metre is taken off: x = 10.75 gives u = 10.25,
    // that is three quarters of cell 10 and one quarter of cell 11.
    const double u = point.x - 0.5;
    const double v = point.y - 0.5;
    // Written as a negation so that NaN is caught too, before the conversion to an integer.
    if (!(std::abs(u) < max_coordinate_m && std::abs(v) < max_coordinate_m)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const auto x = floor_to<int64_t>(u);
    const auto y = floor_to<int64_t>(v);
    const double east = u - static_cast<double>(x);
    const double north = v - static_cast<double>(y);
    // Reads cells i + 1 and j + 1 as well, so both must be at most 498 here; each caller checks
    // this first.
    const auto between = [&](const HeightRaster& heights, size_t i, size_t j) {
        const auto along_row = [&](size_t row) {
            return (1 - east) * heights.at(i, row) + east * heights.at(i + 1, row);
        };
        return (1 - north) * along_row(j) + north * along_row(j + 1);
    };
    // Most points have their four cells in the tile of the point before: they are found without a division.
    if (tile_) {
        // A cell before the tile wraps to a huge unsigned number, so one comparison covers both
        // ends. Place 499 is left out because its neighbour is in the next tile.
        const auto i = static_cast<uint64_t>(x - first_x_);
        const auto j = static_cast<uint64_t>(y - first_y_);
        if (i < relief_tile_m - 1 && j < relief_tile_m - 1) return between(tile_->heights, i, j);
    }
    const auto [tile_x, i] = split_cell(x);
    const auto [tile_y, j] = split_cell(y);
    if (i + 1 < relief_tile_m && j + 1 < relief_tile_m) {
        // Without `found_`, the initial key (0, 0) would pass for a tile already looked up. A tile
        // that the relief lacks is remembered as null, which spares further searches for it.
        if (!found_ || key_ != ReliefTileKey{tile_x, tile_y}) {
            const auto tile = relief_.tiles.find({tile_x, tile_y});
            tile_ = tile == relief_.tiles.end() ? nullptr : tile->second.get();
            key_ = {tile_x, tile_y};
            first_x_ = tile_x * relief_tile_m;
            first_y_ = tile_y * relief_tile_m;
            found_ = true;
        }
        if (!tile_) return std::numeric_limits<double>::quiet_NaN();
        return between(tile_->heights, i, j);
    }
    // On a seam the four cells come from two or four tiles, so each is looked up by itself. One
    // missing cell makes the result NaN even when its weight is 0.
    const auto along_row = [&](int64_t row) {
        return (1 - east) * relief_at_cell(relief_, x, row) + east * relief_at_cell(relief_, x + 1, row);
    };
    return (1 - north) * along_row(y) + north * along_row(y + 1);
}

}  // namespace marl::geo
