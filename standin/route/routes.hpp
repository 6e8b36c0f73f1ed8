#pragma once

#include <functional>

#include "marl-base/path.hpp"
#include "marl-stage/corridor/route.hpp"

// Hand-made routes for tests. Their centre points lie 2 m apart or a little less.

namespace standin {

using namespace marl;

/// Height of the flat routes.
inline constexpr double flat_route_z = 100;

/// A road along `points`, 6 m wide, without any raster.
[[nodiscard]] stage::Route route_along(std::vector<Vec3> points, std::string_view surface = "gravel");

/// Points from `from` to `to`, both included.
[[nodiscard]] std::vector<Vec3> straight_line(Vec3 from, Vec3 to);

/// A raster of `value(x, y)` that covers the rectangle from `min` to `max`.
[[nodiscard]] FloatGrid raster_of(Vec2 min, Vec2 max, double step, const std::function<double(double, double)>& value);

/// A flat gravel road from the origin eastwards, with a flat terrain raster that goes 48 m beyond it.
[[nodiscard]] stage::Route straight_route(double length_m);

/// 500 m of banked road on a hillside, gravel then asphalt: east along y = 0 under a cliff (x from 130 to 190), round
/// a hairpin of 10 m radius at x = 240, and back west. It has a road before the start, one after the finish, a side
/// road (x = 40), and forks that continue it from behind (x = 80) and from ahead (x = 100, on the way back).
/// All nine rasters are there; the west of the hillside is wooded.
[[nodiscard]] stage::Route mountain_route();

/// Writes `route.json` and the rasters, creating the folder.
[[nodiscard]] Result<> write_route(const stage::Route& route, const Path& folder);

}  // namespace standin
