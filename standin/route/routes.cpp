/*
 * Builds test roads in memory: a centre line with a width, surface and bank for each of its
 * points, and rasters sampled from formulas. Heights of the mountain road and of its terrain come
 * from one function, so the road lies on the ground without any fitting. Both routes begin in
 * route_along, which sizes the lists for each point to the centre line. The mountain route then
 * sets its surfaces before its arms, because an arm copies the surface of the point where it
 * joins.
 */
#include "standin/route/routes.hpp"

#include <algorithm>
#include <array>

#include "marl-base/math.hpp"

namespace standin {
namespace {

using stage::Arm;
using stage::ArmKind;
using stage::Route;

constexpr double point_spacing_m = 2;
constexpr double road_width_m = 6;
constexpr double hairpin_x = 240;
constexpr double hairpin_radius_m = 10;
constexpr uint8_t pine_forest = 3;

/// The hillside without its cliff. The roads lie on it.
double hillside(double x, double y) { return 400 + 0.03 * x + 0.12 * y + 0.8 * std::sin(x / 31) * std::cos(y / 23); }

/// A knoll south of the road, whose northern face the road is cut into.
double knoll(double x, double y) {
    // Each factor is a ramp. Northwards the height falls from full at y = -11 to nothing at y =
    // -3, the edge of a road 6 m wide along y = 0, which makes the steep face. The x ramps are
    // full from 130 to 190, and the last one fades the knoll out between y = -24 and y = -64.
    return 16 * smoothstep((-y - 3) / 8) * smoothstep((x - 115) / 15) * smoothstep((205 - x) / 15) *
           smoothstep((y + 64) / 40);
}

// West of x = 155 the height stays between 2 and 16 m and never reaches 0, so the functions below
// can take "above 0" to mean wooded.
double canopy(double x, double y) {
    if (x > 155) return 0;
    return 9 + 7 * std::sin(x * 0.8) * std::sin(y * 0.8);
}

// Replaces whatever z the points had, so callers may pass 0.
std::vector<Vec3> on_hillside(std::vector<Vec3> points) {
    for (Vec3& point : points) point.z = hillside(point.x, point.y);
    return points;
}

std::vector<Vec3> mountain_centre_line() {
    std::vector<Vec3> points = straight_line({0, 0, 0}, {hairpin_x, 0, 0});
    constexpr int hairpin_steps = 16;
    // Starts at 1 because the straight line already ends at angle 0. Steps of pi / 16 on a 10 m
    // radius put the points about 1.96 m apart, and the last one lands on (240, 20).
    for (int step = 1; step <= hairpin_steps; ++step) {
        const double angle = pi * step / hairpin_steps;
        points.push_back({hairpin_x + hairpin_radius_m * std::sin(angle), hairpin_radius_m * (1 - std::cos(angle)), 0});
    }
    // Starts one spacing short of the hairpin's end so as not to repeat that point. The way back
    // leaves y = 20 at x = 220 and reaches y = 60 at x = 60.
    for (double x = hairpin_x - point_spacing_m; x >= 16; x -= point_spacing_m) {
        points.push_back({x, 2 * hairpin_radius_m + 40 * smoothstep((hairpin_x - 20 - x) / 160), 0});
    }
    return on_hillside(std::move(points));
}

/// A straight arm from the centre point nearest to `start`.
Arm straight_arm(const Route& route, ArmKind kind, Vec2 start, Vec2 span, double width,
                 std::optional<ArmKind> continues = std::nullopt) {
    // Distance is measured in plan, without z, and `start` need only be near the road. The centre
    // line must not be empty, since the result is dereferenced.
    const auto nearest = std::ranges::min_element(route.center, {}, [&](Vec3 at) { return length(at.xy() - start); });
    const auto at = static_cast<size_t>(nearest - route.center.begin());
    Arm arm{.kind = kind, .at = at, .width = width, .surface = route.surface[at], .continues = continues};
    // The first point is the road's own centre point, so the arm joins without a gap.
    arm.center = on_hillside(straight_line(*nearest, *nearest + Vec3{span.x, span.y, 0}));
    arm.bank.resize(arm.center.size());
    return arm;
}

/// A byte raster on the cells of `shape`, with the bytes that `cell` gives for each of its values.
template <class Cell>
ByteGrid bytes_from(const FloatGrid& shape, const Cell& cell) {
    // The grid keeps the shape's nx and ny even when `cell` gives several bytes: with three bytes
    // of colour, `cells` holds 3 * nx * ny entries.
    ByteGrid grid{.x0 = shape.x0, .y0 = shape.y0, .step = shape.step, .nx = shape.nx, .ny = shape.ny};
    for (const float value : shape.cells) {
        for (const uint8_t byte : cell(value)) grid.cells.push_back(byte);
    }
    return grid;
}

std::array<uint8_t, 3> photo_colour(float canopy_m) {
    return canopy_m > 0 ? std::array<uint8_t, 3>{45, 75, 40} : std::array<uint8_t, 3>{135, 150, 95};
}

// The 0 is typed because a plain one would make the conditional an int, which the braces refuse to
// narrow.
std::array<uint8_t, 1> forest_class(float canopy_m) { return {canopy_m > 0 ? pine_forest : uint8_t{0}}; }

// The vegetation has to be set before the forest and the photo, which are both derived from it.
void add_mountain_rasters(Route& route) {
    const Vec2 min{-80, -80};
    const Vec2 max{300, 140};
    route.terrain = raster_of(min, max, 1, [](double x, double y) { return hillside(x, y) + knoll(x, y); });
    route.vegetation = raster_of(min, max, 1, canopy);
    route.forest = bytes_from(*route.vegetation, forest_class);
    route.ortho = bytes_from(*route.vegetation, photo_colour);

    // Squeezes the coordinates so that the slope levels off far away: at y = 4000 the 0.12 slope
    // alone would add 480 m, but here it adds less than 96 m. Near the origin tanh changes little,
    // so the height stays close to the hillside's.
    const auto distant = [](double x, double y) {
        return hillside(800 * std::tanh(x / 800), 800 * std::tanh(y / 800));
    };
    route.far_terrain = raster_of({-900, -900}, {1100, 900}, 25, distant);
    const FloatGrid far_canopy = raster_of({-900, -900}, {1100, 900}, 25, canopy);
    route.far_ortho = bytes_from(far_canopy, photo_colour);
    route.far_forest = bytes_from(far_canopy, forest_class);
    route.horizon_terrain = raster_of({-4000, -4000}, {4000, 4000}, 200, distant);
    route.horizon_ortho = bytes_from(raster_of({-4000, -4000}, {4000, 4000}, 200, canopy), photo_colour);
}

}  // namespace

Route route_along(std::vector<Vec3> points, std::string_view surface) {
    // Taken before the points are moved from, as the other lists need the same length.
    const size_t count = points.size();
    return {.center = std::move(points),
            .width = std::vector<double>(count, road_width_m),
            .surface = std::vector<std::string>(count, std::string(surface)),
            .bank = std::vector<double>(count),
            .step = point_spacing_m,
            .origin = stage::RouteOrigin{45, 4}};
}

std::vector<Vec3> straight_line(Vec3 from, Vec3 to) {
    // At least one interval, or two equal ends would divide 0 by 0; they give two equal points
    // instead. Rounding up keeps the spacing at 2 m or less: a span of (5, -36) is 36.3 m long, so
    // it gets 19 intervals and 20 points about 1.91 m apart.
    const double intervals = max_of(std::ceil(length(to.xy() - from.xy()) / point_spacing_m), 1);
    std::vector<Vec3> points;
    for (double i = 0; i <= intervals; ++i) points.push_back(from + (to - from) * i / intervals);
    return points;
}

// Samples lie on the grid's nodes, row by row from min.y upwards. The extra node takes in the far
// edge, and rounding up may go past it: 5 m at a step of 2 gives four columns, at 0, 2, 4 and 6.
FloatGrid raster_of(Vec2 min, Vec2 max, double step, const std::function<double(double, double)>& value) {
    FloatGrid grid{.x0 = min.x,
                   .y0 = min.y,
                   .step = step,
                   .nx = ceil_to<size_t>((max.x - min.x) / step) + 1,
                   .ny = ceil_to<size_t>((max.y - min.y) / step) + 1};
    for (size_t row = 0; row < grid.ny; ++row) {
        for (size_t column = 0; column < grid.nx; ++column) {
            const Vec2 at = min + Vec2{static_cast<double>(column), static_cast<double>(row)} * step;
            grid.cells.push_back(static_cast<float>(value(at.x, at.y)));
        }
    }
    return grid;
}

Route straight_route(double length_m) {
    Route route = route_along(straight_line({0, 0, flat_route_z}, {length_m, 0, flat_route_z}));
    route.name = "Ligne droite";
    route.terrain = raster_of({-48, -48}, {length_m + 48, 48}, 1, [](double, double) { return flat_route_z; });
    return route;
}

Route mountain_route() {
    Route route = route_along(mountain_centre_line());
    route.name = "Col d'essai";
    for (size_t i = 0; i < route.center.size(); ++i) {
        const Vec3 point = route.center[i];
        // The bank grows from 0 at x = 200 to -0.05 at x = 240, holds round the hairpin and fades
        // again on the way back.
        route.bank[i] = -0.05 * smoothstep((point.x - 200) / 40);
        // Gravel is left only on the way out, up to x = 210; y > 0 takes in the hairpin and the
        // whole way back.
        if (point.y > 0 || point.x > 210) route.surface[i] = "asphalt";
    }
    // The start points only pick a centre point: (100, 54) finds the one at x = 100 on the way
    // back, not the one at y = 0.
    route.arms = {
        straight_arm(route, ArmKind::Avant, {0, 0}, {-30, 0}, road_width_m),
        straight_arm(route, ArmKind::Apres, {16, 60}, {-40, 0}, road_width_m),
        straight_arm(route, ArmKind::Embranchement, {40, 0}, {5, -36}, 4),
        straight_arm(route, ArmKind::Embranchement, {80, 0}, {32, 20}, 5, ArmKind::Avant),
        straight_arm(route, ArmKind::Embranchement, {100, 54}, {36, 22}, 5, ArmKind::Apres),
    };
    add_mountain_rasters(route);
    return route;
}

}  // namespace standin
