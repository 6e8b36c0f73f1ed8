#include "marl-geo/data/relief.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"

namespace marl::geo {
namespace {

constexpr double road_margin_m = 30;
constexpr double max_coordinate_m = 1e15;  // Beyond any tile, and well within a 64-bit integer.

int64_t tile_of(double coordinate_m) { return floor_to<int64_t>(coordinate_m / relief_tile_m); }

std::vector<ReliefTileKey> tiles_around(std::span<const Vec2> points) {
    std::set<ReliefTileKey> keys;
    // The margin is narrower than a tile, so the corners of its square fall in every tile that it touches.
    for (const Vec2 point : points) {
        for (const double dx : {-road_margin_m, road_margin_m}) {
            for (const double dy : {-road_margin_m, road_margin_m}) {
                keys.emplace(tile_of(point.x + dx), tile_of(point.y + dy));
            }
        }
    }
    return {keys.begin(), keys.end()};
}

/// The tile, when the cache alone gives it without anything to report. Unlike fetches, these may run side by side.
std::optional<Elevation> cached_tile(GeoContext context, const LocalFrame& frame, ReliefTileKey key) {
    bool reported = false;
    context.agent = nullptr;
    context.notice = [&](std::string_view) { reported = true; };
    auto tile = fetch_elevation(context, frame, relief_tile_area(key));
    if (!tile || reported) return std::nullopt;
    return *std::move(tile);
}

/// The tile of a cell along one axis, and the cell's place in it.
std::pair<int64_t, size_t> split_cell(int64_t cell) {
    const int64_t rest = cell % relief_tile_m;
    return {cell / relief_tile_m - (rest < 0 ? 1 : 0), static_cast<size_t>(rest < 0 ? rest + relief_tile_m : rest)};
}

}  // namespace

GridArea relief_tile_area(ReliefTileKey key) {
    return {static_cast<double>(key.first) * relief_tile_m + 0.5, static_cast<double>(key.second) * relief_tile_m + 0.5,
            1, relief_tile_m, relief_tile_m};
}

GeoResult<ReliefTiles> fetch_relief_1m(const GeoContext& context, const LocalFrame& frame,
                                       std::span<const Vec2> points) {
    const std::vector<ReliefTileKey> keys = tiles_around(points);
    progress_line(context, marl::format("IGN : relief au mètre, {} tuiles de {} m", keys.size(), relief_tile_m));
    std::vector<std::optional<Elevation>> tiles(keys.size());
    parallel_for(keys.size(), [&](size_t i) { tiles[i] = cached_tile(context, frame, keys[i]); });

    ReliefTiles relief;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!tiles[i]) {
            MARL_TRY(tiles[i], fetch_elevation(context, frame, relief_tile_area(keys[i])));
        }
        relief.sources = relief.sources | tiles[i]->sources;
        relief.tiles.emplace(keys[i], std::move(tiles[i]->heights));
    }
    return relief;
}

float relief_at_cell(const ReliefTiles& relief, int64_t x, int64_t y) {
    const auto [tile_x, i] = split_cell(x);
    const auto [tile_y, j] = split_cell(y);
    const auto tile = relief.tiles.find({tile_x, tile_y});
    return tile == relief.tiles.end() ? std::numeric_limits<float>::quiet_NaN() : tile->second.at(i, j);
}

double relief_height(const ReliefTiles& relief, Vec2 point) {
    const double u = point.x - 0.5;
    const double v = point.y - 0.5;
    if (!(std::abs(u) < max_coordinate_m && std::abs(v) < max_coordinate_m)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const auto x = floor_to<int64_t>(u);
    const auto y = floor_to<int64_t>(v);
    const double east = u - static_cast<double>(x);
    const double north = v - static_cast<double>(y);
    const auto along_row = [&](int64_t row) {
        return (1 - east) * relief_at_cell(relief, x, row) + east * relief_at_cell(relief, x + 1, row);
    };
    return (1 - north) * along_row(y) + north * along_row(y + 1);
}

}  // namespace marl::geo
